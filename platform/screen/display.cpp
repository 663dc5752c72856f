#include <algorithm>

#include "platform/screen/display.h"

namespace quorvex {

CellDisplay::CellDisplay(int width, int height, int start_row, int start_column)
    : width_(width),
      height_(height),
      start_row_(start_row),
      start_column_(start_column),
      cursor_row_(start_row),
      cursor_column_(start_column) {}

// The grid is made at the first write: a screen that is never written to (the
// one nobody sees when both standard streams are redirected) costs nothing.
void CellDisplay::MakeCells() {
    if (!cells_.empty()) return;
    cells_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    row_changes_.assign(static_cast<std::size_t>(height_), 0);
}

void CellDisplay::NoteChanged(int top, int bottom) {
    ++changes_;
    for (int row = std::max(top, 1); row <= std::min(bottom, height_); ++row)
        row_changes_[static_cast<std::size_t>(row - 1)] = changes_;
}

Cell& CellDisplay::CellAt(int row, int column) {
    return cells_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(width_) +
                  static_cast<std::size_t>(column - 1)];
}

const Cell& CellDisplay::At(int row, int column) const {
    static const Cell kNeverWritten{};
    if (cells_.empty()) return kNeverWritten;
    return const_cast<CellDisplay*>(this)->CellAt(row, column);
}

void CellDisplay::Put(int row, int column, std::uint8_t byte, std::uint8_t attr) {
    if (row < 1 || row > height_ || column < 1 || column > width_) return;
    MakeCells();
    CellAt(row, column) = Cell{byte, attr, true};
    NoteChanged(row, row);
}

void CellDisplay::ScrollUp(int top, int bottom, std::uint8_t attr) {
    top = std::max(top, 1);
    bottom = std::min(bottom, height_);
    if (top > bottom) return;
    MakeCells();
    auto row_begin = [&](int row) {
        return cells_.begin() + static_cast<std::ptrdiff_t>(row - 1) * width_;
    };
    std::move(row_begin(top + 1), row_begin(bottom + 1), row_begin(top));
    std::fill(row_begin(bottom), row_begin(bottom + 1), Cell{' ', attr, true});
    NoteChanged(top, bottom);
}

void CellDisplay::ClearRows(int top, int bottom, std::uint8_t attr) {
    if (std::max(top, 1) > std::min(bottom, height_)) return;
    MakeCells();
    for (int row = std::max(top, 1); row <= std::min(bottom, height_); ++row)
        for (int column = 1; column <= width_; ++column) CellAt(row, column) = Cell{' ', attr, true};
    NoteChanged(top, bottom);
}

void CellDisplay::Resize(ScreenSize size, int first_row) {
    const int width = size.columns;
    const int height = size.rows;
    if (!cells_.empty()) {
        std::vector<Cell> cells(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        const int kept_columns = std::min(width_, width);
        auto copy_row = [&](int from, int to) {
            const auto source = cells_.begin() + static_cast<std::ptrdiff_t>(from - 1) * width_;
            std::copy(source, source + kept_columns, cells.begin() + static_cast<std::ptrdiff_t>(to - 1) * width);
        };
        for (int row = 1; row < height; ++row) {
            const int from = first_row + row - 1;
            if (from >= 1 && from < height_) copy_row(from, row);
        }
        copy_row(height_, height);
        cells_ = std::move(cells);
        row_changes_.assign(static_cast<std::size_t>(height), 0);
    }
    cursor_row_ = cursor_row_ >= height_ ? height : std::clamp(cursor_row_ - (first_row - 1), 1, height - 1);
    cursor_column_ = std::clamp(cursor_column_, 1, width);
    width_ = width;
    height_ = height;
    if (!cells_.empty()) NoteChanged(1, height_);
}

void CellDisplay::CatchUp() {
    if (!announced_) return;
    const ScreenSize size = *announced_;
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
