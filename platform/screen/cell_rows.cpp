/*
 * Edits a row by lengthening its separately held cells only as far as the change needs, leaving
 * what follows to the repeated cell. Rows and columns count from 1, and the repeat's end is an
 * absolute column, so it stays valid as held cells grow over it.
 */
#include "platform/screen/cell_rows.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace quorvex {

int CellRow::SameTo(int column) const {
    if (column <= Held()) return column;
    return column <= repeat_end_ ? repeat_end_ : INT_MAX;
}

bool CellRow::HoldsText() const {
    auto text = [](const Cell& cell) { return cell.known && cell.byte != ' ' && cell.byte != 0; };
    return std::any_of(cells_.begin(), cells_.end(), text) || (repeat_end_ > Held() && text(repeated_));
}

// With 2 cells held and a repeat to 5, holding up to 7 copies the repeated cell into 3 to 5 and
// leaves 6 and 7 never written.
void CellRow::HoldUpTo(int column) {
    cells_.reserve(static_cast<std::size_t>(std::max(column, 0)));
    for (int c = Held() + 1; c <= column; ++c) cells_.push_back(c <= repeat_end_ ? repeated_ : kNeverWritten);
}

void CellRow::Set(int column, const Cell& cell) {
    if (column > Held()) HoldUpTo(column - 1);
    if (column > Held())
        cells_.push_back(cell);
    else
        cells_[static_cast<std::size_t>(column - 1)] = cell;
}

void CellRow::FillFrom(int column, int last, const Cell& cell) {
    if (column > Held())
        HoldUpTo(column - 1);
    else
        cells_.resize(static_cast<std::size_t>(std::max(column - 1, 0)));
    // Only now, as HoldUpTo() above still reads the old repeated cell.
    repeated_ = cell;
    repeat_end_ = cell.known ? last : 0;
}

void CellRow::Truncate(int width) {
    if (Held() > width) cells_.resize(static_cast<std::size_t>(width));
    repeat_end_ = std::min(repeat_end_, width);
}

CellRow& CellRows::Made(int row) {
    if (rows_.empty()) rows_.resize(static_cast<std::size_t>(height_));
    return rows_[static_cast<std::size_t>(row - 1)];
}

CellRow CellRows::TakeRow(int row) {
    if (rows_.empty()) return CellRow{};
    return std::exchange(rows_[static_cast<std::size_t>(row - 1)], CellRow{});
}

void CellRows::PutRow(int row, CellRow cells) {
    cells.Truncate(width_);
    Made(row) = std::move(cells);
}

// The rows are moved, not their cells: a scroll costs the height of the
// band whatever its width.
void CellRows::ShiftUp(int top, int bottom, const Cell& fill) {
    if (top > bottom) return;
    // Makes the rows first, since the iterators below need them.
    Made(top);
    const auto first = rows_.begin() + (top - 1);
    // The old top row lands at bottom, where FillRow() overwrites it.
    std::rotate(first, first + 1, rows_.begin() + bottom);
    FillRow(bottom, fill);
}

void CellRows::Fill(const Cell& cell) {
    if (!cell.known) {
        // No rows at all already reads as never written everywhere.
        rows_.clear();
        return;
    }
    for (int row = 1; row <= height_; ++row) FillRow(row, cell);
}

}  // namespace quorvex
