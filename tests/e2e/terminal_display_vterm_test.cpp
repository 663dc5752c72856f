// The terminal display's bytes as a terminal shows them: the display writes
// into a pipe, the bytes go to the terminal emulator, and the emulator's
// screen must match the cell model after every flush (cells never written
// keep what the screen showed before, the bottom row included).
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/screen_output.h"
#include "e2e/pty_harness.h"
#include "platform/process/byte_sink.h"
#include "dos/code_page_437.h"
#include "platform/screen/terminal_display.h"
#include "shared/pipe_capture.h"

namespace quorvex::test {
namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;

// The emulator with an earlier program's text on every row, the display
// drawing on it, and the expected screen: the model where it is known, the
// earlier text (moved by the window's scrolls) where it is not.
class EmulatedTerminal {
public:
    EmulatedTerminal(TerminalKind kind, bool colour, int start_row, int start_column)
        : kind_(kind), colour_(colour), term_(kRows, kColumns), earlier_(kRows + 1) {
        for (int row = 1; row <= kRows; ++row) {
            std::string text;
            for (int column = 1; column <= kColumns; ++column) {
                const char c = static_cast<char>('a' + (row * 7 + column) % 26);
                text.push_back(c);
                earlier_[row].push_back(std::string(1, c));
            }
            term_.Feed("\x1b[" + std::to_string(row) + "H" + text);
        }
        term_.Feed("\x1b[" + std::to_string(start_row) + ";" + std::to_string(start_column) + "H");
        TerminalSettings settings;
        settings.width = kColumns;
        settings.height = kRows;
        settings.start_row = start_row;
        settings.start_column = start_column;
        settings.kind = kind;
        settings.colour = colour;
        display_ = std::make_unique<TerminalDisplay>(pipe_.WriteEnd(), settings);
    }

    TerminalDisplay& Display() { return *display_; }
    PtySession& Screen() { return term_; }

    // The window scrolls: the earlier text moves up with it. A row brought
    // in in the terminal's own colours shows the terminal's blanks.
    void WindowScrolled(bool terminal_colours = false) {
        for (int row = 1; row < kRows - 1; ++row) earlier_[row] = earlier_[row + 1];
        if (terminal_colours) earlier_[kRows - 1].assign(kColumns, " ");
    }

    void Flush() {
        display_->Flush();
        Pass();
    }
    void Pass() { term_.Feed(pipe_.Take()); }

