#include "platform/terminal_display.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "platform/code_page_437.h"
#include "platform/signal_cleanup.h"
#include "platform/terminal_sequences.h"
#include "platform/write_all.h"

namespace quorvex {
namespace {

// A run of blanks to the end of a row is erased rather than written when it
// is longer than the erase sequence itself.
constexpr int kEraseWorth = static_cast<int>(seq::kEraseLineRight.size());
// Re-sending cells to move right is tried only over short distances.
constexpr std::size_t kResendLimit = 12;

// Without a UTF-8 locale the glyphs go out as the locale's own bytes, as the
// console's character set shows them. The bytes a terminal would take as
// control characters (below 32, 127, and the C1 controls 128 to 159) are
// never sent: they show as '?', which says "a character this terminal cannot
// draw" without acting on anything; byte 0, an empty cell, shows as a blank.
constexpr std::array<char, 256> MakeStandIns() {
    std::array<char, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const bool control = b < 32 || b == 127 || (b >= 128 && b < 160);
        table[static_cast<std::size_t>(b)] = control ? '?' : static_cast<char>(b);
    }
    table[0] = ' ';
    return table;
}
constexpr std::array<char, 256> kStandIns = MakeStandIns();

// The PC orders its colours blue, green, red (bit 0 blue, bit 2 red); ANSI
// orders them red, green, blue.
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string& s, int n) {
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0 && count < 11);
    while (count > 0) s.push_back(digits[--count]);
}

void AppendParameter(std::string& s, int n) {
    if (!s.empty()) s.push_back(';');
    AppendNumber(s, n);
}

}  // namespace

TerminalDisplay::TerminalDisplay(int fd, const TerminalSettings& settings, TerminalLink* link)
    : CellDisplay(settings.width, settings.height, settings.start_row, settings.start_column),
      fd_(fd),
      settings_(settings),
      link_(link),
      screen_columns_(settings.width),
      screen_rows_(settings.height),
      shown_(cells_.size()),
      position_known_(settings.start_known || settings.kind == TerminalKind::Plain),
      term_row_(settings.start_row),
      term_column_(settings.start_column) {
    if (Plain()) settings_.colour = false;
}

Cell& TerminalDisplay::Shown(int row, int column) {
    return shown_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(width_) +
                  static_cast<std::size_t>(column - 1)];
}

std::string_view TerminalDisplay::Glyph(std::uint8_t byte) const {
    if (settings_.utf8) return Cp437Glyph(byte);
    return std::string_view(&kStandIns[byte], 1);
}

TerminalDisplay::Rendition TerminalDisplay::RenditionOf(std::uint8_t attr) {
    return Rendition{AttrForeground(attr), AttrBackground(attr), AttrBlink(attr)};
}

// Whether the terminal already shows what a cell wants. A blank shows only
// its background, so its foreground and blink do not count; without colours
// only the glyph counts.
bool TerminalDisplay::LooksSame(const Cell& wanted, const Cell& shown) const {
    if (!shown.known) return false;
    const bool blank = IsBlank(wanted.byte);
    if (blank != IsBlank(shown.byte)) return false;
    if (!blank && wanted.byte != shown.byte) return false;
    if (!settings_.colour) return true;
    if (blank) return AttrBackground(wanted.attr) == AttrBackground(shown.attr);
    return wanted.attr == shown.attr;
}

// Whether a shown cell can be written again, unchanged, in the current
// rendition (to move the cursor right over it).
bool TerminalDisplay::Drawable(const Cell& shown) const {
    if (!shown.known) return false;
    if (!settings_.colour) return true;
    if (!rendition_known_) return false;
    if (IsBlank(shown.byte)) return AttrBackground(shown.attr) == rendition_.bg;
    return RenditionOf(shown.attr) == rendition_;
}

