#pragma once
// The bookkeeping of what the display has set on the terminal, kept as the
// bytes that undo it and registered with the signal cleanup each time it
// grows, so that every way out (the end, a signal, a stop) undoes exactly
// what was set and nothing else.
#include <string>
#include <utility>

namespace quorvex {

class TerminalRestore {
public:
    enum class Setting { Rendition, ScrollRegion, HiddenCursor, CursorShape, KeypadTransmit, CursorColour };

    // cursor_shape: what gives the terminal its own cursor shape back;
    // keypad_off: what takes it out of keypad-transmit mode; cursor_colour:
    // its own cursor colour (empty where it cannot be put back, and then the
    // colour is never set).
    explicit TerminalRestore(std::string cursor_shape, std::string keypad_off = {}, std::string cursor_colour = {})
        : cursor_shape_reset_(std::move(cursor_shape)),
          keypad_off_(std::move(keypad_off)),
          cursor_colour_reset_(std::move(cursor_colour)) {}

    // The display is about to set this on the terminal.
    void Note(Setting setting);
    // Empty while nothing has been set.
    const std::string& Bytes() const { return bytes_; }

private:
    std::string cursor_shape_reset_;
    std::string keypad_off_;
    std::string cursor_colour_reset_;
    bool rendition_ = false;
    bool scroll_region_ = false;
    bool hidden_cursor_ = false;
    bool cursor_shape_ = false;
    bool keypad_transmit_ = false;
    bool cursor_colour_ = false;
    std::string bytes_;
};

}  // namespace quorvex
