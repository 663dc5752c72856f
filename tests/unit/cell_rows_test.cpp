// The cells kept row by row as far as they differ: against a full grid of
// cells that takes the same changes, and the display model's reshaping, in
// which columns a row did not have are cells never written.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/screen/cell_rows.h"
#include "platform/screen/display.h"

namespace quorvex {
namespace {

// Every cell held apart: what the rows must read as.
class FullGrid {
public:
    FullGrid(int width, int height) : width_(width), cells_(static_cast<std::size_t>(height), Row(width)) {}
    using Row = std::vector<Cell>;
    Cell& At(int row, int column) { return cells_[row - 1][column - 1]; }
    Row& RowAt(int row) { return cells_[row - 1]; }
    void ShiftUp(int top, int bottom, const Cell& fill) {
        std::rotate(cells_.begin() + (top - 1), cells_.begin() + top, cells_.begin() + bottom);
        cells_[bottom - 1].assign(static_cast<std::size_t>(width_), fill);
    }

private:
    int width_;
    std::vector<Row> cells_;
};

// Where the two differ, and whether a row's runs hold what they say.
std::string Mismatch(const CellRows& rows, FullGrid& grid, int width, int height) {
    for (int row = 1; row <= height; ++row) {
        bool text = false;
        for (int column = 1; column <= width; ++column) {
            const Cell& want = grid.At(row, column);
            text = text || (want.known && want.byte != ' ' && want.byte != 0);
            const std::string where = "(" + std::to_string(row) + "," + std::to_string(column) + ")";
            if (!(rows.At(row, column) == want)) return where + " differs";
            const int same_to = std::min(rows.Row(row).SameTo(column), width);
            if (same_to < column) return where + " run ends before it";
            for (int c = column + 1; c <= same_to; ++c)
                if (!(grid.At(row, c) == want)) return where + " run is not one cell at " + std::to_string(c);
        }
        if (rows.Row(row).HoldsText() != text) return "row " + std::to_string(row) + " text";
    }
    return "";
}

// Random writes, fills from a column, whole-row fills, scrolls of a band
// (rows never written among them), and rows taken out and put back at
// another width, as the model's reshaping does.
TEST(CellRows, ReadAsAFullGridAfterAnyChanges) {
    const std::vector<Cell> cells = {
        Cell{}, Cell{' ', 0x07, true}, Cell{' ', 0x1C, true}, Cell{'x', 0x0B, true}, Cell{0, 0x07, true},
        Cell{'y', 0x8F, true},
    };
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        int width = pick(1, 30);
        const int height = pick(2, 8);
        CellRows rows(width, height);
        FullGrid grid(width, height);
        for (int step = 0; step < 300; ++step) {
            const Cell cell = cells[static_cast<std::size_t>(pick(0, static_cast<int>(cells.size()) - 1))];
            const int row = pick(1, height);
            switch (pick(0, 6)) {
                case 0:
                case 1: {
                    const int column = pick(1, width);
                    rows.Set(row, column, cell);
                    grid.At(row, column) = cell;
                    break;
                }
                case 2: {
                    const int column = pick(1, width);
                    const int last = pick(column - 1, width);
                    rows.FillFrom(row, column, last, cell);
                    for (int c = column; c <= width; ++c) grid.At(row, c) = c <= last ? cell : Cell{};
                    break;
                }
                case 3:
                    rows.FillRow(row, cell);
                    grid.RowAt(row).assign(static_cast<std::size_t>(width), cell);
                    break;
                case 4: {
                    const int top = pick(1, height);
                    const int bottom = pick(top, height);
                    rows.ShiftUp(top, bottom, cell);
                    grid.ShiftUp(top, bottom, cell);
                    break;
                }
                case 5:
                    if (pick(0, 5) == 0) {
                        rows.Fill(cell);
                        for (int r = 1; r <= height; ++r) grid.RowAt(r).assign(static_cast<std::size_t>(width), cell);
                    }
                    break;
                default: {
                    // Every row into a grid of another width, in reverse order.
                    const int new_width = pick(1, 30);
                    CellRows reshaped(new_width, height);
                    FullGrid new_grid(new_width, height);
                    for (int r = 1; r <= height; ++r) {
                        reshaped.PutRow(height + 1 - r, rows.TakeRow(r));
                        for (int c = 1; c <= std::min(width, new_width); ++c) new_grid.At(height + 1 - r, c) = grid.At(r, c);
                    }
                    rows = std::move(reshaped);
                    grid = std::move(new_grid);
                    width = new_width;
                    break;
                }
            }
            ASSERT_EQ(Mismatch(rows, grid, width, height), "") << "after step " << step;
        }
    }
}

struct ReshapeCase {
    const char* what;
    ScreenSize size;
    int first_row;
    // Cells of the new model: (row, column) and what it must hold.
    std::vector<std::tuple<int, int, Cell>> expected;
};

// A model 10 wide and 5 high: row 1 cleared in light red, "ab" on row 2,
// row 3 never written, row 4 cleared and "z" at column 10, the bottom row
// cleared in grey. Reshaped, every row keeps its first columns and nothing
// more: columns it did not have, also beside a cleared row's blanks, are
// never written.
TEST(CellDisplayResize, KeepsWhatWasWrittenAndNothingMore) {
    const Cell red{' ', 0x0C, true};
    const Cell grey{' ', 0x07, true};
    const Cell a{'a', 0x0B, true};
    const Cell z{'z', 0x0B, true};
    const Cell never{};
    const std::vector<ReshapeCase> cases = {
        {"wider and taller", {14, 8}, 1,
         {{1, 10, red}, {1, 11, never}, {2, 1, a}, {2, 3, never}, {3, 1, never}, {4, 9, red}, {4, 10, z},
          {4, 11, never}, {5, 1, never}, {7, 1, never}, {8, 10, grey}, {8, 11, never}}},
        {"narrower", {6, 5}, 1, {{1, 6, red}, {2, 1, a}, {4, 6, red}, {5, 6, grey}}},
        {"fewer rows from row 2", {10, 3}, 2, {{1, 1, a}, {2, 1, never}, {3, 10, grey}}},
        {"taller from row 3", {10, 6}, 3, {{1, 1, never}, {2, 10, z}, {3, 1, never}, {6, 1, grey}}},
    };
    for (const ReshapeCase& c : cases) {
        SCOPED_TRACE(c.what);
        CellDisplay display(10, 5);
        display.ClearRows(1, 1, 0x0C);
        display.Put(2, 1, 'a', 0x0B);
        display.Put(2, 2, 'b', 0x0B);
        display.ClearRows(4, 4, 0x0C);
        display.Put(4, 10, 'z', 0x0B);
        display.ClearRows(5, 5, 0x07);
        display.Resize(c.size, c.first_row);
        ASSERT_EQ(display.Width(), c.size.columns);
        ASSERT_EQ(display.Height(), c.size.rows);
        for (const auto& [row, column, cell] : c.expected)
            EXPECT_EQ(display.At(row, column), cell) << row << "," << column;
        for (int row = 1; row <= display.Height(); ++row) EXPECT_GT(display.RowChanged(row), 0u) << row;
    }
}

// The narrower model taken back to its old width: the columns cut off do
// not come back, not even the blanks of a cleared row.
TEST(CellDisplayResize, ColumnsCutOffAreNeverWrittenWhenTheWindowGrowsAgain) {
    CellDisplay display(10, 5);
    display.ClearRows(1, 4, 0x0C);
    display.Put(1, 9, 'q', 0x0B);
    display.Resize({4, 5}, 1);
    display.Resize({10, 5}, 1);
    EXPECT_EQ(display.At(1, 4), (Cell{' ', 0x0C, true}));
    for (int column = 5; column <= 10; ++column) EXPECT_FALSE(display.At(1, column).known) << column;
    EXPECT_FALSE(display.RowHoldsText(1));
}

}  // namespace
}  // namespace quorvex
