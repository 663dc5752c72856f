#include "platform/screen/teletype_renderer.h"

#include <algorithm>

#include "platform/terminal/terminal_sequences.h"

namespace quorvex {

TeletypeRenderer::TeletypeRenderer(const CellDisplay& model, const CursorRequests& cursor, std::string& out,
                                   bool utf8, bool newline_returns)
    : model_(model),
      cursor_(cursor),
      out_(out),
      utf8_(utf8),
      newline_returns_(newline_returns),
      shown_(model.Width(), model.Height()),
      term_row_(model.StartRow()),
      term_column_(model.StartColumn()) {}

// To the start of a row further down: where the terminal turns a line feed
// into carriage return and line feed, the line feeds alone.
void TeletypeRenderer::LineFeeds(int count) {
    if (!newline_returns_) out_.push_back(seq::kCarriageReturn);
    out_.append(static_cast<std::size_t>(count), seq::kLineFeed);
}

void TeletypeRenderer::DrawCell(int row, int column, const Cell& wanted) {
    out_ += GlyphFor(wanted.byte, utf8_);
    shown_.Set(row, column, wanted);
    ++term_column_;
}

// The teletype writes again the cells it passes over; a cell it never
// wrote is passed with a blank, which it then shows.
void TeletypeRenderer::AppendResent(int row, int from, int to) {
    for (int c = from; c < to; ++c) {
        if (!shown_.At(row, c).known) shown_.Set(row, c, Cell{' ', kDefaultAttr, true});
        out_ += GlyphFor(shown_.At(row, c).byte, utf8_);
    }
}

// Right by writing, left by backspaces or a carriage return, down by line
// feeds; a cell above the teletype's line cannot be reached and is not sent.
bool TeletypeRenderer::MoveTo(int row, int column) {
    if (row == term_row_ && column == term_column_) return true;
    if (row < term_row_) return false;
    if (row == term_row_ && column > term_column_) {
        AppendResent(row, term_column_, column);
    } else if (row == term_row_) {
        // From the last column's waiting wrap a backspace is unreliable.
        const int back = term_column_ - column;
        if (term_column_ <= model_.Width() && back <= column) {
            out_.append(static_cast<std::size_t>(back), seq::kBackspace);
        } else {
            out_.push_back(seq::kCarriageReturn);
            AppendResent(row, 1, column);
        }
    } else {
        LineFeeds(row - term_row_);
        AppendResent(row, 1, column);
    }
    term_row_ = row;
    term_column_ = column;
    return true;
}

// The text window only: the bottom row lies below the line the teletype
// types on, and it could not come back up from there. Columns where both
// the model and what is shown repeat one cell are passed at once.
void TeletypeRenderer::RenderChanges() {
    const int width = model_.Width();
    for (int row = std::max(term_row_, 1); row < model_.Height(); ++row) {
        const CellRow& wanted_row = model_.Row(row);
        for (int column = 1; column <= width;) {
            const Cell& wanted = wanted_row.At(column);
            if (!wanted.known || LooksSame(wanted, shown_.At(row, column), false)) {
                column = NextColumn(wanted_row, shown_.Row(row), column, width);
                continue;
            }
            if (MoveTo(row, column)) DrawCell(row, column, wanted);
            ++column;
        }
    }
}

// The teletype's line moves up with the text: the new last row of the
// window is the fresh line below it, in the only colours a teletype has.
void TeletypeRenderer::BeforeScroll(int top, int bottom, bool) {
    if (top != 1 || bottom != model_.Height() - 1) return;
    RenderChanges();
    shown_.ShiftUp(top, bottom, Cell{' ', kDefaultAttr, true});
    --term_row_;
}

// It cannot clear: a clear of the whole window starts a new page, on the
// next line, which becomes row 1.
void TeletypeRenderer::BeforeClear(int top, int bottom) {
    if (top > 1 || bottom < model_.Height() - 1) return;
    RenderChanges();
    bool line_used = term_column_ > 1;
    if (term_row_ >= 1 && term_row_ < model_.Height()) line_used = line_used || shown_.Row(term_row_).HoldsText();
    if (line_used) LineFeeds(1);
    shown_.Fill(Cell{' ', kDefaultAttr, true});
    term_row_ = 1;
    term_column_ = 1;
}

void TeletypeRenderer::Render() {
    RenderChanges();
    const int row = std::clamp(model_.CursorRow(), 1, model_.Height());
    const int column = std::clamp(model_.CursorColumn(), 1, model_.Width());
    if (model_.CursorVisible() && (cursor_.moved || cursor_.shape_requested) && row < model_.Height())
        MoveTo(row, column);
}

void TeletypeRenderer::Finish(int row, int column) {
    if (row <= 0) return;
    RenderChanges();
    MoveTo(std::clamp(row, 1, model_.Height() - 1), std::clamp(column, 1, model_.Width()));
}

}  // namespace quorvex
