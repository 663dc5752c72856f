#pragma once
// The bookkeeping of what the display has set on the terminal, kept as the
// bytes that undo it and registered with the signal cleanup each time it
// grows, so that every way out (the end, a signal, a stop) undoes exactly
// what was set and nothing else.
#include <string>
#include <string_view>

namespace quorvex {

class TerminalRestore {
public:
    enum class Setting { Rendition, ScrollRegion, HiddenCursor, CursorShape };

    // default_cursor: what gives the terminal its own cursor shape back.
    explicit TerminalRestore(std::string_view default_cursor) : default_cursor_(default_cursor) {}

    // The display is about to set this on the terminal.
    void Note(Setting setting);
    // Empty while nothing has been set.
    const std::string& Bytes() const { return bytes_; }

private:
    std::string_view default_cursor_;
    bool rendition_ = false;
    bool scroll_region_ = false;
    bool hidden_cursor_ = false;
    bool cursor_shape_ = false;
    std::string bytes_;
};

}  // namespace quorvex
