// The display-file viewer: the @X codes as colours on a terminal, plain text
// into a pipe, and a clear error for what it cannot show.
#include <gtest/gtest.h>

#include "e2e/pty_harness.h"

namespace {

using quorvex::test::Program;
using quorvex::test::PtySession;
using quorvex::test::RunWithPipes;
using quorvex::test::ScratchDir;

const std::string kDisplayFile =
    "@X09Quorvex 1.0\xE1" "F -- Lumiquest\r\n"
    "@X0AWritten by Torvalen of Tamberlune BBS \xFE 305-555-0142\r\n"
    " \r\n"
    "@X0BYour SysOp is: \r\n"
    "At work.\r\n";

TEST(ShowDisplayFile, ColoursAndGlyphsOnATerminal) {
    ScratchDir dir;
    dir.Write("QUORVEX.DAT", kDisplayFile);
    PtySession term(25, 80);
    term.Feed("\x1b[3;1H");
    term.Start(Program{.binary = QUORVEX_SHOW_BINARY, .args = {dir.Path() + "/QUORVEX.DAT"}});
    ASSERT_TRUE(term.WaitForExit());
    EXPECT_EQ(term.Exit().code, 0);
    const std::string title = "Quorvex 1.0ßF -- Lumiquest ";
    const std::string byline = "Written by Torvalen of Tamberlune BBS ■ 305-555-0142 ";
    EXPECT_EQ(term.RowText(3).substr(0, title.size()), title);
    EXPECT_EQ(term.CellAt(3, 1).fg, 9);
    EXPECT_EQ(term.RowText(4).substr(0, byline.size()), byline);
    EXPECT_EQ(term.CellAt(4, 1).fg, 10);
    EXPECT_EQ(term.RowText(6).substr(0, 16), "Your SysOp is:  ");
    EXPECT_EQ(term.CellAt(6, 1).fg, 11);
    EXPECT_EQ(term.RowText(7).substr(0, 9), "At work. ");
    EXPECT_EQ(term.CellAt(7, 1).fg, 11) << "the status keeps the colour of the line before";
    EXPECT_EQ(term.CursorRow(), 8);
    EXPECT_TRUE(term.CursorVisible());
    EXPECT_TRUE(quorvex::test::SameModes(term.ModesBefore(), term.ModesNow()));
}

TEST(ShowDisplayFile, PlainIntoAPipeAndErrors) {
    ScratchDir dir;
    dir.Write("QUORVEX.DAT", kDisplayFile);
    dir.Write("ZEROS", std::string(10, '\0'));
    auto shown = RunWithPipes(Program{.binary = QUORVEX_SHOW_BINARY, .args = {dir.Path() + "/QUORVEX.DAT"}}, "");
    EXPECT_EQ(shown.status.code, 0);
    EXPECT_EQ(shown.out,
              "Quorvex 1.0ßF -- Lumiquest\nWritten by Torvalen of Tamberlune BBS ■ 305-555-0142\n \n"
              "Your SysOp is: \nAt work.\n");

    struct Bad {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{dir.Path() + "/MISSING"}, "No such file or directory"},
        {{dir.Path()}, "Is a directory"},
        {{dir.Path() + "/ZEROS"}, "not a display file"},
        {{}, "usage: quorvex-show FILE"},
    };
    for (const Bad& c : cases) {
        auto run = RunWithPipes(Program{.binary = QUORVEX_SHOW_BINARY, .args = c.args}, "");
        EXPECT_NE(run.status.code, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line: " << run.err;
    }
}

}  // namespace
