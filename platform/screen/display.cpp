/*
 * Keeps the screen as a grid of cells and stamps each changed row with a growing count, so that a
 * renderer can skip rows it has already compared. Writes are cut to the grid first, then the
 * counts are made if absent, then the cells change and the rows are stamped. A new window size
 * waits until the next catch-up, where the resize handler may reshape the grid.
 */
#include <algorithm>
#include <utility>

#include "platform/screen/display.h"

namespace quorvex {

CellDisplay::CellDisplay(int width, int height, int start_row, int start_column)
    : width_(width),
      height_(height),
      start_row_(start_row),
      start_column_(start_column),
      cells_(width, height),
      cursor_row_(start_row),
      cursor_column_(start_column) {}

// The counts of changes are made at the first write: a screen that is never
// written to (the one nobody sees when both standard streams are
// redirected) costs nothing.
void CellDisplay::MakeCells() {
    if (row_changes_.empty()) row_changes_.assign(static_cast<std::size_t>(height_), 0);
}

void CellDisplay::NoteChanged(int top, int bottom) {
    ++changes_;
    // One call gives its rows the same count: if the fifth change is to row 3, entry 2 becomes 5,
    // and a renderer that compared up to 4 looks at that row again.
    for (int row = std::max(top, 1); row <= std::min(bottom, height_); ++row)
        row_changes_[static_cast<std::size_t>(row - 1)] = changes_;
}

void CellDisplay::Put(int row, int column, std::uint8_t byte, std::uint8_t attr) {
    if (row < 1 || row > height_ || column < 1 || column > width_) return;
    MakeCells();
    cells_.Set(row, column, Cell{byte, attr, true});
    NoteChanged(row, row);
}

void CellDisplay::Scroll(int top, int bottom, const Cell& fill) {
    top = std::max(top, 1);
    bottom = std::min(bottom, height_);
    if (top > bottom) return;
    MakeCells();
    cells_.ShiftUp(top, bottom, fill);
    NoteChanged(top, bottom);
}

void CellDisplay::ClearRows(int top, int bottom, std::uint8_t attr) {
    top = std::max(top, 1);
    bottom = std::min(bottom, height_);
    if (top > bottom) return;
    MakeCells();
    for (int row = top; row <= bottom; ++row) cells_.FillRow(row, Cell{' ', attr, true});
    NoteChanged(top, bottom);
}

void CellDisplay::Resize(ScreenSize size, int first_row) {
    const int width = size.columns;
    const int height = size.rows;
    const bool written = !row_changes_.empty();
    if (written) {
        CellRows cells(width, height);
        for (int row = 1; row < height; ++row) {
            const int from = first_row + row - 1;
            // From 25 rows to 20 with first_row 6, old rows 6 to 24 become 1 to 19. The old bottom
            // row is excluded here because it moves separately; rows with no source stay
            // unwritten.
            if (from >= 1 && from < height_) cells.PutRow(row, cells_.TakeRow(from));
        }
        cells.PutRow(height, cells_.TakeRow(height_));
        cells_ = std::move(cells);
        row_changes_.assign(static_cast<std::size_t>(height), 0);
    } else {
        cells_ = CellRows(width, height);
    }
    // Needs the old height_, so it comes before the assignment below. With first_row 6, a cursor
    // on row 10 goes to row 5.
    cursor_row_ = cursor_row_ >= height_ ? height : std::clamp(cursor_row_ - (first_row - 1), 1, height - 1);
    cursor_column_ = std::clamp(cursor_column_, 1, width);
    width_ = width;
    height_ = height;
    // Stamps up to the new height_; changes_ was not reset, so these counts exceed any a renderer
    // remembers.
    if (written) NoteChanged(1, height_);
}

void CellDisplay::CatchUp() {
    if (!announced_) return;
    const ScreenSize size = *announced_;
    // Emptied before the handler runs, so a catch-up from within it does not handle the same size
    // twice.
    announced_.reset();
    HandleResize(size);
}

void CellDisplay::MoveCursor(int row, int column) {
    cursor_row_ = row;
    cursor_column_ = column;
}

void CellDisplay::ShowCursor(CursorShape shape) {
    cursor_visible_ = true;
    shape_ = shape;
}

void CellDisplay::HideCursor() { cursor_visible_ = false; }

void CellDisplay::Restore(int row, int column) {
    MoveCursor(row, column);
    ShowCursor(CursorShape::Underline);
    restored_ = true;
}

std::string CellDisplay::RowText(int row) const {
    std::string text;
    for (int column = 1; column <= width_; ++column) {
        const Cell& cell = At(row, column);
        text.push_back(cell.known ? static_cast<char>(cell.byte) : ' ');
    }
    return text;
}

}  // namespace quorvex
