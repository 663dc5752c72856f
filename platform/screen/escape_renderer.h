#pragma once
// The renderer of terminals that take escape sequences (xterm-like ones,
// the Linux console, either without colour): cursor moves chosen for the
// fewest bytes, colours only where they change, erases for runs of blanks,
// and the terminal's scrolling region for the text window (rows 1 to R-1).
//
// At a new size of the window everything is drawn anew. The model normally
// takes the window's size; where it keeps another (a window smaller than
// the model can be), it is drawn from the top left corner, as many columns
// as fit, and in a window with fewer rows the band of rows that ends with
// the last row holding text and holds the cursor.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/screen/display.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_profile.h"
#include "platform/screen/terminal_renderer.h"
#include "platform/screen/terminal_rendition.h"
#include "platform/screen/terminal_restore.h"

namespace quorvex {

class EscapeRenderer final : public Renderer {
public:
    // From the settings: the glyphs' encoding, whether the terminal's cursor
    // is known to stand at the model's start position (else the first move
    // is absolute), and whether a line feed alone starts the next row.
    EscapeRenderer(const CellDisplay& model, const CursorRequests& cursor, std::string& out,
                   const TerminalProfile& profile, const TerminalSettings& settings, TerminalRestore& restore);

    void BeforeScroll(int top, int bottom, bool terminal_colours) override;
    void BeforeClear(int, int) override {}
    void Render() override;
    void Finish(int row, int column) override;
    // The terminal was given back (for a stop): its cursor colour too.
    void Redraw() override {
        repaint_ = true;
        cursor_colour_sent_ = false;
    }
    void Resize(ScreenSize size) override;

private:
    // Before the cells are drawn: the band of rows the window shows, and the
    // repaint owed after a continue or a new size.
    void CatchUpWithWindow();
    bool Colour() const { return profile_.colour != ColourMode::None; }
    bool Drawable(const Cell& shown) const;
    void BeginDrawing();
    void SetRendition(const Rendition& wanted);
    void SetBlankBackground(int bg);
    void DrawCell(int row, int column, const Cell& wanted);
    bool RowBlankFrom(int row, int column, int bg) const;
    bool RowUnwrittenFrom(int row, int column) const;
    bool EraseUnwritten(int row, int column);
    void RenderChanges();
    void MoveTo(int row, int column);
    bool AppendResent(std::string& moves, int row, int from, int to) const;
    void AppendForward(std::string& moves, int row, int from, int to) const;
    void AppendCursorPosition(std::string& moves, int row, int column) const;
    void PlaceCursor();
    int WantedOffset() const;
    void Repaint();

    // The model's rows and columns that the window shows, model row r on
    // the window's row r - row_offset_.
    int FirstRow() const { return row_offset_ + 1; }
    int LastRow() const;
    int LastColumn() const;
    // Whether the window shows the model's rows where they are, so that its
    // text window can scroll as the terminal's scrolling region.
    bool RowsInPlace() const { return row_offset_ == 0 && screen_rows_ >= model_.Height(); }

    const CellDisplay& model_;
    const CursorRequests& cursor_;
    std::string& out_;
    const TerminalProfile profile_;
    const bool utf8_;
    const bool newline_returns_;
    TerminalRestore& restore_;
    CellRows shown_;

    // The window's size now, and the model row shown on its first row - 1.
    int screen_columns_;
    int screen_rows_;
    // The model's count of changes up to which its rows have been compared
    // with what the terminal shows; rows changed since are compared again,
    // and every row after what the terminal shows was lost (all_rows_).
    std::uint64_t compared_ = 0;
    bool all_rows_ = true;
    int row_offset_ = 0;
    bool repaint_ = false;
    bool drawn_ = false;

    // The terminal's cursor as this renderer last left it. An unknown
    // position (when the start position was a guess, after the scrolling
    // region's setting) is made known by an absolute move. After the
    // window's last column the terminal waits to wrap: from there only a
    // carriage return (or a line feed that returns) moves predictably.
    bool position_known_;
    bool wrap_pending_ = false;
    int term_row_;
    int term_column_;
    std::optional<Rendition> rendition_;
    bool cursor_shown_ = true;
    bool hide_while_drawing_ = false;
    std::optional<CursorShape> shape_sent_;
    bool region_set_ = false;
    // The cursor is light while the program shows it, where the terminal's
    // own cursor colour is known and so can be put back.
    const bool light_cursor_;
    bool cursor_colour_sent_ = false;
};

}  // namespace quorvex
