// Job control on the real program, run as a job of a shell: a stop gives
// the shell the terminal as the end leaves it, and after "fg" the program
// takes its modes again, draws its screen again and goes on with the line.
#include <signal.h>
#include <string.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e/pty_harness.h"

namespace quorvex::test {
namespace {

const std::string kPrompt = "What is your status, SysOp? ";

TEST(TerminalJobControl, StopAndContinueInTheMiddleOfTheAnswer) {
    ScratchDir dir;
    dir.Write("QUORVEX.CFG", "C:\\QUORVEX.DAT\r\n");
    PtySession term(25, 80);
    term.Feed("\x1b[20;1H");  // low on the screen: the menu scrolls the text window
    term.StartJob(Program{.binary = QUORVEX_BINARY, .env = {{"QUORVEX_DRIVE_C", dir.Path()}}, .cwd = dir.Path()});
    ASSERT_TRUE(term.WaitForText(kPrompt)) << term.ScreenText();
    term.Send("Gone");
    ASSERT_TRUE(term.WaitForText(kPrompt + "Gone")) << term.ScreenText();

    std::string typed = "Gone";
    for (int signo : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        SCOPED_TRACE(strsignal(signo));
        term.Kill(signo);
        ASSERT_TRUE(term.WaitForStop()) << term.ScreenText();
        // The terminal as the normal end leaves it: the modes as found, the
        // cursor shown, the colours reset, no scrolling region.
        EXPECT_TRUE(SameModes(term.ModesBefore(), term.ModesNow()));
        EXPECT_TRUE(term.CursorVisible());
        term.Feed("\x1b[25;1Hthe shell's line\n");
        EXPECT_TRUE(term.RowText(24).starts_with("the shell's line")) << term.ScreenText();
        EXPECT_EQ(term.CellAt(24, 1).fg, -1);
        EXPECT_EQ(term.CellAt(24, 1).bg, -1);

        term.Foreground();
        ASSERT_TRUE(term.WaitUntil([&] { return !SameModes(term.ModesBefore(), term.ModesNow()); }))
            << "the program's modes were not taken again";
        const std::string more = " " + std::to_string(signo);
        term.Send(more);
        typed += more;
        // The screen drawn again from the model: the whole line on the
        // prompt's row, the cursor after it, in the prompt's colour.
        int row = 0;
        ASSERT_TRUE(term.WaitUntil([&] {
            row = RowStartingWith(term, kPrompt + typed);
            return row > 0 && term.CursorVisible() && term.CursorRow() == row &&
                   term.CursorColumn() == static_cast<int>(kPrompt.size() + typed.size()) + 1;
        })) << term.ScreenText();
        EXPECT_EQ(term.CellAt(row, 1).fg, 12);
        EXPECT_TRUE(RowStartingWith(term, "5) Unavailable for chat.") > 0) << term.ScreenText();
        EXPECT_EQ(RowStartingWith(term, "the shell's line"), 0) << term.ScreenText();
    }

    term.Send("\r");
    ASSERT_TRUE(term.WaitForExit()) << term.ScreenText();
    EXPECT_EQ(term.Exit().code, 0);
    EXPECT_NE(dir.Read("QUORVEX.DAT").find(typed), std::string::npos) << dir.Read("QUORVEX.DAT");
    EXPECT_TRUE(SameModes(term.ModesBefore(), term.ModesNow()));
}

}  // namespace
}  // namespace quorvex::test
