#include "platform/keys/terminal_keyboard.h"

#include <signal.h>

#include <algorithm>
#include <utility>

#include "platform/process/deadline.h"
#include "platform/process/signal_cleanup.h"

namespace quorvex {
namespace {

// How long an unfinished sequence waits for its next byte before it is
// settled: a lone ESC then is the Esc key. Terminals send a key's sequence in
// one write, so its bytes come far closer together than this.
constexpr std::chrono::milliseconds kSettleWait{50};

}  // namespace

TerminalKeyboard::TerminalKeyboard(TerminalInput& input, bool utf8, std::string typed_ahead, TtyModes& modes,
                                   std::function<void()> on_terminal_event, std::vector<KeySequence> terminal_keys,
                                   std::function<void()> before_keys)
    : input_(input),
      modes_(modes),
      on_terminal_event_(std::move(on_terminal_event)),
      before_keys_(std::move(before_keys)),
      decoder_(utf8, std::move(terminal_keys)),
      drained_(input.Drained()),
      last_bytes_(std::chrono::steady_clock::now()) {
    decoder_.Feed(typed_ahead);
}

TerminalKeyboard::~TerminalKeyboard() { ReleaseEventSignals(); }

// A possible reply waits as long as the reader holds it, a sequence the
// decoder holds for the short settle wait.
int TerminalKeyboard::WaitMilliseconds() const {
    int wait = -1;
    if (decoder_.Pending()) wait = SettleMillisecondsLeft();
    if (input_.Holding()) {
        const int reply_wait = MillisecondsUntil(input_.HoldUntil());
        wait = wait < 0 ? reply_wait : std::min(wait, reply_wait);
    }
    return wait;
}

void TerminalKeyboard::Settle() {
    if (input_.Holding()) {
        std::string keys;
        if (ended_)
            input_.Release(keys);
        else
            input_.Settle(std::chrono::steady_clock::now(), keys);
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
        const int left = timeout_ms >= 0 ? MillisecondsUntil(deadline) : -1;
        std::string keys;
        const Arrival arrival = input_.Read(left, &outside_mask_, keys);
        if (arrival == Arrival::Interrupted) continue;
        if (arrival == Arrival::Bytes) {
            drained_ = input_.Drained();
            last_bytes_ = std::chrono::steady_clock::now();
            decoder_.Feed(keys);
        }
        return arrival;
    }
}

bool TerminalKeyboard::KeyWaiting() {
    if (decoder_.HasKey()) return true;
    if (std::exchange(drained_, false) && !decoder_.Pending() && !input_.Holding())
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
            case Arrival::Interrupted:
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
    input_.Discard();
    drained_ = false;
    decoder_.Clear();
}

}  // namespace quorvex