void TerminalDisplay::NoteRestore(bool& flag) {
    if (flag) return;
    flag = true;
    restore_.clear();
    restore_.push_back(seq::kCancel);
    if (set_rendition_) restore_ += seq::kResetAttributes;
    if (set_region_) {
        restore_ += seq::kSaveCursor;
        restore_ += seq::kResetScrollRegion;
        restore_ += seq::kRestoreCursor;
    }
    if (hid_cursor_) restore_ += seq::kShowCursor;
    if (set_shape_)
        restore_ += settings_.kind == TerminalKind::LinuxConsole ? seq::kLinuxDefaultCursor : seq::kDefaultCursor;
    SetTerminalRestoreBytes(restore_.data(), restore_.size());
}

// Cells are drawn with the cursor hidden when the program has hidden it
// since the last flush, even if it is to be shown again at the end.
void TerminalDisplay::BeginDrawing() {
    if (Plain() || !cursor_shown_) return;
    if (cursor_visible_ && !hidden_since_flush_) return;
    out_ += seq::kHideCursor;
    cursor_shown_ = false;
    NoteRestore(hid_cursor_);
}

// Colours as ANSI colours: foreground 0-7 as 30-37, 8-15 as the bright
// 90-97 (on the Linux console, which lacks those, as bold 30-37), each PC
// colour as the ANSI colour of the same name; blink as 5. Backgrounds are
// 40-47, black included: the PC screen is black, and light colours such as
// yellow stay legible on a terminal whose own background is light. Only the
// end of the program gives the terminal its default colours back.
void TerminalDisplay::SetRendition(const Rendition& wanted) {
    if (!settings_.colour) return;
    if (rendition_known_ && rendition_ == wanted) return;
    NoteRestore(set_rendition_);
    const bool linux_console = settings_.kind == TerminalKind::LinuxConsole;
    auto foreground = [&](std::string& params, int fg) {
        if (linux_console) {
            AppendParameter(params, seq::kSgrForeground + kAnsiColour[static_cast<std::size_t>(fg % 8)]);
        } else {
            AppendParameter(params, (fg < 8 ? seq::kSgrForeground : seq::kSgrBrightForeground) +
                                        kAnsiColour[static_cast<std::size_t>(fg % 8)]);
        }
    };
    auto background = [](std::string& params, int bg) {
        AppendParameter(params, seq::kSgrBackground + kAnsiColour[static_cast<std::size_t>(bg)]);
    };

    // From a reset: every parameter that differs from the terminal's default.
    std::string full;
    AppendParameter(full, seq::kSgrReset);
    if (wanted.fg >= 0) {
        if (linux_console && wanted.fg >= 8) AppendParameter(full, seq::kSgrBold);
        foreground(full, wanted.fg);
    }
    if (wanted.blink) AppendParameter(full, seq::kSgrBlink);
    background(full, wanted.bg);

    // From the current rendition: only what changes. Only a reset brings
    // back the default foreground.
    std::string delta;
    bool delta_usable = rendition_known_ && (wanted.fg >= 0 || rendition_.fg < 0);
    if (delta_usable) {
        if (wanted.fg != rendition_.fg) {
            if (linux_console) {
                const bool was_bold = rendition_.fg >= 8;
                const bool bold = wanted.fg >= 8;
                if (bold != was_bold) AppendParameter(delta, bold ? seq::kSgrBold : seq::kSgrNormalIntensity);
            }
            foreground(delta, wanted.fg);
        }
        if (wanted.blink != rendition_.blink)
            AppendParameter(delta, wanted.blink ? seq::kSgrBlink : seq::kSgrBlinkOff);
        if (wanted.bg != rendition_.bg) background(delta, wanted.bg);
    }
    const std::string& chosen = delta_usable && delta.size() < full.size() ? delta : full;
    out_ += seq::kCsi;
    out_ += chosen;
    out_.push_back(seq::kSgrFinal);
    rendition_ = wanted;
    rendition_known_ = true;
}

// A blank shows only its background: keep the foreground and blink the
// terminal has, change only the background when it differs.
void TerminalDisplay::SetBlankBackground(int bg) {
    if (!settings_.colour) return;
    if (rendition_known_ && rendition_.bg == bg) return;
    Rendition wanted = rendition_known_ ? rendition_ : Rendition{};
    wanted.bg = bg;
    SetRendition(wanted);
}

