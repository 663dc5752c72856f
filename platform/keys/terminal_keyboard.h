#pragma once
// The keyboard of a terminal: the keys among the bytes it sends, as the
// terminal's reader hands them on, decoded into keys. A lone Esc is told from the start of an
// escape sequence by a short wait for further bytes.
#include <signal.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys/key_decoder.h"
#include "platform/keys/keyboard.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/tty_modes.h"

namespace quorvex {

class TerminalKeyboard : public Keyboard {
public:
    // input: the terminal's reader. utf8: it sends UTF-8. typed_ahead: bytes
    // already read from it (while the terminal was being set up) that come
    // before anything read from now on. modes: switched into field mode around
    // each field. on_terminal_event: called, while no key has come, once the
    // program has been stopped and continued or the window changed size (the
    // display catches up with the terminal), and before every wait, so that
    // what the display still holds is sent first. terminal_keys: the sequences of
    // the terminal's own keys (its terminfo entry's), decoded beside the
    // built-in ones. before_keys: called at the start of each field, before
    // any key is awaited (the terminal goes into keypad-transmit mode).
    // Whether the reader's last look, before typed_ahead was handed over,
    // found nothing more waiting is the first answer of KeyWaiting().
    TerminalKeyboard(TerminalInput& input, bool utf8, std::string typed_ahead, TtyModes& modes,
                     std::function<void()> on_terminal_event = {}, std::vector<KeySequence> terminal_keys = {},
                     std::function<void()> before_keys = {});
    ~TerminalKeyboard() override;
    TerminalKeyboard(const TerminalKeyboard&) = delete;
    TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

    void BeginField() override;
    void EndField() override;
    // True when a decoded key is queued or the terminal has bytes that make
    // one. An unfinished sequence (a lone ESC) counts only once the wait for
    // the rest of it is over. Right after a read that took less than it
    // asked for, and so emptied the terminal's queue, with no sequence or
    // reply left unfinished, the answer is that read's: nothing waits, and
    // the terminal is not looked at again (what comes meanwhile is there for
    // the next wait, which returns at once).
    bool KeyWaiting() override;
    // Waits for a key; nullopt when the terminal is gone (hang-up).
    std::optional<Key> ReadKey() override;
    // Drops the bytes the terminal holds and every key decoded but not taken.
    void DiscardWaiting() override;

private:
    using Arrival = TerminalInput::Arrival;
    // Waits up to timeout_ms (-1: without limit) for bytes and feeds the
    // keys of one read of them to the decoder (never Interrupted).
    Arrival Await(int timeout_ms);
    // Milliseconds left of the wait for the rest of an unfinished sequence.
    int SettleMillisecondsLeft() const;
    // How long a wait for bytes may last: without limit (-1) unless
    // something held waits for its end.
    int WaitMilliseconds() const;
    // The signals of the terminal's events held from the first wait of a
    // field to its end (see Await()), and let go again.
    void HoldEventSignals();
    void ReleaseEventSignals();
    // Nothing more came: what is held is settled, as far as its waits are over.
    void Settle();

    TerminalInput& input_;
    TtyModes& modes_;
    std::function<void()> on_terminal_event_;
    std::function<void()> before_keys_;
    KeyDecoder decoder_;
    bool ended_ = false;
    // The last read emptied the terminal's queue, and KeyWaiting() has not
    // answered from it yet.
    bool drained_;
    // Whether the event signals are held, and the mask from before, which
    // every wait lets in.
    bool events_held_ = false;
    sigset_t outside_mask_{};
    sigset_t held_signals_{};
    std::chrono::steady_clock::time_point last_bytes_;
};

}  // namespace quorvex
