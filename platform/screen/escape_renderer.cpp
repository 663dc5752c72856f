#include "platform/screen/escape_renderer.h"

#include <algorithm>

#include "platform/terminal/terminal_sequences.h"

namespace quorvex {
namespace {

// A run of blanks to the end of a row is erased rather than written when it
// is longer than the erase sequence itself.
constexpr int kEraseWorth = static_cast<int>(seq::kEraseLineRight.size());
// Re-sending cells to move right is tried only over short distances.
constexpr std::size_t kResendLimit = 12;

}  // namespace

EscapeRenderer::EscapeRenderer(const CellDisplay& model, const CursorRequests& cursor, std::string& out,
                               const TerminalProfile& profile, const TerminalSettings& settings,
                               TerminalRestore& restore)
    : model_(model),
      cursor_(cursor),
      out_(out),
      profile_(profile),
      utf8_(settings.utf8),
      newline_returns_(settings.newline_returns),
      restore_(restore),
      shown_(model.Width(), model.Height()),
      screen_columns_(model.Width()),
      screen_rows_(model.Height()),
      position_known_(settings.start_known),
      term_row_(model.StartRow()),
      term_column_(model.StartColumn()),
      light_cursor_(profile.query_cursor_colour && profile.colour != ColourMode::None &&
                    !settings.cursor_colour.empty()) {}

int EscapeRenderer::LastRow() const { return std::min(model_.Height(), row_offset_ + screen_rows_); }
int EscapeRenderer::LastColumn() const { return std::min(model_.Width(), screen_columns_); }

// Whether a shown cell can be written again, unchanged, in the current
// rendition (to move the cursor right over it).
bool EscapeRenderer::Drawable(const Cell& shown) const {
    if (!shown.known) return false;
    if (!Colour()) return true;
    if (!rendition_) return false;
    if (IsBlank(shown.byte)) return AttrBackground(shown.attr) == rendition_->bg;
    return RenditionOf(shown.attr) == *rendition_;
}

// Cells are drawn with the cursor hidden while the program has it hidden,
// and during a repaint. A cursor that the program hid and showed again
// since the last flush stays shown: the cells go out in the same write as
// the cursor's move, so hiding it around them would show nothing.
void EscapeRenderer::BeginDrawing() {
    if (!cursor_shown_) return;
    if (model_.CursorVisible() && !hide_while_drawing_) return;
    restore_.Note(TerminalRestore::Setting::HiddenCursor);
    out_ += seq::kHideCursor;
    cursor_shown_ = false;
}

void EscapeRenderer::SetRendition(const Rendition& wanted) {
    if (!Colour() || rendition_ == wanted) return;
    restore_.Note(TerminalRestore::Setting::Rendition);
    AppendRendition(out_, profile_.colour, wanted, rendition_);
    rendition_ = wanted;
}

// A blank shows only its background: keep the foreground and blink the
// terminal has, change only the background when it differs.
void EscapeRenderer::SetBlankBackground(int bg) {
    if (!Colour() || (rendition_ && rendition_->bg == bg)) return;
    Rendition wanted = rendition_.value_or(Rendition{});
    wanted.bg = bg;
    SetRendition(wanted);
}

void EscapeRenderer::DrawCell(int row, int column, const Cell& wanted) {
    if (IsBlank(wanted.byte))
        SetBlankBackground(AttrBackground(wanted.attr));
    else
        SetRendition(RenditionOf(wanted.attr));
    out_ += GlyphFor(wanted.byte, utf8_);
    shown_.Set(row, column, wanted);
    ++term_column_;
    // After the window's last column the terminal waits to wrap; the next
    // glyph would land on the next row (or scroll the screen from the
    // bottom row). The renderer always moves explicitly from there.
    if (term_column_ > screen_columns_) wrap_pending_ = true;
}

bool EscapeRenderer::RowBlankFrom(int row, int column, int bg) const {
    const CellRow& cells = model_.Row(row);
    const int width = model_.Width();
    for (int c = column; c <= width; c = std::min(cells.SameTo(c), width) + 1) {
        const Cell& cell = cells.At(c);
        if (!cell.known || !IsBlank(cell.byte) || AttrBackground(cell.attr) != bg) return false;
    }
    return true;
}

bool EscapeRenderer::RowUnwrittenFrom(int row, int column) const {
    const CellRow& cells = model_.Row(row);
    const int width = model_.Width();
    for (int c = column; c <= width; c = std::min(cells.SameTo(c), width) + 1)
        if (cells.At(c).known) return false;
    return true;
}

// A cell the model has never written where this renderer drew something
// (rows moved by a scroll the terminal did not make): the terminal's own
// blank, to the end of the row where the model has nothing more there.
// True when that ends the row.
bool EscapeRenderer::EraseUnwritten(int row, int column) {
    BeginDrawing();
    MoveTo(row, column);
    SetRendition(Rendition{});
    if (model_.Width() - column + 1 > kEraseWorth && RowUnwrittenFrom(row, column)) {
        out_ += seq::kEraseLineRight;
        shown_.FillFrom(row, column, model_.Width(), kNeverWritten);
        return true;
    }
    out_.push_back(' ');
    shown_.Set(row, column, kNeverWritten);
    if (++term_column_ > screen_columns_) wrap_pending_ = true;
    return false;
}

void EscapeRenderer::AppendCursorPosition(std::string& moves, int row, int column) const {
    row -= row_offset_;
    moves += seq::kCsi;
    if (row != 1 || column != 1) seq::AppendNumber(moves, row);
    if (column != 1) {
        moves.push_back(';');
        seq::AppendNumber(moves, column);
    }
    moves.push_back(seq::kCursorPositionFinal);
}

// Moving right by writing again what the terminal already shows there.
bool EscapeRenderer::AppendResent(std::string& moves, int row, int from, int to) const {
    for (int c = from; c < to; ++c) {
        const Cell& shown = shown_.At(row, c);
        if (!Drawable(shown)) return false;
        moves += GlyphFor(shown.byte, utf8_);
        if (moves.size() > kResendLimit) return false;
    }
    return true;
}

// The shorter of a cursor-forward sequence and re-sent cells.
void EscapeRenderer::AppendForward(std::string& moves, int row, int from, int to) const {
    if (to <= from) return;
    std::string step;
    step += seq::kCsi;
    if (to - from > 1) seq::AppendNumber(step, to - from);
    step.push_back(seq::kCursorForwardFinal);
    std::string resent;
    if (AppendResent(resent, row, from, to) && resent.size() < step.size()) step = resent;
    moves += step;
}

// Puts the terminal's cursor at (row, column) with the fewest bytes: an
// absolute position, or from where it stands by re-sent cells, cursor
// forward or backward, backspaces, or line feeds (only where a line feed
// cannot scroll: above the window's last row once the scrolling region is
// set, above the screen's last row before), after a carriage return unless
// the terminal's line feed returns by itself.
void EscapeRenderer::MoveTo(int row, int column) {
    if (position_known_ && !wrap_pending_ && term_row_ == row && term_column_ == column) return;
    std::string best;
    AppendCursorPosition(best, row, column);
    if (position_known_) {
        auto consider = [&best](const std::string& candidate) {
            if (candidate.size() < best.size()) best = candidate;
        };
        std::string candidate;
        if (row == term_row_ && column > term_column_ && !wrap_pending_) {
            AppendForward(candidate, row, term_column_, column);
            consider(candidate);
        } else if (row == term_row_) {
            if (!wrap_pending_) {
                const int back = term_column_ - column;
                consider(std::string(static_cast<std::size_t>(back), seq::kBackspace));
                candidate = seq::kCsi;
                if (back > 1) seq::AppendNumber(candidate, back);
                candidate.push_back(seq::kCursorBackwardFinal);
                consider(candidate);
            }
            candidate.assign(1, seq::kCarriageReturn);
            AppendForward(candidate, row, 1, column);
            consider(candidate);
        } else if (row > term_row_ && row <= (region_set_ ? model_.Height() - 1 : row_offset_ + screen_rows_)) {
            candidate.clear();
            if (!newline_returns_) candidate.push_back(seq::kCarriageReturn);
            candidate.append(static_cast<std::size_t>(row - term_row_), seq::kLineFeed);
            AppendForward(candidate, row, 1, column);
            consider(candidate);
        }
    }
    out_ += best;
    position_known_ = true;
    wrap_pending_ = false;
    term_row_ = row;
    term_column_ = column;
}

// Every changed cell in reading order, in the rows the model changed since
// they were last compared (a key's echo looks at one row, not the screen),
// passing at once over the columns where both the model and what is shown
// repeat one cell (a row never written, the rest of a cleared one).
// A run of blanks to the end of a row is erased in one sequence, and to the
// end of the screen when every row below is blank too (a cleared screen).
void EscapeRenderer::RenderChanges() {
    const int height = model_.Height();
    const int width = model_.Width();
    const std::uint64_t compared = compared_;
    const bool all_rows = all_rows_;
    compared_ = model_.Changes();
    all_rows_ = false;
    const int last_row = LastRow();
    const int last_column = LastColumn();
    for (int row = FirstRow(); row <= last_row; ++row) {
        if (!all_rows && model_.RowChanged(row) <= compared) continue;
        const CellRow& wanted_row = model_.Row(row);
        for (int column = 1; column <= last_column;) {
            const Cell& wanted = wanted_row.At(column);
            const Cell& shown = shown_.At(row, column);
            if (!wanted.known && shown.known) {
                if (EraseUnwritten(row, column)) break;
                ++column;
                continue;
            }
            if (!wanted.known || wanted == shown || LooksSame(wanted, shown, Colour())) {
                column = NextColumn(wanted_row, shown_.Row(row), column, last_column);
                continue;
            }
            BeginDrawing();
            MoveTo(row, column);
            const int bg = AttrBackground(wanted.attr);
            if (IsBlank(wanted.byte) && width - column + 1 > kEraseWorth && RowBlankFrom(row, column, bg)) {
                bool below = row < height;
                for (int r = row + 1; r <= height && below; ++r) below = RowBlankFrom(r, 1, bg);
                SetBlankBackground(bg);
                out_ += below ? seq::kEraseScreenBelow : seq::kEraseLineRight;
                const Cell erased{' ', CellAttr(7, bg), true};
                shown_.FillFrom(row, column, width, erased);
                if (!below) break;
                for (int r = row + 1; r <= height; ++r) shown_.FillRow(r, erased);
                return;
            }
            DrawCell(row, column, wanted);
            ++column;
        }
    }
}

// The text window scrolls as a real scroll of the terminal's scrolling
// region (set the first time): a line feed on its last row. What was
// changed before the scroll is drawn first, where it belongs. Any other
// band, and the window while the terminal's rows are not the model's, is
// drawn again from the model.
void EscapeRenderer::BeforeScroll(int top, int bottom, bool terminal_colours) {
    // A repaint is owed: it draws the whole model as it will be then.
    if (repaint_ && drawn_) return;
    const int window_bottom = model_.Height() - 1;
    if (top != 1 || bottom != window_bottom || window_bottom < 2 || !RowsInPlace()) return;
    RenderChanges();
    BeginDrawing();
    if (!region_set_) {
        restore_.Note(TerminalRestore::Setting::ScrollRegion);
        out_ += seq::kCsi;
        seq::AppendNumber(out_, 1);
        out_.push_back(';');
        seq::AppendNumber(out_, window_bottom);
        out_.push_back(seq::kScrollRegionFinal);
        region_set_ = true;
        position_known_ = false;  // the region's setting homes the cursor
    }
    // The new row takes the background in force: black, as the PC's, or
    // the terminal's own after a reset. A line feed that returns by itself
    // may start anywhere on the row.
    if (terminal_colours)
        SetRendition(Rendition{});
    else
        SetBlankBackground(0);
    if (!(newline_returns_ && position_known_ && term_row_ == window_bottom)) MoveTo(window_bottom, 1);
    out_.push_back(seq::kLineFeed);
    term_column_ = 1;
    wrap_pending_ = false;
    shown_.ShiftUp(top, bottom, terminal_colours ? kNeverWritten : Cell{' ', CellAttr(7, 0), true});
}

// After the cells: the cursor where the model has it, shaped and shown, or
// hidden. The cursor is placed only once the program has placed or shown it.
void EscapeRenderer::PlaceCursor() {
    if (!model_.CursorVisible()) {
        if (cursor_shown_) {
            restore_.Note(TerminalRestore::Setting::HiddenCursor);
            out_ += seq::kHideCursor;
            cursor_shown_ = false;
        }
        return;
    }
    if (!cursor_.moved && !cursor_.shape_requested) return;
    // A light theme's dark cursor on the program's black cells would not
    // show: light grey while the program shows it (the end sends the
    // terminal's own colour again).
    if (light_cursor_ && !cursor_colour_sent_) {
        restore_.Note(TerminalRestore::Setting::CursorColour);
        out_ += seq::kCursorColourPrefix;
        out_ += seq::kRunningCursorColour;
        out_ += seq::kStringEnd;
        cursor_colour_sent_ = true;
    }
    MoveTo(std::clamp(model_.CursorRow(), FirstRow(), LastRow()), std::clamp(model_.CursorColumn(), 1, LastColumn()));
    if (cursor_.shape_requested && shape_sent_ != model_.Shape()) {
        restore_.Note(TerminalRestore::Setting::CursorShape);
        out_ += model_.Shape() == CursorShape::Underline ? profile_.underline_cursor : profile_.half_cursor;
        shape_sent_ = model_.Shape();
    }
    if (!cursor_shown_) {
        out_ += seq::kShowCursor;
        cursor_shown_ = true;
    }
}

// The model may have taken the new size as well. Where the terminal's cursor
// stands after the window's change is the terminal's affair: the next move
// is absolute.
void EscapeRenderer::Resize(ScreenSize size) {
    screen_columns_ = size.columns;
    screen_rows_ = size.rows;
    shown_ = CellRows(model_.Width(), model_.Height());
    all_rows_ = true;
    position_known_ = false;
    wrap_pending_ = false;
    repaint_ = true;
}

// In a window with fewer rows than the model: the band that ends with the
// last row holding text (what the program printed last, the line being
// typed) or with the cursor, moved up if need be to hold the cursor.
int EscapeRenderer::WantedOffset() const {
    const int height = model_.Height();
    if (screen_rows_ >= height) return 0;
    const bool cursor = model_.CursorVisible();
    int last = cursor ? model_.CursorRow() : 1;
    for (int row = height; row > last; --row)
        if (model_.RowHoldsText(row)) last = row;
    int offset = std::clamp(last - screen_rows_, 0, height - screen_rows_);
    if (cursor && model_.CursorRow() <= offset) offset = std::max(model_.CursorRow() - 1, 0);
    return offset;
}

// Nothing the terminal shows is known any more: its colours, cursor shape
// and scrolling region are set again as they are needed, and the window is
// cleared in the terminal's own colours, with the cursor hidden, for the
// model to be drawn anew: the cells the program never wrote stay so, and
// those it wrote are drawn in theirs, the black of its blanks included.
void EscapeRenderer::Repaint() {
    rendition_.reset();
    shape_sent_.reset();
    cursor_shown_ = true;
    hide_while_drawing_ = true;
    position_known_ = false;
    shown_.Fill(Cell{});
    all_rows_ = true;
    BeginDrawing();
    if (region_set_) out_ += seq::kResetScrollRegion;
    region_set_ = false;
    SetRendition(Rendition{});
    MoveTo(FirstRow(), 1);
    out_ += seq::kEraseScreenBelow;
}

void EscapeRenderer::CatchUpWithWindow() {
    const int offset = WantedOffset();
    if (offset != row_offset_) {
        row_offset_ = offset;
        repaint_ = true;
        all_rows_ = true;
    }
    // Before anything was drawn there is nothing to draw again, and the
    // shell's screen is not cleared for it.
    if (repaint_ && drawn_) Repaint();
    repaint_ = false;
}

void EscapeRenderer::Render() {
    CatchUpWithWindow();
    RenderChanges();
    PlaceCursor();
    hide_while_drawing_ = false;
    drawn_ = drawn_ || !out_.empty();
}

// The end: what is left to draw, then the bottom row the end blanked, in
// the terminal's own colours rather than the PC's black (nothing black is
// left behind there, also where the label row stood), then the cursor.
void EscapeRenderer::Finish(int row, int column) {
    if (row <= 0) return;
    CatchUpWithWindow();
    const int bottom = model_.Height();
    const bool erase_bottom = Colour() && bottom >= FirstRow() && bottom <= LastRow() && RowBlankFrom(bottom, 1, 0);
    // Taken as drawn, so that it is not drawn in black first.
    if (erase_bottom) shown_.SetRow(bottom, model_.Row(bottom));
    RenderChanges();
    if (erase_bottom) {
        BeginDrawing();
        MoveTo(bottom, 1);
        SetRendition(Rendition{});  // nothing where the end's line end reset it
        out_ += seq::kEraseLineRight;
    }
    MoveTo(std::clamp(row, FirstRow(), LastRow()), std::clamp(column, 1, LastColumn()));
}

}  // namespace quorvex
