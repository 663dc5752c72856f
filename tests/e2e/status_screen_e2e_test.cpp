// The status menu and the setup screen as the operator sees them on a
// terminal: texts, colours, and the cursor waiting after the prompt.
#include <gtest/gtest.h>

#include <string>

#include "e2e/pty_harness.h"

namespace {

using quorvex::test::Cp437Text;
using quorvex::test::Program;
using quorvex::test::PtySession;
using quorvex::test::ScratchDir;

Program InFolder(const ScratchDir& dir, std::vector<std::string> args = {}) {
    return Program{.binary = QUORVEX_BINARY,
                   .args = std::move(args),
                   .env = {{"QUORVEX_DRIVE_C", dir.Path()}},
                   .cwd = dir.Path()};
}

TEST(StatusScreen, MenuTextsColoursAndCursor) {
    ScratchDir dir;
    dir.Write("QUORVEX.CFG", "C:\\STATUS.DAT\r\n");
    PtySession term(25, 80);
    term.Feed("\x1b[2;1H");  // the shell's prompt stood on row 1
    term.Start(InFolder(dir));
    ASSERT_TRUE(term.WaitForText("What is your status, SysOp? "));
    // The prompt leaves the cursor there hidden; it shows once the editor waits.
    ASSERT_TRUE(term.WaitUntil(
        [&] { return term.CursorVisible() && term.CursorRow() == 17 && term.CursorColumn() == 29; }));

    struct Row {
        int row;
        std::string text;
        int colour;
    } rows[] = {
        {2, "Opening Configuration File", 11},
        {3, "Zentaphor -- By Torvalen", 10},
        {4, "Quorvex 1.0\xE1" "F -- Compiled on 12-18-91", 11},
        {6, "List Of Things You Are Doing", 15},
        {7, std::string(28, '\xC4'), 14},
        {9, "1) Sleeping.               ", 13},
        {10, "2) Around.                 ", 12},
        {11, "3) At work.                ", 11},
        {12, "4) Available for chat.     ", 10},
        {13, "5) Unavailable for chat.   ", 9},
        {15, "Enter 1-5, or you can enter your own text.", 10},
        {17, "What is your status, SysOp? ", 12},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.row);
        const std::string shown = Cp437Text(r.text);
        EXPECT_EQ(term.RowText(r.row).substr(0, shown.size()), shown);
        if (r.colour >= 0) {
            EXPECT_EQ(term.CellAt(r.row, 1).fg, r.colour);
            EXPECT_EQ(term.CellAt(r.row, 1).bg, 0) << "black, not the terminal's own background";
        }
    }
    for (int row : {5, 8, 14, 16}) EXPECT_EQ(term.RowText(row), std::string(80, ' ')) << row;

    term.Send("Gone fishing\r");
    ASSERT_TRUE(term.WaitForExit());
    EXPECT_EQ(term.Exit().code, 0);
    EXPECT_EQ(term.RowText(17).substr(0, 40), "What is your status, SysOp? Gone fishing");
    EXPECT_EQ(term.CellAt(17, 29).fg, 12) << "the echo is in the prompt's colour";
    EXPECT_EQ(term.RowText(18).substr(0, 42), "Quorvex info successfully exported to:    ");
    EXPECT_EQ(term.RowText(18).substr(42, 15), "C:\\STATUS.DAT  ");
    EXPECT_EQ(term.CellAt(18, 43).fg, 9);
    EXPECT_EQ(term.CursorRow(), 19);
    EXPECT_EQ(term.CursorColumn(), 1);
    EXPECT_TRUE(term.CursorVisible());
    EXPECT_EQ(dir.Read("STATUS.DAT").substr(dir.Read("STATUS.DAT").size() - 14), "Gone fishing\r\n");
}

