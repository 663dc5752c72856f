#pragma once
// The PC-style colour text display as the console services see it: a grid of
// cells with a cursor and a bell. Rows and columns count from 1.
//
// CellDisplay is the in-memory model and the truth for redraws and tests; the
// terminal display holds one and sends the terminal only what changed, in one
// write per Flush().
//
// When the terminal's window changes size, the display learns it at its
// next catch-up (CatchUp(), which Flush() and Gather() make first) and
// hands the new size to the resize handler: the console's, which reshapes
// the model to it (Resize()) and lays out again what must follow the new
// width.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/screen/cell.h"
#include "platform/screen/cell_rows.h"
#include "platform/terminal/screen_size.h"

namespace quorvex {

enum class CursorShape { Underline, HalfBlock };

class Display {
public:
    virtual ~Display() = default;

    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // Where the cursor stood when the program started (row may be Height()).
    virtual int StartRow() const = 0;
    virtual int StartColumn() const = 0;

    virtual const Cell& At(int row, int column) const = 0;
    // Whether any cell of the row was written with a glyph other than a blank.
    virtual bool RowHoldsText(int row) const = 0;
    virtual void Put(int row, int column, std::uint8_t byte, std::uint8_t attr) = 0;
    // Rows top+1..bottom move up one row; row bottom becomes blanks in attr.
    virtual void ScrollUp(int top, int bottom, std::uint8_t attr) = 0;
    // The same, but row bottom becomes what a line feed makes in the
    // terminal's own colours: cells the program never wrote.
    virtual void ScrollUpInTerminalColours(int top, int bottom) = 0;
    // Every cell of rows top..bottom becomes a blank in attr.
    virtual void ClearRows(int top, int bottom, std::uint8_t attr) = 0;

    virtual void MoveCursor(int row, int column) = 0;
    virtual void ShowCursor(CursorShape shape) = 0;
    virtual void HideCursor() = 0;
    virtual void Beep() = 0;

    // The model takes a new size. Row first_row of the text window (rows 1
    // to Height()-1) becomes row 1, the rows after it follow, as many as the
    // new window holds; the bottom row stays the bottom row. Each row keeps
    // its first columns, as many as the new width holds; cells the old model
    // did not have are cells never written. The cursor moves with its row
    // and is kept inside the grid. The terminal is drawn anew.
    virtual void Resize(ScreenSize size, int first_row) = 0;

    // Takes in what happened to the terminal behind the program's back (a
    // stop and continue, a new window size), calling the resize handler for
    // a new size; nothing is sent.
    virtual void CatchUp() {}
    // Sends what was gathered since the last flush, after a catch-up.
    virtual void Flush() = 0;
    // Works out, after a catch-up, what the changes so far need sent, in the
    // order they were made, but keeps it for the next Flush(): what the
    // program draws before it waits for a key then reaches the terminal in
    // one write.
    virtual void Gather() {}

    // Called with the window's new size from within CatchUp(), before
    // anything more is drawn; an empty handler leaves the model its size.
    void SetResizeHandler(std::function<void(ScreenSize)> handler) { resize_handler_ = std::move(handler); }

    // The end of the program: the cursor shown at (row, column) with the shape
    // it had at start, and every terminal mode put back as found. Row 0 leaves
    // the cursor where it is (the program never drew on the screen).
    virtual void Restore(int row, int column) = 0;

protected:
    // Hands a new size to the resize handler, if there is one.
    void HandleResize(ScreenSize size) {
        if (resize_handler_) resize_handler_(size);
    }

private:
    std::function<void(ScreenSize)> resize_handler_;
};

// The in-memory display: the cells, a cursor and a bell counter. Only what
// was written is kept (see CellRows): a row never written costs nothing,
// however wide, and the cells are made at the first write.
class CellDisplay : public Display {
public:
    CellDisplay(int width, int height, int start_row = 1, int start_column = 1);

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    int StartRow() const override { return start_row_; }
    int StartColumn() const override { return start_column_; }

    const Cell& At(int row, int column) const override { return cells_.At(row, column); }
    bool RowHoldsText(int row) const override { return cells_.Row(row).HoldsText(); }
    void Put(int row, int column, std::uint8_t byte, std::uint8_t attr) override;
    void ScrollUp(int top, int bottom, std::uint8_t attr) override { Scroll(top, bottom, Cell{' ', attr, true}); }
    void ScrollUpInTerminalColours(int top, int bottom) override { Scroll(top, bottom, kNeverWritten); }
    void ClearRows(int top, int bottom, std::uint8_t attr) override;
    void MoveCursor(int row, int column) override;
    void ShowCursor(CursorShape shape) override;
    void HideCursor() override;
    void Beep() override { ++beeps_; }
    void Resize(ScreenSize size, int first_row) override;
    void CatchUp() override;
    void Flush() override { CatchUp(); }
    void Gather() override { CatchUp(); }
    void Restore(int row, int column) override;

    // For tests: the window takes this size, as the display learns at its
    // next catch-up.
    void AnnounceSize(ScreenSize size) { announced_ = size; }

    // For tests and redraws.
    int CursorRow() const { return cursor_row_; }
    int CursorColumn() const { return cursor_column_; }
    bool CursorVisible() const { return cursor_visible_; }
    CursorShape Shape() const { return shape_; }
    int Beeps() const { return beeps_; }
    bool Restored() const { return restored_; }
    // The bytes of one row, columns 1..Width(); unknown cells read as blanks.
    std::string RowText(int row) const;

    // A count of the changes to the cells, which only grows, and the count
    // at the last change of a row's cells (0: never changed): a renderer
    // that remembers the count it last drew up to looks only at the rows
    // changed since.
    std::uint64_t Changes() const { return changes_; }
    // The cells of one row, columns 1 to Width().
    const CellRow& Row(int row) const { return cells_.Row(row); }
    std::uint64_t RowChanged(int row) const {
        return row >= 1 && row <= height_ && !row_changes_.empty() ? row_changes_[static_cast<std::size_t>(row - 1)] : 0;
    }

private:
    int width_;
    int height_;
    int start_row_;
    int start_column_;
    CellRows cells_;
    // Per row, the count at its last change; made at the first write.
    std::vector<std::uint64_t> row_changes_;
    std::uint64_t changes_ = 0;
    int cursor_row_;
    int cursor_column_;
    bool cursor_visible_ = true;
    CursorShape shape_ = CursorShape::Underline;
    int beeps_ = 0;
    bool restored_ = false;
    std::optional<ScreenSize> announced_;

    void MakeCells();
    void Scroll(int top, int bottom, const Cell& fill);
    // Rows top..bottom (within the grid) have changed.
    void NoteChanged(int top, int bottom);
};

}  // namespace quorvex