void TerminalDisplay::DrawCell(int row, int column, const Cell& wanted) {
    if (IsBlank(wanted.byte))
        SetBlankBackground(AttrBackground(wanted.attr));
    else
        SetRendition(RenditionOf(wanted.attr));
    out_ += Glyph(wanted.byte);
    Shown(row, column) = wanted;
    ++term_column_;
    // After the last column the terminal waits to wrap; the next glyph
    // would land on the next row (or scroll the screen from the bottom row).
    // The ANSI renderers always move explicitly from there.
    if (term_column_ > screen_columns_ && !Plain()) position_known_ = false;
}

bool TerminalDisplay::RowBlankFrom(int row, int column, int bg) const {
    for (int c = column; c <= width_; ++c) {
        const Cell& cell = At(row, c);
        if (!cell.known || !IsBlank(cell.byte) || AttrBackground(cell.attr) != bg) return false;
    }
    return true;
}

void TerminalDisplay::AppendCursorPosition(std::string& moves, int row, int column) const {
    row -= row_offset_;
    moves += seq::kCsi;
    if (row != 1 || column != 1) AppendNumber(moves, row);
    if (column != 1) {
        moves.push_back(';');
        AppendNumber(moves, column);
    }
    moves.push_back(seq::kCursorPositionFinal);
}

// Moving right by writing again what the terminal already shows there.
bool TerminalDisplay::AppendResent(std::string& moves, int row, int from, int to) const {
    for (int c = from; c < to; ++c) {
        const Cell& shown = shown_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(width_) +
                                   static_cast<std::size_t>(c - 1)];
        if (!Drawable(shown)) return false;
        moves += Glyph(shown.byte);
        if (moves.size() > kResendLimit) return false;
    }
    return true;
}

// The shorter of a cursor-forward sequence and re-sent cells.
void TerminalDisplay::AppendForward(std::string& moves, int row, int from, int to) const {
    if (to <= from) return;
    std::string step;
    step += seq::kCsi;
    if (to - from > 1) AppendNumber(step, to - from);
    step.push_back(seq::kCursorForwardFinal);
    std::string resent;
    if (AppendResent(resent, row, from, to) && resent.size() < step.size()) step = resent;
    moves += step;
}

// Puts the terminal's cursor at (row, column) with the fewest bytes: an
// absolute position, or from where it stands by re-sent cells, cursor
// forward or backward, backspaces, or carriage return and line feeds (only
// where a line feed cannot scroll: above the window's last row once the
// scrolling region is set, above the screen's last row before).
bool TerminalDisplay::MoveTo(int row, int column) {
    if (Plain()) return PlainMoveTo(row, column);
    if (position_known_ && term_row_ == row && term_column_ == column) return true;
    std::string best;
    AppendCursorPosition(best, row, column);
    if (position_known_) {
        auto consider = [&best](const std::string& candidate) {
            if (candidate.size() < best.size()) best = candidate;
        };
        std::string candidate;
        if (row == term_row_ && column > term_column_) {
            AppendForward(candidate, row, term_column_, column);
            consider(candidate);
        } else if (row == term_row_) {
            const int back = term_column_ - column;
            consider(std::string(static_cast<std::size_t>(back), seq::kBackspace));
            candidate = seq::kCsi;
            if (back > 1) AppendNumber(candidate, back);
            candidate.push_back(seq::kCursorBackwardFinal);
            consider(candidate);
            candidate.assign(1, seq::kCarriageReturn);
            AppendForward(candidate, row, 1, column);
            consider(candidate);
        } else if (row > term_row_ && row <= (region_set_ ? height_ - 1 : row_offset_ + screen_rows_)) {
            candidate.assign(1, seq::kCarriageReturn);
            candidate.append(static_cast<std::size_t>(row - term_row_), seq::kLineFeed);
            AppendForward(candidate, row, 1, column);
            consider(candidate);
        }
    }
    out_ += best;
    position_known_ = true;
    term_row_ = row;
    term_column_ = column;
    return true;
}

