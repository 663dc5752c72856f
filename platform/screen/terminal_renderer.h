#pragma once
// The renderers of the terminal display: each compares the cell model with
// what it believes the terminal shows and appends to the output only what
// differs. One speaks escape sequences (EscapeRenderer), one is a teletype's
// (TeletypeRenderer); both are a Renderer, with the helpers they share.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/screen/cell.h"
#include "platform/terminal/terminal_link.h"

namespace quorvex {

// What the program asked of the cursor beyond the model's own state.
struct CursorRequests {
    bool moved = false;            // placed at least once
    bool shape_requested = false;  // shown with a shape at least once
};

class Renderer {
public:
    virtual ~Renderer() = default;
    // The model's rows top..bottom are about to scroll up one row.
    virtual void BeforeScroll(int top, int bottom) = 0;
    // The model's rows top..bottom are about to be cleared.
    virtual void BeforeClear(int top, int bottom) = 0;
    // The difference between the model and the terminal, then the cursor.
    virtual void Render() = 0;
    // The end: what is left drawn, and the cursor at (row, column).
    virtual void Finish(int row, int column) = 0;
    // What the terminal shows is lost: all of it is drawn again.
    virtual void Redraw() {}
    // The window has this size now.
    virtual void Resize(ScreenSize) {}
};

// A byte as the terminal is sent it: its glyph in UTF-8, or without UTF-8 the
// byte itself where the console's character set shows it and '?' where a
// terminal would take it as a control character.
std::string_view GlyphFor(std::uint8_t byte, bool utf8);

constexpr bool IsBlank(std::uint8_t byte) { return byte == ' ' || byte == 0; }

// Whether the terminal already shows what a cell wants. A blank shows only
// its background, so its foreground and blink do not count; without colours
// only the glyph counts.
bool LooksSame(const Cell& wanted, const Cell& shown, bool colour);

// What the terminal shows, cell by cell; a cell not known is one the
// renderer has never drawn (or no longer knows).
class ShownCells {
public:
    ShownCells(int width, int height)
        : width_(width), cells_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}
    Cell& At(int row, int column) {
        return cells_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(width_) +
                      static_cast<std::size_t>(column - 1)];
    }
    const Cell& At(int row, int column) const { return const_cast<ShownCells*>(this)->At(row, column); }
    // Rows top+1..bottom move up one row; row bottom becomes `fill`.
    void ShiftUp(int top, int bottom, const Cell& fill);
    void Fill(const Cell& cell);

private:
    int width_;
    std::vector<Cell> cells_;
};

}  // namespace quorvex
