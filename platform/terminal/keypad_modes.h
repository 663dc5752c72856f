#pragma once
// How a terminal's keypad is put into and out of keypad-transmit mode, the
// mode in which terminals send what their terminfo entry says for their
// keys: the entry's smkx and rmkx, sent only when they do nothing but set
// those modes (nothing else from a file goes to the terminal).
#include <string>
#include <string_view>

#include "platform/terminal/terminfo_entry.h"

namespace quorvex {

struct KeypadModes {
    // Both empty when the entry lacks either, or either is more than a
    // setting of keypad and cursor-key modes.
    std::string on;
    std::string off;
};

KeypadModes KeypadModesFromEntry(const TerminfoEntry& entry);

// Whether bytes only set or reset terminal modes the way keypad-transmit
// sequences do: one or more of ESC =, ESC >, and ESC [ (with or without ?)
// numbers separated by ';' and h or l.
bool IsKeypadModeSequence(std::string_view bytes);

}  // namespace quorvex