// The plain renderer writes again the cells it passes over; a cell it never
// wrote is passed with a blank, which it then shows.
void TerminalDisplay::AppendPlainResent(int row, int from, int to) {
    for (int c = from; c < to; ++c) {
        Cell& shown = Shown(row, c);
        if (!shown.known) shown = Cell{' ', kDefaultAttr, true};
        out_ += Glyph(shown.byte);
    }
}

// The teletype moves right by writing, left by backspaces or a carriage
// return, and down by line feeds; it never goes up, so a cell above it
// cannot be reached and is not sent.
bool TerminalDisplay::PlainMoveTo(int row, int column) {
    if (row == term_row_ && column == term_column_) return true;
    if (row < term_row_) return false;
    if (row == term_row_ && column > term_column_) {
        AppendPlainResent(row, term_column_, column);
    } else if (row == term_row_) {
        // From the last column's waiting wrap a backspace is unreliable.
        const int back = term_column_ - column;
        if (term_column_ <= width_ && back <= column) {
            out_.append(static_cast<std::size_t>(back), seq::kBackspace);
        } else {
            out_.push_back(seq::kCarriageReturn);
            AppendPlainResent(row, 1, column);
        }
    } else {
        out_.push_back(seq::kCarriageReturn);
        out_.append(static_cast<std::size_t>(row - term_row_), seq::kLineFeed);
        AppendPlainResent(row, 1, column);
    }
    term_row_ = row;
    term_column_ = column;
    return true;
}

// Every changed cell in reading order. A run of blanks to the end of a row
// is erased in one sequence, and to the end of the screen when every row
// below is blank too (a cleared screen).
void TerminalDisplay::RenderChanges() {
    if (Plain()) {
        RenderPlainChanges();
        return;
    }
    for (int row = FirstRow(); row <= LastRow(); ++row) {
        for (int column = 1; column <= LastColumn(); ++column) {
            const Cell& wanted = At(row, column);
            if (!wanted.known || LooksSame(wanted, Shown(row, column))) continue;
            BeginDrawing();
            MoveTo(row, column);
            const int bg = AttrBackground(wanted.attr);
            if (IsBlank(wanted.byte) && width_ - column + 1 > kEraseWorth && RowBlankFrom(row, column, bg)) {
                bool below = row < height_;
                for (int r = row + 1; r <= height_ && below; ++r) below = RowBlankFrom(r, 1, bg);
                SetBlankBackground(bg);
                out_ += below ? seq::kEraseScreenBelow : seq::kEraseLineRight;
                const Cell erased{' ', CellAttr(7, bg), true};
                for (int c = column; c <= width_; ++c) Shown(row, c) = erased;
                if (!below) break;
                for (int r = row + 1; r <= height_; ++r)
                    for (int c = 1; c <= width_; ++c) Shown(r, c) = erased;
                return;
            }
            DrawCell(row, column, wanted);
        }
    }
}

// The teletype draws the text window only: the bottom row lies below the
// line it types on, and it could not come back up from there.
void TerminalDisplay::RenderPlainChanges() {
    for (int row = std::max(term_row_, 1); row < height_; ++row) {
        for (int column = 1; column <= width_; ++column) {
            const Cell& wanted = At(row, column);
            if (!wanted.known || LooksSame(wanted, Shown(row, column))) continue;
            if (!PlainMoveTo(row, column)) continue;
            DrawCell(row, column, wanted);
        }
    }
}

void TerminalDisplay::ShiftShownRows(int top, int bottom) {
    auto row_begin = [&](int row) { return shown_.begin() + static_cast<std::ptrdiff_t>(row - 1) * width_; };
    std::move(row_begin(top + 1), row_begin(bottom + 1), row_begin(top));
    const int bg = rendition_known_ ? std::max(rendition_.bg, 0) : 0;
    std::fill(row_begin(bottom), row_begin(bottom + 1), Cell{' ', CellAttr(7, bg), true});
}

