#pragma once
// The renderers of the terminal display: each compares the cell model with
// what it believes the terminal shows and appends to the output only what
// differs. One speaks escape sequences (EscapeRenderer), one is a teletype's
// (TeletypeRenderer); both are a Renderer, with the functions they share.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/screen/cell.h"
#include "platform/screen/cell_rows.h"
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
    // The model's rows top..bottom are about to scroll up one row, the new
    // row in the terminal's own colours or in black.
    virtual void BeforeScroll(int top, int bottom, bool terminal_colours) = 0;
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

// What the terminal shows is kept as CellRows, as the model is: a cell
// never written is one the renderer has never drawn (or no longer knows).
//
// The column a walk along a row, at most to `last`, goes on to when the cell
// at `column` needs nothing drawn: past every column after it where both the
// model's row and the shown row surely hold what they hold at `column`, as
// those need nothing drawn either.
inline int NextColumn(const CellRow& wanted, const CellRow& shown, int column, int last) {
    return std::min({wanted.SameTo(column), shown.SameTo(column), last}) + 1;
}

}  // namespace quorvex
