#pragma once
// A grid of cells kept row by row, and in a row only as far as it differs:
// the cells held one by one from column 1, then one cell repeated up to a
// column (the blank of a clear, of a scroll or of an erase, in its colour),
// then cells never written. A row never written holds nothing, so a window
// costs what is written in it, not its area.
#include <vector>

#include "platform/screen/cell.h"

namespace quorvex {

inline constexpr Cell kNeverWritten{};

class CellRow {
public:
    const Cell& At(int column) const {
        if (column <= Held()) return cells_[static_cast<std::size_t>(column - 1)];
        return column <= repeat_end_ ? repeated_ : kNeverWritten;
    }
    // The last column up to which every cell from `column` on is surely the
    // one at `column`: the column itself for a cell held apart, the end of
    // the repeated cell, or no end for cells never written.
    int SameTo(int column) const;
    // Whether any cell was written with a glyph other than a blank.
    bool HoldsText() const;

    void Set(int column, const Cell& cell);
    // Columns column..last become `cell`; those after last are never
    // written. The cells before column stay.
    void FillFrom(int column, int last, const Cell& cell);
    // The row keeps its first `width` columns; the rest are never written.
    void Truncate(int width);

private:
    int Held() const { return static_cast<int>(cells_.size()); }
    // The cells from column Held() + 1 to `column`, one by one.
    void HoldUpTo(int column);

    std::vector<Cell> cells_;
    Cell repeated_{};
    int repeat_end_ = 0;  // the last column of repeated_; 0 when none
};

class CellRows {
public:
    CellRows(int width, int height) : width_(width), height_(height) {}

    int Width() const { return width_; }
    int Height() const { return height_; }
    const CellRow& Row(int row) const {
        static const CellRow kRowNeverWritten;
        return rows_.empty() ? kRowNeverWritten : rows_[static_cast<std::size_t>(row - 1)];
    }
    const Cell& At(int row, int column) const { return Row(row).At(column); }

    void Set(int row, int column, const Cell& cell) { Made(row).Set(column, cell); }
    // Columns column..last of a row become `cell`, and the cells after last
    // are never written.
    void FillFrom(int row, int column, int last, const Cell& cell) { Made(row).FillFrom(column, last, cell); }
    // The whole row becomes `cell`.
    void FillRow(int row, const Cell& cell) { FillFrom(row, 1, width_, cell); }
    void SetRow(int row, const CellRow& cells) { Made(row) = cells; }
    // Takes a row's cells out, leaving a row never written.
    CellRow TakeRow(int row);
    // Puts cells in as a row, its columns after the width never written.
    void PutRow(int row, CellRow cells);
    // Rows top+1..bottom move up one row; row bottom becomes `fill`.
    void ShiftUp(int top, int bottom, const Cell& fill);
    // Every cell becomes `cell`.
    void Fill(const Cell& cell);

private:
    CellRow& Made(int row);

    int width_;
    int height_;
    // A row per row of the grid, made at the first change: until then every
    // cell is one never written, and nothing is allocated.
    std::vector<CellRow> rows_;
};

}  // namespace quorvex