// The text window scrolls as a real scroll of the terminal's scrolling
// region (set the first time): a line feed on its last row. What was
// changed before the scroll is drawn first, where it belongs.
void TerminalDisplay::ScrollUp(int top, int bottom, std::uint8_t attr) {
    const bool window = top == 1 && bottom == height_ - 1;
    if (Plain() && window) {
        // The teletype's line moves up with the text: the new last row of
        // the window is the fresh line below it.
        RenderPlainChanges();
        ShiftShownRows(top, bottom);
        --term_row_;
    } else if (window && height_ - 1 >= 2 && RowsInPlace()) {
        RenderChanges();
        BeginDrawing();
        if (!region_set_) {
            NoteRestore(set_region_);
            out_ += seq::kCsi;
            AppendNumber(out_, 1);
            out_.push_back(';');
            AppendNumber(out_, height_ - 1);
            out_.push_back(seq::kScrollRegionFinal);
            region_set_ = true;
            position_known_ = false;  // the region's setting homes the cursor
        }
        // The new row takes the background in force: black, as the PC's.
        SetBlankBackground(0);
        MoveTo(height_ - 1, 1);
        out_.push_back(seq::kLineFeed);
        ShiftShownRows(top, bottom);
    }
    // Any other band, and the window while the terminal's rows are not the
    // model's, is redrawn from the model.
    CellDisplay::ScrollUp(top, bottom, attr);
}

// The teletype cannot clear: a clear of the whole window starts a new page,
// on the next line, which becomes row 1.
void TerminalDisplay::ClearRows(int top, int bottom, std::uint8_t attr) {
    if (Plain() && top <= 1 && bottom >= height_ - 1) {
        RenderPlainChanges();
        bool line_used = term_column_ > 1;
        if (term_row_ >= 1 && term_row_ < height_)
            for (int c = 1; c <= width_ && !line_used; ++c) {
                const Cell& shown = Shown(term_row_, c);
                line_used = shown.known && !IsBlank(shown.byte);
            }
        if (line_used) {
            out_.push_back(seq::kCarriageReturn);
            out_.push_back(seq::kLineFeed);
        }
        std::fill(shown_.begin(), shown_.end(), Cell{' ', kDefaultAttr, true});
        term_row_ = 1;
        term_column_ = 1;
    }
    CellDisplay::ClearRows(top, bottom, attr);
}

void TerminalDisplay::MoveCursor(int row, int column) {
    CellDisplay::MoveCursor(row, column);
    cursor_moved_ = true;
}

void TerminalDisplay::ShowCursor(CursorShape shape) {
    CellDisplay::ShowCursor(shape);
    shape_requested_ = true;
}

void TerminalDisplay::HideCursor() {
    CellDisplay::HideCursor();
    hidden_since_flush_ = true;
}

void TerminalDisplay::Beep() {
    CellDisplay::Beep();
    out_.push_back(seq::kBell);
}

// After the cells: the cursor where the model has it, shaped and shown, or
// hidden. The cursor is placed only once the program has placed or shown it.
void TerminalDisplay::PlaceCursor() {
    if (Plain()) {
        const int row = std::clamp(cursor_row_, 1, height_);
        const int column = std::clamp(cursor_column_, 1, width_);
        if (cursor_visible_ && (cursor_moved_ || shape_requested_) && row < height_) PlainMoveTo(row, column);
        return;
    }
    if (!cursor_visible_) {
        if (cursor_shown_) {
            out_ += seq::kHideCursor;
            cursor_shown_ = false;
            NoteRestore(hid_cursor_);
        }
        return;
    }
    if (!cursor_moved_ && !shape_requested_) return;
    MoveTo(std::clamp(cursor_row_, FirstRow(), LastRow()), std::clamp(cursor_column_, 1, LastColumn()));
    if (shape_requested_ && (!shape_known_ || shape_sent_ != shape_)) {
        NoteRestore(set_shape_);
        const bool underline = shape_ == CursorShape::Underline;
        if (settings_.kind == TerminalKind::LinuxConsole)
            out_ += underline ? seq::kLinuxUnderlineCursor : seq::kLinuxHalfCursor;
        else
            out_ += underline ? seq::kUnderlineCursor : seq::kBlockCursor;
        shape_sent_ = shape_;
        shape_known_ = true;
    }
    if (!cursor_shown_) {
        out_ += seq::kShowCursor;
        cursor_shown_ = true;
    }
}

