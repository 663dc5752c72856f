#pragma once
// What a terminal's terminfo entry says of its keyboard: the sequences its
// keys send (the editing keys, the cursor keys, F1 to F12, Shift+Tab, the
// keypad's Enter, and the same keys with Shift, Alt and Ctrl where the entry
// names them), and how its keypad is put into and out of keypad-transmit
// mode (smkx, rmkx), the mode in which terminals send what their entry says.
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys/key_decoder.h"
#include "platform/terminal/keypad_modes.h"
#include "platform/terminal/terminfo_entry.h"

namespace quorvex {

struct TerminfoKeyboard {
    // Every key the entry gives a usable sequence for, the standard
    // capabilities first.
    std::vector<KeySequence> keys;
    // Both empty when the entry lacks either, or either is more than a
    // setting of keypad and cursor-key modes (nothing else from a file is
    // sent to the terminal).
    std::string keypad_on;
    std::string keypad_off;
};

TerminfoKeyboard KeyboardFromEntry(const TerminfoEntry& entry);

}  // namespace quorvex
