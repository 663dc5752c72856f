#pragma once
// The PC-style colour text display as the console services see it: a grid of
// cells with a cursor and a bell. Rows and columns count from 1.
//
// CellDisplay is the in-memory model and the truth for redraws and tests; the
// terminal display holds one and sends the terminal only what changed, in one
// write per Flush().
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen/cell.h"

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
    virtual void Put(int row, int column, std::uint8_t byte, std::uint8_t attr) = 0;
    // Rows top+1..bottom move up one row; row bottom becomes blanks in attr.
    virtual void ScrollUp(int top, int bottom, std::uint8_t attr) = 0;
    // Every cell of rows top..bottom becomes a blank in attr.
    virtual void ClearRows(int top, int bottom, std::uint8_t attr) = 0;

    virtual void MoveCursor(int row, int column) = 0;
    virtual void ShowCursor(CursorShape shape) = 0;
    virtual void HideCursor() = 0;
    virtual void Beep() = 0;

    // Sends what was gathered since the last flush; the model is unaffected.
    virtual void Flush() = 0;
    // Works out what the changes so far need sent, in the order they were
    // made, but keeps it for the next Flush(): what the program draws before
    // it waits for a key then reaches the terminal in one write.
    virtual void Gather() {}

    // The end of the program: the cursor shown at (row, column) with the shape
    // it had at start, and every terminal mode put back as found. Row 0 leaves
    // the cursor where it is (the program never drew on the screen).
    virtual void Restore(int row, int column) = 0;
};

// The in-memory display: a cell grid, a cursor and a bell counter.
class CellDisplay : public Display {
public:
    CellDisplay(int width, int height, int start_row = 1, int start_column = 1);

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    int StartRow() const override { return start_row_; }
    int StartColumn() const override { return start_column_; }

    const Cell& At(int row, int column) const override;
    void Put(int row, int column, std::uint8_t byte, std::uint8_t attr) override;
    void ScrollUp(int top, int bottom, std::uint8_t attr) override;
    void ClearRows(int top, int bottom, std::uint8_t attr) override;
    void MoveCursor(int row, int column) override;
    void ShowCursor(CursorShape shape) override;
    void HideCursor() override;
    void Beep() override { ++beeps_; }
    void Flush() override {}
    void Restore(int row, int column) override;

    // For tests and redraws.
    int CursorRow() const { return cursor_row_; }
    int CursorColumn() const { return cursor_column_; }
    bool CursorVisible() const { return cursor_visible_; }
    CursorShape Shape() const { return shape_; }
    int Beeps() const { return beeps_; }
    bool Restored() const { return restored_; }
    // The bytes of one row, columns 1..Width(); unknown cells read as blanks.
    std::string RowText(int row) const;

private:
    int width_;
    int height_;
    int start_row_;
    int start_column_;
    std::vector<Cell> cells_;  // empty until the first write
    int cursor_row_;
    int cursor_column_;
    bool cursor_visible_ = true;
    CursorShape shape_ = CursorShape::Underline;
    int beeps_ = 0;
    bool restored_ = false;

    void MakeCells();
    Cell& CellAt(int row, int column);
};

}  // namespace quorvex
