#include "platform/keys/terminal_keyboard.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/process/deadline.h"
#include "platform/process/eintr.h"
#include "platform/process/signal_cleanup.h"

namespace quorvex {
namespace {

// How long an unfinished sequence waits for its next byte before it is
// settled: a lone ESC then is the Esc key. Terminals send a key's sequence in
// one write, so its bytes come far closer together than this.
constexpr std::chrono::milliseconds kSettleWait{50};

// Bytes taken per read: a pasted burst comes in as few reads as possible.
constexpr std::size_t kReadBytes = 4096;

}  // namespace

TerminalKeyboard::TerminalKeyboard(int fd, bool utf8, std::string typed_ahead, TtyModes& modes,
                                   std::function<void()> on_terminal_event, std::vector<KeySequence> terminal_keys,
                                   std::function<void()> before_keys, TerminalReplies* replies,
                                   bool input_drained)
    : fd_(fd),
      modes_(modes),
      on_terminal_event_(std::move(on_terminal_event)),
      before_keys_(std::move(before_keys)),
      replies_(replies),
      decoder_(utf8, std::move(terminal_keys)),
      drained_(input_drained),
      last_bytes_(std::chrono::steady_clock::now()) {
    decoder_.Feed(typed_ahead);
}

TerminalKeyboard::~TerminalKeyboard() { ReleaseEventSignals(); }

void TerminalKeyboard::Take(std::string_view bytes) {
    if (replies_ == nullptr) {
        decoder_.Feed(bytes);
        return;
    }
    std::string keys;
    replies_->Feed(bytes, std::chrono::steady_clock::now(), keys);
    decoder_.Feed(keys);
}

// A possible reply waits for the end of the replies' window, a sequence the
// decoder holds for the short settle wait.
int TerminalKeyboard::WaitMilliseconds() const {
    int wait = -1;
    if (decoder_.Pending()) wait = SettleMillisecondsLeft();
    if (replies_ != nullptr && replies_->Holding()) {
        const int reply_wait = MillisecondsUntil(replies_->Until());
        wait = wait < 0 ? reply_wait : std::min(wait, reply_wait);
    }
    return wait;
}

void TerminalKeyboard::Settle() {
    if (replies_ != nullptr && replies_->Holding()) {
        std::string keys;
        if (ended_)
            replies_->Release(keys);
        else
            replies_->Settle(std::chrono::steady_clock::now(), keys);
        decoder_.Feed(keys);
    }
    if (decoder_.Pending() && (ended_ || SettleMillisecondsLeft() == 0)) decoder_.Timeout();
}

void TerminalKeyboard::BeginField() {
    if (before_keys_) before_keys_();
    modes_.SetFieldMode(true);
}
// The field's mode goes first; an event held meanwhile acts as the signals
// are let go, as it would have at any moment outside a field.
void TerminalKeyboard::EndField() {
    modes_.SetFieldMode(false);
    ReleaseEventSignals();
}

// Only the event signals that were not held already are held, and only
// those are let go again, so that a mask set around the field stays as it
// was.
void TerminalKeyboard::HoldEventSignals() {
    if (events_held_) return;
    sigset_t events;
    sigemptyset(&events);
    AddTerminalEventSignals(events);
    ::sigprocmask(SIG_BLOCK, &events, &outside_mask_);
    sigemptyset(&held_signals_);
    for (int signo = 1; signo < NSIG; ++signo)
        if (sigismember(&events, signo) == 1 && sigismember(&outside_mask_, signo) == 0) sigaddset(&held_signals_, signo);
    events_held_ = true;
}

void TerminalKeyboard::ReleaseEventSignals() {
    if (!events_held_) return;
    events_held_ = false;
    ::sigprocmask(SIG_UNBLOCK, &held_signals_, nullptr);
}

int TerminalKeyboard::SettleMillisecondsLeft() const { return MillisecondsUntil(last_bytes_ + kSettleWait); }

// The signals of the terminal's events are held from the first wait of a
// field to its end and let in only during the waits themselves (ppoll's
// mask): one that comes after the look at the events still cuts the wait
// short, and one that comes while a key is handled is taken by the next
// wait, at once. One change of the mask a field, none a key.
TerminalKeyboard::Arrival TerminalKeyboard::Await(int timeout_ms) {
    const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeout_ms));
    // Whatever the display still holds goes out before the program waits.
    if (timeout_ms != 0 && on_terminal_event_) on_terminal_event_();
    HoldEventSignals();
    for (;;) {
        if (on_terminal_event_ && TerminalEventsPending()) {
            on_terminal_event_();
            continue;
        }
        timespec wait{};
        if (timeout_ms >= 0) {
            const int left = MillisecondsUntil(deadline);
            wait.tv_sec = left / 1000;
            wait.tv_nsec = static_cast<long>(left % 1000) * 1'000'000;
        }
        pollfd ready{fd_, POLLIN, 0};
        const int polled = ::ppoll(&ready, 1, timeout_ms >= 0 ? &wait : nullptr, &outside_mask_);
        if (polled < 0) {
            if (errno == EINTR) continue;
            return Arrival::Ended;
        }
        if (polled == 0) return Arrival::Nothing;
        if ((ready.revents & POLLNVAL) != 0) return Arrival::Ended;

        // Bytes, a hang-up or an error: the read tells which.
        char bytes[kReadBytes];
        const ssize_t got = RetryOnInterrupt([&] { return ::read(fd_, bytes, sizeof bytes); });
        if (got > 0) {
            drained_ = static_cast<std::size_t>(got) < sizeof bytes;
            last_bytes_ = std::chrono::steady_clock::now();
            Take(std::string_view(bytes, static_cast<std::size_t>(got)));
            return Arrival::Bytes;
        }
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
    if (std::exchange(drained_, false) && !decoder_.Pending() && (replies_ == nullptr || !replies_->Holding()))
        return false;
    if (!ended_ && Await(0) == Arrival::Ended) ended_ = true;
    Settle();
    return decoder_.HasKey();
}

std::optional<Key> TerminalKeyboard::ReadKey() {
    for (;;) {
        if (std::optional<Key> key = decoder_.Next()) return key;
        if (ended_) {
            Settle();
            if (decoder_.HasKey()) continue;
            return std::nullopt;
        }
        switch (Await(WaitMilliseconds())) {
            case Arrival::Bytes:
                break;
            case Arrival::Nothing:
                Settle();
                break;
            case Arrival::Ended:
                ended_ = true;
                break;
        }
    }
}

void TerminalKeyboard::DiscardWaiting() {
    ::tcflush(fd_, TCIFLUSH);
    drained_ = false;
    decoder_.Clear();
    if (replies_ != nullptr) {
        std::string dropped;
        replies_->Release(dropped);
    }
}

}  // namespace quorvex
