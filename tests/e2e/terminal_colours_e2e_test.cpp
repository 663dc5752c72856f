// The program's colours on terminals of every theme: its text stands on
// black while it runs, its end leaves the terminal's own colours behind (no
// black row on a light theme), and where the terminal takes RGB colours
// they are the PC's exact ones.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e/pty_harness.h"

namespace quorvex::test {
namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr std::uint32_t kThemeText = 0x000000;
constexpr std::uint32_t kThemeBackground = 0xFFFFFF;
const std::string kQuestion = "What is your status, SysOp? ";
const std::string kKeyPrompt = "Hit any key to return to system";

Program InFolder(const ScratchDir& dir) {
    return Program{.binary = QUORVEX_BINARY, .env = {{"QUORVEX_DRIVE_C", dir.Path()}}, .cwd = dir.Path()};
}

int RowOf(const PtySession& term, const std::string& text) {
    for (int row = 1; row <= term.Rows(); ++row)
        if (term.RowText(row).find(text) != std::string::npos) return row;
    return 0;
}

// Every way the program ends through its end sequence, on a light theme:
// the bottom row it blanks, the row the shell goes on in, and whatever the
// shell writes next are in the theme's own colours, while the program's
// text stays on black. Started on the bottom row, the line end after the
// key prompt scrolls the window, and the row it brings in is the
// terminal's own.
TEST(TerminalColours, TheEndLeavesNoBlackOnALightTheme) {
    struct Case {
        const char* what;
        bool configured;
        std::string keys;  // typed at the question
        bool key_prompt;
        int code;
        int start_row;
    };
    const std::vector<Case> cases = {
        {"normal end", true, "3\r", false, 0, 3},
        {"error end", false, "", true, 53, 3},
        {"break", true, "\x03", true, 130, 3},
        {"error end from the bottom row", false, "", true, 53, kRows},
        {"break from the bottom row", true, "\x03", true, 130, kRows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        if (c.configured) dir.Write("QUORVEX.CFG", "C:\\STATUS.DAT\r\n");
        PtySession term(kRows, kColumns);
        term.SetDefaultColours(kThemeText, kThemeBackground);
        term.Feed("\x1b[25;50Hthe shell's bottom row\x1b[" + std::to_string(c.start_row) + "H");
        // Standard error goes elsewhere: its line would move the cursor.
        Program program = InFolder(dir);
        program.before_exec = [] { ::dup2(::open("/dev/null", O_WRONLY), 2); };
        term.Start(program);
        if (c.configured) {
            ASSERT_TRUE(term.WaitForText(kQuestion)) << term.ScreenText();
            term.Send(c.keys);
        }
        if (c.key_prompt) {
            ASSERT_TRUE(term.WaitForText(kKeyPrompt)) << term.ScreenText();
            // While it runs, the program's text stands on black.
            const int prompt_row = RowOf(term, kKeyPrompt);
            EXPECT_EQ(term.CellAt(prompt_row, 1).bg_rgb, 0x000000u);
            EXPECT_EQ(term.CellAt(prompt_row, 1).bg, 0);
            ASSERT_TRUE(term.PressUntilExit("x"));
        } else {
            ASSERT_TRUE(term.WaitForExit()) << term.ScreenText();
        }
        EXPECT_EQ(term.Exit().code, c.code);
        const int text_row = RowOf(term, c.key_prompt ? kKeyPrompt : kQuestion);
        ASSERT_GT(text_row, 0) << term.ScreenText();
        EXPECT_EQ(term.CellAt(text_row, 1).bg, 0) << "the program's text keeps its black";
        const int shell_row = term.CursorRow();
        EXPECT_EQ(shell_row, text_row + (c.key_prompt ? 1 : 2)) << term.ScreenText();
        for (int column = 1; column <= kColumns; ++column)
            ASSERT_EQ(term.CellAt(shell_row, column).bg, -1) << "column " << column << " of the shell's row";

        for (int column = 1; column <= kColumns; ++column) {
            const ScreenCell cell = term.CellAt(kRows, column);
            ASSERT_EQ(cell.text, " ") << column;
            ASSERT_EQ(cell.bg, -1) << "column " << column << " of the bottom row";
            ASSERT_EQ(cell.bg_rgb, kThemeBackground) << column;
        }
        // The shell goes on where the cursor was left, in its own colours.
        const int row = term.CursorRow();
        const int column = term.CursorColumn();
        term.Feed("$ ls\x1b[K");
        for (int i = 0; i < 4; ++i) {
            const ScreenCell cell = term.CellAt(row, column + i);
            EXPECT_EQ(cell.fg, -1) << i;
            EXPECT_EQ(cell.bg, -1) << i;
            EXPECT_FALSE(cell.blink) << i;
        }
        EXPECT_EQ(term.CellAt(row, kColumns).bg_rgb, kThemeBackground) << "the shell's erase";
    }
}

// COLORTERM, or the terminal's own variables, decide between the PC's exact
// RGB colours and the theme's ANSI palette; NO_COLOR still turns colour off.
TEST(TerminalColours, DirectColoursWhereTheTerminalSaysItTakesThem) {
    // The PC palette of the colour text modes, by colour number.
    constexpr std::uint32_t kPc[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                       0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                       0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    enum class Expect { Direct, Palette, NoColour };
    struct Case {
        std::vector<std::pair<std::string, std::string>> env;
        Expect expect;
    };
    const std::vector<Case> cases = {
        {{{"COLORTERM", "truecolor"}}, Expect::Direct},
        {{{"COLORTERM", "24bit"}}, Expect::Direct},
        {{{"COLORTERM", "rxvt-xpm"}}, Expect::Palette},
        {{}, Expect::Palette},
        {{{"COLORTERM", "truecolor"}, {"NO_COLOR", "1"}}, Expect::NoColour},
        // The terminal's own variable, but not inside tmux, where the outer
        // terminal's variables are still set.
        {{{"XTERM_VERSION", "XTerm(379)"}}, Expect::Direct},
        {{{"TMUX", "/tmp/tmux-0/default,1,0"}, {"XTERM_VERSION", "XTerm(379)"}}, Expect::Palette},
    };
    // The menu rows and their colours, from the row the program started on.
    const std::vector<std::pair<std::string, int>> rows = {
        {"Opening Configuration File", 11}, {"Zentaphor -- By Torvalen", 10}, {"List Of Things", 15},
        {"1) Sleeping.", 13},  {"2) Around.", 12},  {"3) At work.", 11},
        {"4) Available", 10},  {"5) Unavailable", 9}, {"What is your status", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env.empty() ? std::string("COLORTERM unset") : c.env.front().first + "=" + c.env.front().second);
        ScratchDir dir;
        dir.Write("QUORVEX.CFG", "C:\\STATUS.DAT\r\n");
        PtySession term(kRows, kColumns);
        term.Feed("\x1b[2H");
        Program program = InFolder(dir);
        program.unset.push_back("COLORTERM");
        for (const auto& variable : c.env) program.env.push_back(variable);
        term.Start(program);
        ASSERT_TRUE(term.WaitForText(kQuestion)) << term.ScreenText();
        for (const auto& [text, colour] : rows) {
            const int row = RowOf(term, text);
            ASSERT_GT(row, 0) << text;
            const ScreenCell cell = term.CellAt(row, 1);
            switch (c.expect) {
                case Expect::Direct:
                    EXPECT_EQ(cell.fg, -2) << text;
                    EXPECT_EQ(cell.fg_rgb, kPc[colour]) << text;
                    EXPECT_EQ(cell.bg, -2) << text;
                    EXPECT_EQ(cell.bg_rgb, 0x000000u) << text;
                    break;
                case Expect::Palette:
                    EXPECT_EQ(cell.fg, colour) << text;
                    EXPECT_EQ(cell.bg, 0) << text;
                    break;
                case Expect::NoColour:
                    EXPECT_EQ(cell.fg, -1) << text;
                    EXPECT_EQ(cell.bg, -1) << text;
                    break;
            }
        }
        term.Send("3\r");
        ASSERT_TRUE(term.WaitForExit());
        EXPECT_EQ(term.Exit().code, 0);
        const ScreenCell after = term.CellAt(RowOf(term, "Quorvex info successfully"), 1);
        if (c.expect == Expect::Direct) {
            EXPECT_EQ(after.fg_rgb, kPc[9]);
        }
        EXPECT_EQ(term.CellAt(kRows, 1).bg, -1);
    }
}

}  // namespace
}  // namespace quorvex::test