    // Compares every cell; returns the first difference, empty when none.
    std::string Mismatch() const {
        for (int row = 1; row <= kRows; ++row) {
            for (int column = 1; column <= kColumns; ++column) {
                const Cell& cell = display_->At(row, column);
                const ScreenCell shown = term_.CellAt(row, column);
                const std::string where = "(" + std::to_string(row) + "," + std::to_string(column) + ") ";
                if (!cell.known) {
                    if (shown.text != earlier_[row][column - 1] || shown.fg != -1 || shown.bg != -1)
                        return where + "earlier text lost: shows " + shown.text;
                    continue;
                }
                const bool blank = cell.byte == ' ' || cell.byte == 0;
                const std::string glyph = blank ? " " : std::string(Cp437Glyph(cell.byte));
                if (shown.text != glyph) return where + "shows " + shown.text + " for byte " + std::to_string(cell.byte);
                if (!colour_) {
                    if (shown.fg != -1 || shown.bg != -1 || shown.blink) return where + "has a colour";
                    continue;
                }
                const int bg = AttrBackground(cell.attr);
                if (shown.bg != bg) return where + "background " + std::to_string(shown.bg);
                if (blank) continue;
                const int fg = kind_ == TerminalKind::LinuxConsole ? (shown.fg & 7) | (shown.bold ? 8 : 0) : shown.fg;
                if (fg != AttrForeground(cell.attr)) return where + "foreground " + std::to_string(fg);
                if (shown.blink != AttrBlink(cell.attr)) return where + "blink";
            }
        }
        return "";
    }

private:
    TerminalKind kind_;
    bool colour_;
    PtySession term_;
    PipeCapture pipe_;
    std::unique_ptr<TerminalDisplay> display_;
    std::vector<std::vector<std::string>> earlier_;
};

struct RandomRun {
    TerminalKind kind;
    bool colour;
    unsigned seed;
};

// Random cells, runs of text that wrap at the last column (the bottom row's
// included), window scrolls (some in the terminal's own colours), clears, the cursor and the bell, flushed at
// random moments; the emulator must agree with the model every time.
TEST(TerminalDisplayOnEmulator, ScreenMatchesTheModelAfterEveryFlush) {
    const std::vector<RandomRun> runs = {
        {TerminalKind::XtermLike, true, 1},         {TerminalKind::XtermLike, true, 2}, {TerminalKind::XtermLike, true, 3},
        {TerminalKind::LinuxConsole, true, 4}, {TerminalKind::XtermLike, false, 5},
    };
    const std::uint8_t attrs[] = {0x07, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x8F, 0x01, 0x1E, 0x70};
    for (const RandomRun& run : runs) {
        SCOPED_TRACE("seed " + std::to_string(run.seed));
        std::mt19937 random(run.seed);
        auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        EmulatedTerminal t(run.kind, run.colour, pick(1, kRows), pick(1, kColumns));
        TerminalDisplay& d = t.Display();
        d.HideCursor();
        bool cursor_placed = false;
        for (int step = 0; step < 400; ++step) {
            const std::uint8_t attr = attrs[pick(0, static_cast<int>(sizeof attrs) - 1)];
            switch (pick(0, 9)) {
                case 0:
                case 1:
                case 2:
                    d.Put(pick(1, kRows), pick(1, kColumns), static_cast<std::uint8_t>(pick(0, 255)), attr);
                    break;
                case 3:
                case 4: {
                    // A run of text ending at, or running over, a row's end.
                    int row = pick(1, kRows);
                    int column = pick(0, 1) ? kColumns - pick(0, 3) : pick(1, kColumns);
                    for (int n = pick(1, 12); n > 0 && row <= kRows; --n) {
                        d.Put(row, column, static_cast<std::uint8_t>(pick(32, 255)), attr);
                        if (++column > kColumns) {
                            column = 1;
                            ++row;
                        }
                    }
                    break;
                }
                case 5:
                    if (pick(0, 4) == 0) {
                        d.ScrollUpInTerminalColours(1, kRows - 1);
                        t.WindowScrolled(true);
                    } else {
                        d.ScrollUp(1, kRows - 1, attr);
                        t.WindowScrolled();
                    }
                    break;
                case 6: {
                    const int top = pick(1, kRows);
                    d.ClearRows(top, pick(top, kRows), pick(0, 3) ? 0x07 : attr);
                    break;
                }
                case 7:
                    if (pick(0, 1)) {
                        d.MoveCursor(pick(1, kRows), pick(1, kColumns));
                        d.ShowCursor(pick(0, 1) ? CursorShape::Underline : CursorShape::HalfBlock);
                        cursor_placed = true;
                    } else {
                        d.HideCursor();
                    }
                    break;
                case 8:
                    d.Beep();
                    break;
                default:
                    t.Flush();
                    ASSERT_EQ(t.Mismatch(), "") << "after step " << step;
                    if (run.kind != TerminalKind::LinuxConsole) {
                        ASSERT_EQ(t.Screen().CursorVisible(), d.Model().CursorVisible() && cursor_placed);
                        if (d.Model().CursorVisible() && cursor_placed) {
                            ASSERT_EQ(t.Screen().CursorRow(), d.Model().CursorRow());
                            ASSERT_EQ(t.Screen().CursorColumn(), d.Model().CursorColumn());
                        }
                    }
                    break;
            }
        }
        t.Flush();
        ASSERT_EQ(t.Mismatch(), "");
        EXPECT_EQ(t.Screen().Bells(), d.Model().Beeps());
    }
}

// All 256 bytes in the 16 colours and blinking: each shows its glyph (the
// escape byte as its arrow, the control bytes as their symbols) in its
// colour, and none acts on the screen.
TEST(TerminalDisplayOnEmulator, EveryByteInEveryColour) {
    EmulatedTerminal t(TerminalKind::XtermLike, true, 1, 1);
    TerminalDisplay& d = t.Display();
    for (int b = 0; b < 256; ++b) {
        const int fg = b % 16;
        const bool blink = (b / 16) % 2 == 1;
        d.Put(1 + b / 64, 1 + b % 64, static_cast<std::uint8_t>(b), CellAttr(fg + (blink ? 16 : 0), 0));
    }
    t.Flush();
    EXPECT_EQ(t.Mismatch(), "");
    EXPECT_EQ(t.Screen().CellAt(1, 28).text, "←");
    EXPECT_EQ(t.Screen().CellAt(1, 28).fg, 11);
    EXPECT_EQ(t.Screen().CellAt(1, 28).blink, true);
    EXPECT_EQ(t.Screen().Bells(), 0);
}

// Printing from the bottom row as a shell leaves it: the window scrolls,
// the text lands on the window's last row, the bottom row keeps what it
// showed, and after the end the terminal scrolls as a whole again.
TEST(TerminalDisplayOnEmulator, PrintingFromTheBottomRowScrollsOnlyTheWindow) {
    EmulatedTerminal t(TerminalKind::XtermLike, true, kRows, 1);
    StringSink out;
    ScreenOutput screen(t.Display(), out, false);
    const std::string bottom = t.Screen().RowText(kRows);
    for (int line = 1; line <= 30; ++line) {
        screen.SetColour(9 + line % 7);
        screen.PrintLine("Line " + std::to_string(line) + " of the menu");
        screen.Flush();
        t.Pass();
    }
    // Gathered as the services gather it, sent in one write before a wait.
    screen.FlushBeforeInput();
    t.Pass();
    EXPECT_EQ(t.Screen().RowText(kRows), bottom);
    // The last line end scrolled too: the print position is on the free row.
    EXPECT_EQ(t.Screen().RowText(kRows - 3).substr(0, 19), "Line 29 of the menu");
    EXPECT_EQ(t.Screen().RowText(kRows - 2).substr(0, 19), "Line 30 of the menu");
    EXPECT_EQ(t.Screen().RowText(kRows - 1), std::string(kColumns, ' '));
    EXPECT_EQ(t.Screen().CellAt(kRows - 2, 1).fg, 9 + 30 % 7);

    screen.Finish();
    t.Pass();
    t.Screen().Feed(t.Display().RestoreBytes());
    EXPECT_TRUE(t.Screen().CursorVisible());
    EXPECT_EQ(t.Screen().CursorRow(), kRows - 1);
    EXPECT_EQ(t.Screen().RowText(kRows), std::string(kColumns, ' '));
    // A line feed on the bottom row scrolls the whole screen again.
    t.Screen().Feed("\x1b[25;1Hlast\n");
    EXPECT_EQ(t.Screen().RowText(kRows - 1).substr(0, 4), "last");
    EXPECT_EQ(t.Screen().CellAt(kRows - 1, 1).fg, -1);
}

}  // namespace
}  // namespace quorvex::test