int TerminalDisplay::LastRow() const { return std::min(height_, row_offset_ + screen_rows_); }
int TerminalDisplay::LastColumn() const { return std::min(width_, screen_columns_); }

void TerminalDisplay::Redraw() { repaint_ = true; }

void TerminalDisplay::Resize(ScreenSize size) {
    screen_columns_ = size.columns;
    screen_rows_ = size.rows;
    repaint_ = true;
}

// A continue takes the terminal back when the program is in the foreground
// again; in the background it is left to the shell.
void TerminalDisplay::CatchUp() {
    if (link_ == nullptr) return;
    const unsigned events = TakeTerminalEvents();
    if ((events & kTerminalContinued) != 0 && link_->TakeBack()) Redraw();
    if ((events & kTerminalResized) != 0) Resize(link_->Size());
}

// In a window with fewer rows than the model: the band that ends with the
// last row holding text (what the program printed last, the line being
// typed) or with the cursor, moved up if need be to hold the cursor.
int TerminalDisplay::WantedOffset() const {
    if (screen_rows_ >= height_) return 0;
    int last = cursor_visible_ ? cursor_row_ : 1;
    for (int row = height_; row > last; --row) {
        bool text = false;
        for (int column = 1; column <= width_ && !text; ++column) {
            const Cell& cell = At(row, column);
            text = cell.known && !IsBlank(cell.byte);
        }
        if (text) last = row;
    }
    int offset = std::clamp(last - screen_rows_, 0, height_ - screen_rows_);
    if (cursor_visible_ && cursor_row_ <= offset) offset = std::max(cursor_row_ - 1, 0);
    return offset;
}

// Nothing the terminal shows is known any more: its colours, cursor shape
// and scrolling region are set again as they are needed, and the window is
// cleared in black, with the cursor hidden, for the model to be drawn anew.
void TerminalDisplay::Repaint() {
    repaint_ = false;
    rendition_known_ = false;
    shape_known_ = false;
    cursor_shown_ = true;
    hidden_since_flush_ = true;
    position_known_ = false;
    std::fill(shown_.begin(), shown_.end(), Cell{});
    BeginDrawing();
    if (set_region_) out_ += seq::kResetScrollRegion;
    region_set_ = false;
    SetBlankBackground(0);
    MoveTo(FirstRow(), 1);
    out_ += seq::kEraseScreenBelow;
    const Cell erased{' ', kDefaultAttr, true};
    for (int row = FirstRow(); row <= LastRow(); ++row)
        for (int column = 1; column <= LastColumn(); ++column) Shown(row, column) = erased;
}

void TerminalDisplay::Flush() {
    if (!Plain()) {
        CatchUp();
        const int offset = WantedOffset();
        if (offset != row_offset_) {
            row_offset_ = offset;
            repaint_ = true;
        }
        // Before anything was drawn there is nothing to draw again, and the
        // shell's screen is not cleared for it.
        if (repaint_ && write_calls_ > 0) Repaint();
        repaint_ = false;
    }
    RenderChanges();
    PlaceCursor();
    hidden_since_flush_ = false;
    WriteOut();
}

// The end: what is left drawn, the cursor at (row, column), then the one
// restore that the signal handlers use too (rendition, scrolling region,
// cursor shown with its default shape, terminal modes).
void TerminalDisplay::Restore(int row, int column) {
    CellDisplay::MoveCursor(row, column);
    CellDisplay::ShowCursor(CursorShape::Underline);
    restored_ = true;
    if (row > 0) {
        RenderChanges();
        if (Plain())
            MoveTo(std::clamp(row, 1, height_ - 1), std::clamp(column, 1, width_));
        else
            MoveTo(std::clamp(row, FirstRow(), LastRow()), std::clamp(column, 1, LastColumn()));
    }
    WriteOut();
    RestoreTerminal();
}

// One write(2) for everything gathered; a partial write is continued.
// A terminal that is gone takes nothing more; there is nothing to be done.
void TerminalDisplay::WriteOut() {
    if (out_.empty()) return;
    ++write_calls_;
    bytes_sent_ += WriteAll(fd_, out_.data(), out_.size());
    out_.clear();
}

}  // namespace quorvex
