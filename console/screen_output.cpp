#include "console/screen_output.h"

#include <algorithm>

namespace quorvex {
namespace {

constexpr int kZoneWidth = 14;
constexpr char kZoneBlanks[kZoneWidth + 1] = "              ";
constexpr int kTabWidth = 8;
constexpr int kLabelWidth = 8;

}  // namespace

ScreenOutput::ScreenOutput(Display& display, ByteSink& out, bool output_redirected)
    : display_(display),
      redirected_(out) {
    target_ = output_redirected ? static_cast<PrintTarget*>(&redirected_) : &screen_text_;
    const int bottom = WindowBottom();
    row_ = std::clamp(display.StartRow(), 1, std::max(bottom, 1));
    column_ = std::clamp(display.StartColumn(), 1, display.Width());
    // Started on the bottom row: printing goes to the window's last row, which
    // the first screen operation makes free by scrolling the window once.
    scroll_owed_ = display.StartRow() > bottom;
    display_.SetResizeHandler([this](ScreenSize size) { FollowWindow(size); });
}

ScreenOutput::~ScreenOutput() { display_.SetResizeHandler({}); }

bool ScreenOutput::RowHoldsText(int row) const {
    for (int column = 1; column <= display_.Width(); ++column) {
        const Cell& cell = display_.At(row, column);
        if (cell.known && cell.byte != ' ' && cell.byte != 0) return true;
    }
    return false;
}

// Terminals keep the rows of a window that shrinks from the bottom of its
// text up, and so does the model: the rows below the last text go first,
// then those at the top. A window that grows keeps every row where it was.
// The line being typed is taken out first and laid out again afterwards, so
// that it follows the new width and shows whole.
void ScreenOutput::FollowWindow(ScreenSize size) {
    if (follower_ != nullptr) follower_->LiftForResize();
    const int bottom = WindowBottom();
    const int new_bottom = size.rows - 1;
    int last = row_;
    for (int row = bottom; row > row_; --row) {
        if (RowHoldsText(row)) {
            last = row;
            break;
        }
    }
    const int first = std::clamp(last - new_bottom + 1, 1, std::max(row_, 1));
    display_.Resize(size, first);
    // Started on the bottom row and nothing drawn yet: the cursor is still on
    // the bottom row, and the first screen operation still scrolls.
    row_ = scroll_owed_ ? new_bottom : std::clamp(row_ - (first - 1), 1, new_bottom);
    column_ = std::min(column_, size.columns + 1);
    if (label_row_shown_) DrawBottomRow();
    if (follower_ != nullptr) follower_->LayOutAgain();
}

std::uint8_t ScreenOutput::Attr() const { return CellAttr(foreground_, background_); }

void ScreenOutput::SetPosition(int row, int column) {
    row_ = row;
    column_ = column;
}

void ScreenOutput::BeginScreenOperation() {
    if (!screen_used_) {
        screen_used_ = true;
        display_.HideCursor();
    }
    if (scroll_owed_) {
        scroll_owed_ = false;
        ScrollWindow();
    }
}

void ScreenOutput::ScreenText::Write(std::string_view bytes) {
    screen_.BeginScreenOperation();
    for (char byte : bytes) screen_.WriteByte(static_cast<std::uint8_t>(byte));
}

// Placing a text: a text that does not fit in the rest of the line starts on
// a new one, unless it already stands at column 1. A redirected output is
// placed as wide as the screen.
void ScreenOutput::Place(std::string_view text) {
    const int column = target_->Column();
    if (static_cast<int>(text.size()) > Width() - column + 1 && column != 1) target_->LineEnd();
    target_->Write(text);
}

// Moves on to the next print zone when the blanks and one more whole zone fit
// in the rest of the line; ends the line otherwise.
void ScreenOutput::Zone() {
    const int column = target_->Column();
    const int blanks = kZoneWidth - (column - 1) % kZoneWidth;
    if (blanks + kZoneWidth > Width() - column + 1) {
        target_->LineEnd();
        return;
    }
    target_->Write(std::string_view(kZoneBlanks, static_cast<std::size_t>(blanks)));
}

void ScreenOutput::PrintText(std::string_view text) { Place(text); }

void ScreenOutput::PrintZoned(std::string_view text) {
    Place(text);
    Zone();
}

void ScreenOutput::PrintLine(std::string_view text) {
    Place(text);
    LineEnd();
}

void ScreenOutput::ClearScreen() {
    BeginScreenOperation();
    display_.ClearRows(1, WindowBottom(), Attr());
    DrawBottomRow();
    row_ = 1;
    column_ = 1;
}

void ScreenOutput::WriteBytes(std::string_view bytes) { target_->Write(bytes); }

void ScreenOutput::LineEnd() { target_->LineEnd(); }

void ScreenOutput::FinalLineEnd() {
    if (target_ != &screen_text_) return target_->LineEnd();
    BeginScreenOperation();
    column_ = 1;
    if (row_ < WindowBottom())
        ++row_;
    else
        display_.ScrollUpInTerminalColours(1, WindowBottom());
}

void ScreenOutput::Beep() { target_->Beep(); }

void ScreenOutput::ScreenLineEnd() {
    BeginScreenOperation();
    column_ = 1;
    if (row_ < WindowBottom())
        ++row_;
    else
        ScrollWindow();
}

void ScreenOutput::ScreenPutByte(std::uint8_t byte) {
    BeginScreenOperation();
    PutPrintable(byte);
}

void ScreenOutput::ScrollWindow() { display_.ScrollUp(1, WindowBottom(), Attr()); }

void ScreenOutput::PutPrintable(std::uint8_t byte) {
    if (column_ > Width()) ScreenLineEnd();
    display_.Put(row_, column_, byte, Attr());
    ++column_;
}

void ScreenOutput::WriteByte(std::uint8_t byte) {
    const int width = Width();
    const int bottom = WindowBottom();
    switch (byte) {
        case 7:
            display_.Beep();
            break;
        case 9:
            do {
                PutPrintable(' ');
            } while (column_ <= width && (column_ - 1) % kTabWidth != 0);
            break;
        case 10:
        case 13:
            ScreenLineEnd();
            break;
        case 11:
            row_ = 1;
            column_ = 1;
            break;
        case 12:
            ClearScreen();
            break;
        case 28:
            if (column_ < width)
                ++column_;
            else if (row_ < bottom) {
                ++row_;
                column_ = 1;
            }
            break;
        case 29:
            if (column_ > 1)
                column_ = std::min(column_ - 1, width);
            else if (row_ > 1) {
                --row_;
                column_ = width;
            }
            break;
        case 30:
            if (row_ > 1) --row_;
            break;
        case 31:
            if (row_ < bottom) ++row_;
            break;
        default:
            PutPrintable(byte);
            break;
    }
}

void ScreenOutput::SetLabelRowShown(bool shown) {
    label_row_shown_ = shown;
    BeginScreenOperation();
    DrawBottomRow();
}

// The bottom row: blanks, or the function-key label row: one field of eight
// columns per key from F1, each holding the key's number.
void ScreenOutput::DrawBottomRow() {
    const int bottom = display_.Height();
    display_.ClearRows(bottom, bottom, label_row_shown_ ? kDefaultAttr : Attr());
    if (!label_row_shown_) return;
    const int fields = std::min(Width() / kLabelWidth, 10);
    for (int key = 1; key <= fields; ++key) {
        const int column = (key - 1) * kLabelWidth + 1;
        if (key >= 10) {
            display_.Put(bottom, column, static_cast<std::uint8_t>('0' + key / 10), kDefaultAttr);
            display_.Put(bottom, column + 1, static_cast<std::uint8_t>('0' + key % 10), kDefaultAttr);
        } else {
            display_.Put(bottom, column, static_cast<std::uint8_t>('0' + key), kDefaultAttr);
        }
    }
}

void ScreenOutput::ShowCursor(CursorShape shape) {
    display_.MoveCursor(row_, std::min(column_, Width()));
    display_.ShowCursor(shape);
}

void ScreenOutput::Finish() {
    display_.CatchUp();
    foreground_ = 7;
    background_ = 0;
    if (screen_used_) {
        label_row_shown_ = false;
        display_.ClearRows(display_.Height(), display_.Height(), kDefaultAttr);
        display_.Restore(row_, std::min(column_, Width()));
    } else {
        display_.Restore(0, 0);
    }
    redirected_.Flush();
}

}  // namespace quorvex
