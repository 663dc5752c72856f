#include "platform/terminal/terminal_input.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/process/deadline.h"
#include "platform/process/eintr.h"
#include "platform/terminal/terminal_sequences.h"

namespace quorvex {
namespace {

// Bytes taken per read: a pasted burst comes in as few reads as possible.
constexpr std::size_t kReadBytes = 4096;

}  // namespace

void UndoInputTranslation(std::string& bytes, tcflag_t input_flags) {
    if ((input_flags & ICRNL) == 0 || (input_flags & IGNCR) != 0) return;
    const bool swapped = (input_flags & INLCR) != 0;
    for (char& c : bytes) {
        if (c == seq::kLineFeed)
            c = seq::kCarriageReturn;
        else if (swapped && c == seq::kCarriageReturn)
            c = seq::kLineFeed;
    }
}

TerminalInput::TerminalInput(int fd, std::size_t waiting, tcflag_t input_flags)
    : fd_(fd), waiting_(waiting), input_flags_(input_flags) {}

// The bytes that were waiting come first and are keys as they are; the rest
// go through the replies.
void TerminalInput::Take(std::string_view bytes, std::string& keys) {
    if (waiting_ > 0) {
        std::string early(bytes.substr(0, std::min(waiting_, bytes.size())));
        waiting_ -= early.size();
        bytes.remove_prefix(early.size());
        UndoInputTranslation(early, input_flags_);
        keys += early;
    }
    replies_.Feed(bytes, Clock::now(), keys);
}

TerminalInput::Arrival TerminalInput::Read(int timeout_ms, const sigset_t* mask, std::string& keys) {
    timespec wait{};
    if (timeout_ms >= 0) {
        wait.tv_sec = timeout_ms / 1000;
        wait.tv_nsec = static_cast<long>(timeout_ms % 1000) * 1'000'000;
    }
    pollfd ready{fd_, POLLIN, 0};
    const int polled = ::ppoll(&ready, 1, timeout_ms >= 0 ? &wait : nullptr, mask);
    if (polled < 0) return errno == EINTR ? Arrival::Interrupted : Arrival::Ended;
    if (polled == 0) return Arrival::Nothing;
    if ((ready.revents & POLLNVAL) != 0) return Arrival::Ended;

    // Bytes, a hang-up or an error: the read tells which.
    char bytes[kReadBytes];
    const ssize_t got = RetryOnInterrupt([&] { return ::read(fd_, bytes, sizeof bytes); });
    if (got > 0) {
        drained_ = static_cast<std::size_t>(got) < sizeof bytes;
        Take(std::string_view(bytes, static_cast<std::size_t>(got)), keys);
        return Arrival::Bytes;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && (ready.revents & (POLLHUP | POLLERR)) == 0)
        return Arrival::Interrupted;
    // End of file or EIO: the terminal has hung up. Any other error leaves
    // it just as unreadable.
    return Arrival::Ended;
}

// The wait ends with the device attributes' reply, which terminals send
// after every other, or at the deadline. The bytes that were waiting are
// read whatever the time.
void TerminalInput::ReadStart(Clock::time_point deadline) {
    // The last read took all there was, and nothing was looked at since.
    bool drained = false;
    for (;;) {
        if (waiting_ == 0 && !replies_.Owed(Clock::now())) break;
        drained = false;
        const int left = MillisecondsUntil(deadline);
        if (left == 0 && waiting_ == 0) break;
        const Arrival arrival = Read(left, nullptr, typed_ahead_);
        if (arrival == Arrival::Interrupted) continue;  // the wait goes on for what is left of it
        if (arrival != Arrival::Bytes) break;
        drained = drained_;
    }
    drained_ = drained;
}

void TerminalInput::Discard() {
    ::tcflush(fd_, TCIFLUSH);
    waiting_ = 0;
    drained_ = false;
    replies_.Discard();
}

// Only what has come already is read: a terminal that answers has answered
// at start, and one that did not is not waited for.
void TerminalInput::DropLateReplies() {
    std::string dropped;
    while (replies_.Owed(Clock::now())) {
        const Arrival arrival = Read(0, nullptr, dropped);
        if (arrival == Arrival::Interrupted) continue;
        if (arrival != Arrival::Bytes) return;
        dropped.clear();
    }
}

}  // namespace quorvex
