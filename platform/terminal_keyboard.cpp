#include "platform/terminal_keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quorvex {
namespace {

// How long an unfinished sequence waits for its next byte before it is
// settled: a lone ESC then is the Esc key. Terminals send a key's sequence in
// one write, so its bytes come far closer together than this.
constexpr std::chrono::milliseconds kSettleWait{50};

// Bytes taken per read: a pasted burst comes in as few reads as possible.
constexpr std::size_t kReadBytes = 4096;

}  // namespace

TerminalKeyboard::TerminalKeyboard(int fd, bool utf8, std::string typed_ahead, TtyModes& modes)
    : fd_(fd), modes_(modes), decoder_(utf8), last_bytes_(std::chrono::steady_clock::now()) {
    decoder_.Feed(typed_ahead);
}

void TerminalKeyboard::BeginField() { modes_.SetFieldMode(true); }
void TerminalKeyboard::EndField() { modes_.SetFieldMode(false); }

int TerminalKeyboard::SettleMillisecondsLeft() const {
    const auto waited = std::chrono::steady_clock::now() - last_bytes_;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(kSettleWait - waited);
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

TerminalKeyboard::Arrival TerminalKeyboard::Await(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeout_ms));
    for (;;) {
        int wait = -1;
        if (timeout_ms >= 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
        }
        pollfd ready{fd_, POLLIN, 0};
        const int polled = ::poll(&ready, 1, wait);
        if (polled < 0) {
            if (errno == EINTR) continue;
            return Arrival::Ended;
        }
        if (polled == 0) return Arrival::Nothing;
        if ((ready.revents & POLLNVAL) != 0) return Arrival::Ended;

        // Bytes, a hang-up or an error: the read tells which.
        char bytes[kReadBytes];
        const ssize_t got = ::read(fd_, bytes, sizeof bytes);
        if (got > 0) {
            decoder_.Feed(std::string_view(bytes, static_cast<std::size_t>(got)));
            last_bytes_ = std::chrono::steady_clock::now();
            return Arrival::Bytes;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && (ready.revents & (POLLHUP | POLLERR)) == 0) {
            continue;
        }
        // End of file or EIO: the terminal has hung up. Any other error
        // leaves it just as unreadable.
        return Arrival::Ended;
    }
}

bool TerminalKeyboard::KeyWaiting() {
    if (decoder_.HasKey()) return true;
    if (!ended_ && Await(0) == Arrival::Ended) ended_ = true;
    if (decoder_.Pending() && (ended_ || SettleMillisecondsLeft() == 0)) decoder_.Timeout();
    return decoder_.HasKey();
}

std::optional<Key> TerminalKeyboard::ReadKey() {
    for (;;) {
        if (std::optional<Key> key = decoder_.Next()) return key;
        if (ended_) {
            if (!decoder_.Pending()) return std::nullopt;
            decoder_.Timeout();
            continue;
        }
        switch (Await(decoder_.Pending() ? SettleMillisecondsLeft() : -1)) {
            case Arrival::Bytes:
                break;
            case Arrival::Nothing:
                decoder_.Timeout();
                break;
            case Arrival::Ended:
                ended_ = true;
                break;
        }
    }
}

void TerminalKeyboard::DiscardWaiting() {
    ::tcflush(fd_, TCIFLUSH);
    decoder_.Clear();
}

}  // namespace quorvex
