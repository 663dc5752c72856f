// The window resized while the answer is typed: the program clears it and
// draws its screen again from the cell model, which keeps the size the
// terminal had at start, so the screen goes on matching what is typed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/pty_harness.h"

namespace quorvex::test {
namespace {

const std::string kPrompt = "What is your status, SysOp? ";

// The first row that starts with text, 0 when none does.
// The model is 40 by 15. The menu rows, each whole on its row and in order;
// the rows outside the model blank.
void ExpectMenuRowsWhole(const PtySession& term, int model_columns) {
    const std::vector<std::string> rows = {"1) Sleeping.               ", "2) Around.                 ",
                                           "3) At work.                ", "4) Available for chat.     ",
                                           "5) Unavailable for chat.   "};
    int previous = 0;
    for (const std::string& text : rows) {
        const int row = RowStartingWith(term, text);
        EXPECT_GT(row, previous) << text << "\n" << term.ScreenText();
        previous = row;
    }
    for (int row = 1; row <= term.Rows(); ++row)
        for (int column = model_columns + 1; column <= term.Columns(); ++column)
            ASSERT_EQ(term.CellAt(row, column).text, " ") << row << "," << column << "\n" << term.ScreenText();
}

// Waits until the prompt's row shows the prompt and `first` right after it,
// the next row `second`, and the cursor stands at `cursor_column` of the
// prompt's row (of the next row with `on_next_row`); returns the prompt's
// row, 0 when that never happens.
int WaitForEditedLine(PtySession& term, const std::string& first, const std::string& second, int cursor_column,
                      bool on_next_row = false) {
    int prompt_row = 0;
    const bool shown = term.WaitUntil([&] {
        prompt_row = RowStartingWith(term, kPrompt + first);
        return prompt_row > 0 && prompt_row < term.Rows() && term.RowText(prompt_row + 1).starts_with(second) &&
               term.CursorVisible() && term.CursorRow() == prompt_row + (on_next_row ? 1 : 0) &&
               term.CursorColumn() == cursor_column;
    });
    return shown ? prompt_row : 0;
}

TEST(TerminalResize, RepaintsFromTheModelWhileTheAnswerIsTyped) {
    ScratchDir dir;
    dir.Write("QUORVEX.CFG", "C:\\QUORVEX.DAT\r\n");
    PtySession term(15, 40);
    for (int row = 1; row <= 4; ++row) term.Feed("earlier output " + std::to_string(row) + "\r\n");
    term.Start(Program{.binary = QUORVEX_BINARY, .env = {{"QUORVEX_DRIVE_C", dir.Path()}}, .cwd = dir.Path()});
    ASSERT_TRUE(term.WaitForText(kPrompt)) << term.ScreenText();
    // 26 letters after the 28-byte prompt: 12 on the prompt's row, 14 on the next.
    term.Send("abcdefghijklmnopqrstuvwxyz");
    ASSERT_GT(WaitForEditedLine(term, "abcdefghijkl", "mnopqrstuvwxyz", 15, true), 0) << term.ScreenText();

    struct Step {
        int rows, columns;
        const char* key;
        std::string first;  // the line's part on the prompt's row
        int visible_columns;
    };
    const std::vector<Step> steps = {
        {20, 60, "X", "Xbcdefghijkl", 40},  // taller and wider
        {12, 50, "Y", "Ybcdefghijkl", 40},  // fewer rows than the model: the rows up to the typing
        {16, 40, "Z", "Zbcdefghijkl", 40},  // the size at start again, one row more
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.columns) + " by " + std::to_string(step.rows));
        term.Resize(step.rows, step.columns);
        term.Send(std::string("\x1b[H") + step.key);  // Home and a key
        const int prompt_row = WaitForEditedLine(term, step.first, "mnopqrstuvwxyz", 30);
        ASSERT_GT(prompt_row, 0) << term.ScreenText();
        ExpectMenuRowsWhole(term, step.visible_columns);
        EXPECT_EQ(term.CellAt(prompt_row, 29).fg, 12);
        EXPECT_EQ(term.CellAt(prompt_row, 29).bg, 0);
    }

    // Narrower than the model: each row shows the start of the model's.
    term.Resize(15, 30);
    term.Send("\x1b[HW");
    ASSERT_TRUE(term.WaitUntil([&] {
        const int row = RowStartingWith(term, kPrompt + "W");
        return row > 0 && term.CursorRow() == row && term.CursorColumn() == 30 && term.CursorVisible();
    })) << term.ScreenText();
    ExpectMenuRowsWhole(term, 30);

    term.Send("\r");
    ASSERT_TRUE(term.WaitForExit()) << term.ScreenText();
    EXPECT_EQ(term.Exit().code, 0);
    EXPECT_NE(dir.Read("QUORVEX.DAT").find("Wbcdefghijklmnopqrstuvwxyz"), std::string::npos)
        << dir.Read("QUORVEX.DAT");
}

}  // namespace
}  // namespace quorvex::test
