// The window resized while the program runs: the screen takes the new size,
// the answer being typed is laid out again at the new width, and what is
// printed afterwards wraps, goes into zones and scrolls at that width, with
// the shell left on a clean row below the program's last text.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/pty_harness.h"

namespace quorvex::test {
namespace {

const std::string kPrompt = "What is your status, SysOp? ";
const std::string kConfirmation = "Quorvex info successfully exported to:";

std::string Blanks(int count) { return std::string(static_cast<std::size_t>(std::max(count, 0)), ' '); }

// Resizes the window and waits until the program has drawn its screen anew.
// A mark is put first in column 1 of the bottom row, a cell the program
// never wrote: the emulator keeps it through the resize (a shrinking window
// keeps its rows that hold text, and column 1), so it goes only when the
// program clears the window to draw it again.
::testing::AssertionResult ResizeAndWaitForRedraw(PtySession& term, int rows, int columns) {
    term.Feed("\x1b" "7\x1b[" + std::to_string(term.Rows()) + ";1H#\x1b" "8");
    if (RowStartingWith(term, "#") == 0) return ::testing::AssertionFailure() << "no mark\n" << term.ScreenText();
    term.Resize(rows, columns);
    if (term.WaitUntil([&] { return RowStartingWith(term, "#") == 0; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not drawn anew at " << columns << " by " << rows << "\n"
                                         << term.ScreenText();
}

// Waits until the screen shows the status prompt with `line` laid out after
// it at the window's width (the rest of its last row blank, and the row below
// it free of any earlier layout) and the cursor shown at line index `cursor`.
::testing::AssertionResult WaitForLine(PtySession& term, const std::string& line, std::size_t cursor) {
    const int width = term.Columns();
    const std::string text = kPrompt + line;
    const std::size_t rows = text.size() / static_cast<std::size_t>(width) + 1;
    auto row_of = [&](std::size_t i) { return text.substr(i * width, static_cast<std::size_t>(width)); };
    int prompt_row = 0;
    const bool shown = term.WaitUntil([&] {
        prompt_row = RowStartingWith(term, row_of(0));
        if (prompt_row == 0 || prompt_row + static_cast<int>(rows) > term.Rows()) return false;
        for (std::size_t i = 0; i < rows; ++i) {
            std::string expected = row_of(i);
            expected += Blanks(width - static_cast<int>(expected.size()));
            if (term.RowText(prompt_row + static_cast<int>(i)) != expected) return false;
        }
        const int below = prompt_row + static_cast<int>(rows);
        if (below < term.Rows() && term.RowText(below) != Blanks(width)) return false;
        const std::size_t at = kPrompt.size() + cursor;
        return term.CursorVisible() && term.CursorRow() == prompt_row + static_cast<int>(at / width) &&
               term.CursorColumn() == static_cast<int>(at % width) + 1;
    });
    if (shown) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << line << "\" at " << width << " columns, cursor at index "
                                         << cursor << "; the cursor " << (term.CursorVisible() ? "shown" : "hidden")
                                         << " at " << term.CursorRow() << "," << term.CursorColumn() << "\n"
                                         << term.ScreenText();
}

// The menu rows, each whole on a row of its own and in order.
void ExpectMenuRowsWhole(const PtySession& term) {
    const std::vector<std::string> rows = {"1) Sleeping.               ", "2) Around.                 ",
                                           "3) At work.                ", "4) Available for chat.     ",
                                           "5) Unavailable for chat.   "};
    int previous = 0;
    for (const std::string& text : rows) {
        const int row = RowStartingWith(term, text);
        EXPECT_GT(row, previous) << text << "\n" << term.ScreenText();
        previous = row;
    }
}

Program OnBoard(const ScratchDir& dir) {
    return Program{.binary = QUORVEX_BINARY, .env = {{"QUORVEX_DRIVE_C", dir.Path()}}, .cwd = dir.Path()};
}

// Started at 40 by 15 below earlier output, the answer typed over two rows,
// then taller and wider, fewer rows, the first size with one row more, and
// narrower: each time the whole line at the new width, and editing goes on
// in it.
TEST(TerminalResize, TheLineBeingTypedFollowsEachNewSize) {
    ScratchDir dir;
    dir.Write("QUORVEX.CFG", "C:\\QUORVEX.DAT\r\n");
    PtySession term(15, 40);
    for (int row = 1; row <= 4; ++row) term.Feed("earlier output " + std::to_string(row) + "\r\n");
    term.Start(OnBoard(dir));
    ASSERT_TRUE(term.WaitForText(kPrompt)) << term.ScreenText();
    std::string line = "abcdefghijklmnopqrstuvwxyz";
    term.Send(line);
    ASSERT_TRUE(WaitForLine(term, line, line.size()));

    struct Step {
        int rows, columns;
        char key;
    };
    const std::vector<Step> steps = {
        {20, 60, 'X'},  // the line fits on the prompt's row
        {12, 50, 'Y'},  // rows go from the top; the line scrolls the window to show whole
        {16, 40, 'Z'},  // over two rows again
        {15, 30, 'W'},  // two characters on the prompt's row
    };
    std::size_t cursor = line.size();
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.columns) + " by " + std::to_string(step.rows));
        ASSERT_TRUE(ResizeAndWaitForRedraw(term, step.rows, step.columns));
        ASSERT_TRUE(WaitForLine(term, line, cursor));  // the cursor keeps its place in the line
        ExpectMenuRowsWhole(term);
        term.Send(std::string("\x1b[H") + step.key);  // Home and a key
        line[0] = step.key;
        cursor = 1;
        ASSERT_TRUE(WaitForLine(term, line, cursor));
        const int prompt_row = RowStartingWith(term, kPrompt);
        EXPECT_EQ(term.CellAt(prompt_row, 29).fg, 12);
        EXPECT_EQ(term.CellAt(prompt_row, 29).bg, 0);
    }

    term.Send("\r");
    ASSERT_TRUE(term.WaitForExit()) << term.ScreenText();
    EXPECT_EQ(term.Exit().code, 0);
    EXPECT_NE(dir.Read("QUORVEX.DAT").find("Wbcdefghijklmnopqrstuvwxyz"), std::string::npos)
        << dir.Read("QUORVEX.DAT");
}

// On a light theme a new size draws the window anew in the terminal's own
// colours: what the program never wrote (the rows above where it started,
// the rest of the rows it printed on, the columns and rows the window
// gained) shows the theme's background while it runs and after the end,
// and what it wrote keeps its black.
TEST(TerminalResize, ANewSizeLeavesNoBlackWhereTheProgramNeverWrote) {
    ScratchDir dir;
    dir.Write("QUORVEX.CFG", "C:\\QUORVEX.DAT\r\n");
    PtySession term(25, 80);
    term.SetDefaultColours(0x000000, 0xFFFFFF);
    term.Feed("earlier output\r\n\r\n");
    Program program = OnBoard(dir);
    program.before_exec = [] { ::dup2(::open("/dev/null", O_WRONLY), 2); };
    term.Start(program);
    ASSERT_TRUE(term.WaitForText(kPrompt)) << term.ScreenText();
    ASSERT_TRUE(ResizeAndWaitForRedraw(term, 30, 100));
    ASSERT_TRUE(WaitForLine(term, "", 0));
    // Every cell of the rows given, and of the given row from a column on,
    // in the theme's own background.
    auto expect_theme = [&term](const std::vector<int>& rows, int row, int from, const char* when) {
        for (int r : rows)
            for (int column = 1; column <= term.Columns(); ++column)
                ASSERT_EQ(term.CellAt(r, column).bg, -1) << when << ": row " << r << ", column " << column;
        for (int column = from; column <= term.Columns(); ++column)
            ASSERT_EQ(term.CellAt(row, column).bg_rgb, 0xFFFFFFu) << when << ": row " << row << ", column " << column;
    };
    const int prompt_row = RowStartingWith(term, kPrompt);
    ASSERT_EQ(prompt_row, 18) << term.ScreenText();
    EXPECT_EQ(term.CellAt(prompt_row, 1).bg, 0) << "the program's text keeps its black";
    expect_theme({1, 2, 19, 25, 29}, prompt_row, static_cast<int>(kPrompt.size()) + 2, "waiting");

    term.Send("3\r");
    ASSERT_TRUE(term.WaitForExit()) << term.ScreenText();
    EXPECT_EQ(term.Exit().code, 0);
    EXPECT_EQ(term.CellAt(prompt_row, 1).bg, 0) << "the program's text keeps its black";
    const int shell_row = term.CursorRow();
    EXPECT_EQ(shell_row, prompt_row + 2) << term.ScreenText();
    expect_theme({1, 2, shell_row, 25, 29, 30}, prompt_row, static_cast<int>(kPrompt.size()) + 2, "after the end");
}

// Shrunk from 80 by 25 with the menu up: typing goes on past the new width
// on the next row, and after the answer 3 the confirmation wraps and zones
// at 40 columns, whole, with the shell's prompt on a clean row below it.
TEST(TerminalResize, ShrunkWithTheMenuUpTheTypingAndTheConfirmationShowWhole) {
    ScratchDir dir;
    dir.Write("QUORVEX.CFG", "C:\\QUORVEX.DAT\r\n");
    PtySession term(25, 80);
    term.Start(OnBoard(dir));
    ASSERT_TRUE(term.WaitForText(kPrompt)) << term.ScreenText();
    ASSERT_TRUE(WaitForLine(term, "", 0));

    ASSERT_TRUE(ResizeAndWaitForRedraw(term, 15, 40));
    ASSERT_TRUE(WaitForLine(term, "", 0));
    ExpectMenuRowsWhole(term);
    const std::string typed = "abcdefghijklmnopqrstuvwxyz0123";  // 12 on the prompt's row, 18 below
    term.Send(typed);
    ASSERT_TRUE(WaitForLine(term, typed, typed.size()));
    term.Send("\x1b");  // Esc: the line is emptied
    ASSERT_TRUE(WaitForLine(term, "", 0));

    term.Send("3\r");
    ASSERT_TRUE(term.WaitForExit()) << term.ScreenText();
    EXPECT_EQ(term.Exit().code, 0);
    EXPECT_NE(dir.Read("QUORVEX.DAT").find("At work."), std::string::npos);
    const int row = RowStartingWith(term, kConfirmation + " ");
    ASSERT_GT(row, 0) << term.ScreenText();
    ASSERT_LE(row + 2, term.Rows()) << term.ScreenText();
    EXPECT_EQ(term.CellAt(row, 1).fg, 9);
    EXPECT_EQ(term.RowText(row - 1), kPrompt + "3" + Blanks(11)) << term.ScreenText();
    EXPECT_EQ(term.RowText(row + 1), "C:\\QUORVEX.DAT" + Blanks(26)) << term.ScreenText();
    EXPECT_EQ(term.CellAt(row + 1, 1).fg, 9);
    EXPECT_EQ(term.CursorRow(), row + 2);
    EXPECT_EQ(term.CursorColumn(), 1);
    // The shell's prompt, where the program left the cursor.
    term.Feed("$ ");
    EXPECT_EQ(term.RowText(row + 2), "$ " + Blanks(38)) << term.ScreenText();
    EXPECT_TRUE(SameModes(term.ModesBefore(), term.ModesNow()));
}

// Resized while the program is stopped: the size change reaches only the
// shell, which has the terminal then, so after "fg" the program looks at the
// window's size itself. The line and the confirmation then show whole at
// the new width, as for a resize while it runs.
TEST(TerminalResize, ResizedWhileStoppedTheScreenFollowsAfterFg) {
    ScratchDir dir;
    dir.Write("QUORVEX.CFG", "C:\\QUORVEX.DAT\r\n");
    PtySession term(25, 80);
    term.StartJob(OnBoard(dir));
    ASSERT_TRUE(term.WaitForText(kPrompt)) << term.ScreenText();
    const std::string typed = "abcdefghijklmnop";  // 12 on the prompt's row at 40 columns, 4 below
    term.Send(typed);
    ASSERT_TRUE(WaitForLine(term, typed, typed.size()));

    term.Kill(SIGTSTP);
    ASSERT_TRUE(term.WaitForStop()) << term.ScreenText();
    term.Resize(15, 40);
    term.Foreground();
    ASSERT_TRUE(WaitForLine(term, typed, typed.size()));
    term.Send("\x1b" "3\r");  // Esc empties the line; 3 and Enter
    ASSERT_TRUE(term.WaitForExit()) << term.ScreenText();
    EXPECT_EQ(term.Exit().code, 0);
    const int row = RowStartingWith(term, kConfirmation + " ");
    ASSERT_GT(row, 0) << term.ScreenText();
    ASSERT_LE(row + 2, term.Rows()) << term.ScreenText();
    EXPECT_EQ(term.RowText(row + 1), "C:\\QUORVEX.DAT" + Blanks(26)) << term.ScreenText();
    EXPECT_EQ(term.CursorRow(), row + 2);
    EXPECT_EQ(term.CursorColumn(), 1);
    EXPECT_TRUE(SameModes(term.ModesBefore(), term.ModesNow()));
}

}  // namespace
}  // namespace quorvex::test