TEST(StatusScreen, SetupScreenClearsAndAsks) {
    ScratchDir dir;
    // The folder the answer names, so that setup has nothing to warn of.
    dir.Write("PCB/GEN/OTHER.DAT", "");
    PtySession term(25, 80);
    term.Feed("old text on the screen\r\n$ quorvex setup\r\n");
    term.Start(InFolder(dir, {"setup"}));
    ASSERT_TRUE(term.WaitForText("wish to use? "));
    ASSERT_TRUE(term.WaitUntil(
        [&] { return term.CursorVisible() && term.CursorRow() == 4 && term.CursorColumn() == 69; }));
    EXPECT_EQ(term.RowText(1).substr(0, 15), Cp437Text("Quorvex 1.0\xE1" "F "));
    EXPECT_EQ(term.CellAt(1, 1).fg, 14);
    EXPECT_EQ(term.RowText(2).substr(0, 23), "Setup and Installation ");
    EXPECT_EQ(term.CellAt(2, 1).fg, 10);
    EXPECT_EQ(term.RowText(3), std::string(80, ' '));
    EXPECT_EQ(term.RowText(4).substr(0, 68),
              "What is the FULL PATH/NAME of the output file that you wish to use? ");
    EXPECT_EQ(term.CellAt(4, 1).fg, 10);
    EXPECT_EQ(term.ScreenText().find("old text"), std::string::npos) << "the screen was cleared";

    // Twelve characters fill the row; the thirteenth goes to the next one.
    term.Send("C:\\PCB\\GEN\\STATUS");
    ASSERT_TRUE(term.WaitForCursor(5, 6));
    EXPECT_EQ(term.RowText(4).substr(68, 12), "C:\\PCB\\GEN\\S");
    EXPECT_EQ(term.RowText(5).substr(0, 5), "TATUS");
    term.Send("\r");
    ASSERT_TRUE(term.WaitForExit());
    EXPECT_EQ(term.Exit().code, 0);
    EXPECT_EQ(dir.Read("QUORVEX.CFG"), "C:\\PCB\\GEN\\STATUS\r\n");
    EXPECT_EQ(term.CursorRow(), 6) << "nothing confirms the setting";
    EXPECT_EQ(term.RowText(6), std::string(80, ' '));
}

// CON as the display file: the five lines go through the screen like any
// print, on the rows after the answer (scrolling the window when they reach
// its bottom), the code page bytes drawn as their glyphs, and the
// confirmation on the row after them.
TEST(StatusScreen, DisplayFileOnTheConsoleDevice) {
    const std::string lines[] = {
        "@X09Quorvex 1.0\xE1" "F -- Lumiquest",
        "@X0AWritten by Torvalen of Tamberlune BBS \xFE 305-555-0142",
        " ",
        "@X0BYour SysOp is: ",
        "At work.",
    };
    struct Case {
        int start_row;   // where the cursor stands before the run
        int answer_row;  // where the answer ends up
    } cases[] = {{1, 16}, {8, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start_row);
        ScratchDir dir;
        dir.Write("QUORVEX.CFG", "CON\r\n");
        PtySession term(25, 80);
        term.Feed("\x1b[" + std::to_string(c.start_row) + ";1H");
        term.Start(InFolder(dir));
        ASSERT_TRUE(term.WaitForText("What is your status, SysOp? "));
        term.Send("3\r");
        ASSERT_TRUE(term.WaitForExit());
        EXPECT_EQ(term.Exit().code, 0);
        EXPECT_EQ(term.RowText(c.answer_row).substr(0, 30), "What is your status, SysOp? 3 ");
        for (int i = 0; i < 5; ++i) {
            const std::string shown = Cp437Text(lines[i]) + " ";
            EXPECT_EQ(term.RowText(c.answer_row + 1 + i).substr(0, shown.size()), shown) << i;
        }
        EXPECT_EQ(term.RowText(c.answer_row + 6).substr(0, 46), "Quorvex info successfully exported to:    CON ");
        EXPECT_EQ(term.CursorRow(), c.answer_row + 7);
        EXPECT_EQ(term.CursorColumn(), 1);
        EXPECT_EQ(term.RowText(25), std::string(80, ' ')) << "the bottom row is never printed on";
    }
}

}  // namespace
