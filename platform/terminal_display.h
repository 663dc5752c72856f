#pragma once
// The display on a real terminal. The cell model inherited from CellDisplay
// stays the truth; beside it the display keeps what it believes the terminal
// shows, and each Flush() sends only the difference, gathered in one buffer
// and written with one write(2).
//
// Three renderers share the model:
//   - ANSI (xterm-compatible terminals, tmux, screen): cursor moves, colours,
//     the scrolling region for the text window (rows 1 to R-1);
//   - the Linux console: the same, with bright colours as bold and its own
//     cursor sizes;
//   - plain (TERM=dumb): no escape sequence at all, a teletype that moves on
//     with carriage return, line feed and backspace and never goes up.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/terminal_link.h"

namespace quorvex {

enum class TerminalKind { Ansi, LinuxConsole, Plain };

struct TerminalSettings {
    int width = 80;
    int height = 25;
    // Where the terminal's cursor stands now; known is false when the
    // terminal did not say (the position is then only the program's guess
    // and the first move is absolute).
    int start_row = 1;
    int start_column = 1;
    bool start_known = true;
    bool utf8 = true;    // glyphs as UTF-8; otherwise as the locale's bytes
    bool colour = true;  // false under NO_COLOR: no colour sequences
    TerminalKind kind = TerminalKind::Ansi;
};

class TerminalDisplay : public CellDisplay {
public:
    // Draws on the terminal open on fd, which it does not own. Nothing is
    // sent before the first Flush(). With a link, each Flush() first catches
    // up with a stop and continue (the terminal taken back and drawn again)
    // and with a change of the window's size.
    TerminalDisplay(int fd, const TerminalSettings& settings, TerminalLink* link = nullptr);

    void ScrollUp(int top, int bottom, std::uint8_t attr) override;
    void ClearRows(int top, int bottom, std::uint8_t attr) override;
    void MoveCursor(int row, int column) override;
    void ShowCursor(CursorShape shape) override;
    void HideCursor() override;
    void Beep() override;
    void Flush() override;
    void Restore(int row, int column) override;

    // What the terminal shows is lost (it was given back for a stop): the
    // next Flush() clears it and draws the whole model again.
    void Redraw();
    // The window has this size now. The model keeps the size it had at
    // start; the next Flush() clears the window and draws the model from its
    // top left corner, as many columns as fit, and the rows that fit: all of
    // them, or in a window with fewer rows the band that ends with the last
    // row holding text and holds the cursor.
    void Resize(ScreenSize size);

    // The bytes that undo what this display has set on the terminal so far
    // (empty while it has set nothing); kept registered with the signal
    // cleanup as they grow.
    const std::string& RestoreBytes() const { return restore_; }
    // What has gone to the terminal: bytes, and write(2) calls made.
    std::size_t BytesSent() const { return bytes_sent_; }
    int WriteCalls() const { return write_calls_; }

private:
    // The terminal's current graphic rendition: fg and bg -1 are the
    // terminal's default colours (after a reset), 0 to 7 the PC colours.
    struct Rendition {
        int fg = -1;
        int bg = -1;
        bool blink = false;
        friend bool operator==(const Rendition&, const Rendition&) = default;
    };

    bool Plain() const { return settings_.kind == TerminalKind::Plain; }
    Cell& Shown(int row, int column);
    std::string_view Glyph(std::uint8_t byte) const;
    static bool IsBlank(std::uint8_t byte) { return byte == ' ' || byte == 0; }
    bool LooksSame(const Cell& wanted, const Cell& shown) const;
    bool Drawable(const Cell& shown) const;
    static Rendition RenditionOf(std::uint8_t attr);

    void RenderChanges();
    void RenderPlainChanges();
    void BeginDrawing();
    void SetRendition(const Rendition& wanted);
    void SetBlankBackground(int bg);
    void DrawCell(int row, int column, const Cell& wanted);
    bool RowBlankFrom(int row, int column, int bg) const;
    bool MoveTo(int row, int column);
    bool PlainMoveTo(int row, int column);
    bool AppendResent(std::string& moves, int row, int from, int to) const;
    void AppendForward(std::string& moves, int row, int from, int to) const;
    void AppendPlainResent(int row, int from, int to);
    void AppendCursorPosition(std::string& moves, int row, int column) const;
    void ShiftShownRows(int top, int bottom);
    void PlaceCursor();
    void CatchUp();
    int WantedOffset() const;
    void Repaint();
    // The model's rows and columns that the window shows, model row r on
    // the window's row r - row_offset_.
    int FirstRow() const { return row_offset_ + 1; }
    int LastRow() const;
    int LastColumn() const;
    // Whether the window shows the model's rows where they are, so that its
    // text window can scroll as the terminal's scrolling region.
    bool RowsInPlace() const { return row_offset_ == 0 && screen_rows_ >= height_; }
    void NoteRestore(bool& flag);
    void WriteOut();

    int fd_;
    TerminalSettings settings_;
    TerminalLink* link_;
    // The window's size now, and the model row shown on its first row - 1.
    int screen_columns_;
    int screen_rows_;
    int row_offset_ = 0;
    bool repaint_ = false;
    std::vector<Cell> shown_;
    std::string out_;

    // The terminal's cursor as this display last left it. In the ANSI
    // renderers an unknown position (after the last column was written, or
    // when the start position was a guess) is made known by an absolute move.
    bool position_known_;
    int term_row_;
    int term_column_;
    bool rendition_known_ = false;
    Rendition rendition_;
    bool cursor_shown_ = true;
    bool hidden_since_flush_ = false;
    bool shape_requested_ = false;
    bool cursor_moved_ = false;
    bool shape_known_ = false;
    CursorShape shape_sent_ = CursorShape::Underline;
    bool region_set_ = false;

    // What the restore string has to undo.
    bool set_rendition_ = false;
    bool set_region_ = false;
    bool hid_cursor_ = false;
    bool set_shape_ = false;
    std::string restore_;

    std::size_t bytes_sent_ = 0;
    int write_calls_ = 0;
};

}  // namespace quorvex
