#pragma once
// The bookkeeping of what the display has set on the terminal, kept as the
// bytes that undo it and registered with the signal cleanup each time it
// grows, so that every way out (the end, a signal, a stop) undoes exactly
// what was set and nothing else.
#include <string>
#include <string_view>
#include <utility>

namespace quorvex {

class TerminalRestore {
public:
    enum class Setting { Rendition, ScrollRegion, HiddenCursor, CursorShape, KeypadTransmit };

    // default_cursor: what gives the terminal its own cursor shape back;
    // keypad_off: what takes it out of keypad-transmit mode.
    explicit TerminalRestore(std::string_view default_cursor, std::string keypad_off = {})
        : default_cursor_(default_cursor), keypad_off_(std::move(keypad_off)) {}

    // The display is about to set this on the terminal.
    void Note(Setting setting);
    // Empty while nothing has been set.
    const std::string& Bytes() const { return bytes_; }

private:
    std::string_view default_cursor_;
    std::string keypad_off_;
    bool rendition_ = false;
    bool scroll_region_ = false;
    bool hidden_cursor_ = false;
    bool cursor_shape_ = false;
    bool keypad_transmit_ = false;
    std::string bytes_;
};

}  // namespace quorvex
