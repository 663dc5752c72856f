// The display-file viewer: the @X codes as colours on a terminal, plain text
// into a pipe, the display file found through QUORVEX.CFG or a DOS name as
// quorvex finds it, and a clear error for what it cannot show.
#include <fcntl.h>
#include <unistd.h>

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

// Codes in small letters, a background of 8 or more (blinking, black
// included), and a last line with no line end: on the terminal the cursor
// still ends on a row of its own; in plain text nothing is added.
TEST(ShowDisplayFile, SmallLetterCodesBlinkingAndAnUnendedLastLine) {
    ScratchDir dir;
    dir.Write("X.DAT", "@x0ebright@X0a\r\n@X8Fblink\r\n@X80dark\r\n@x1flast");
    PtySession term(25, 80);
    term.Feed("\x1b[3;1H");
    term.Start(Program{.binary = QUORVEX_SHOW_BINARY, .args = {dir.Path() + "/X.DAT"}});
    ASSERT_TRUE(term.WaitForExit());
    EXPECT_EQ(term.Exit().code, 0);
    struct Row {
        int row;
        std::string text;
        int fg, bg;
        bool blink;
    } rows[] = {
        {3, "bright ", 14, 0, false},
        {4, "blink ", 15, 0, true},
        {5, "dark ", 0, 0, true},
        {6, "last ", 15, 1, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(term.RowText(r.row).substr(0, r.text.size()), r.text) << r.row;
        const auto cell = term.CellAt(r.row, 1);
        EXPECT_EQ(cell.fg, r.fg) << r.row;
        EXPECT_EQ(cell.bg, r.bg) << r.row;
        EXPECT_EQ(cell.blink, r.blink) << r.row;
    }
    EXPECT_EQ(term.CursorRow(), 7);
    EXPECT_EQ(term.CursorColumn(), 1);

    auto plain = RunWithPipes(Program{.binary = QUORVEX_SHOW_BINARY, .args = {dir.Path() + "/X.DAT"}}, "");
    EXPECT_EQ(plain.status.code, 0);
    EXPECT_EQ(plain.out, "bright\nblink\ndark\nlast");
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
    };
    for (const Bad& c : cases) {
        auto run = RunWithPipes(Program{.binary = QUORVEX_SHOW_BINARY, .args = c.args}, "");
        EXPECT_NE(run.status.code, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line: " << run.err;
    }

    // Standard output that refuses the text: nothing was shown, and the
    // exit status says so.
    Program full{.binary = QUORVEX_SHOW_BINARY, .args = {dir.Path() + "/QUORVEX.DAT"}};
    full.before_exec = [] {
        const int fd = ::open("/dev/full", O_WRONLY);
        if (fd >= 0) ::dup2(fd, STDOUT_FILENO);
    };
    auto refused = RunWithPipes(full, "");
    EXPECT_EQ(refused.status.code, 1);
    EXPECT_EQ(refused.err, "quorvex-show: standard output: No space left on device\n");
}

const std::string kShownPlain =
    "Quorvex 1.0ßF -- Lumiquest\nWritten by Torvalen of Tamberlune BBS ■ 305-555-0142\n \n"
    "Your SysOp is: \nAt work.\n";

// The viewer run in the board folder, which is drive C:'s root.
Program ShowIn(const ScratchDir& board, std::vector<std::string> args) {
    return Program{.binary = QUORVEX_SHOW_BINARY,
                   .args = std::move(args),
                   .env = {{"QUORVEX_DRIVE_C", board.Path()}},
                   .cwd = board.Path()};
}

TEST(ShowDisplayFile, FoundAsQuorvexFindsIt) {
    struct Case {
        const char* what;
        std::string configuration;  // QUORVEX.CFG's bytes
        std::string display_file;   // host path below the board folder
        std::vector<std::string> args;
    } cases[] = {
        {"the default path for an empty line", "\r\n", "PCB/QUORVEX.DAT", {}},
        {"a configured path in another case than the folders", "c:\\pcb\\gen\\lower\r\n", "Pcb/GEN/LOWER", {}},
        {"a path without a drive on the current drive", "\\PCB\\STATUS.TXT\r\n", "PCB/status.txt", {}},
        {"a DOS name given, QUORVEX.CFG not read", "", "PCB/QUORVEX.DAT", {"C:\\PCB\\QUORVEX.DAT"}},
        {"a DOS name in lower case", "", "PCB/QUORVEX.DAT", {"c:\\pcb\\quorvex.dat"}},
    };
    for (const Case& c : cases) {
        ScratchDir board;
        if (!c.configuration.empty()) board.Write("QUORVEX.CFG", c.configuration);
        board.Write(c.display_file, kDisplayFile);
        auto shown = RunWithPipes(ShowIn(board, c.args), "");
        EXPECT_EQ(shown.status.code, 0) << c.what << ": " << shown.err;
        EXPECT_EQ(shown.out, kShownPlain) << c.what;
        EXPECT_EQ(shown.err, "") << c.what;
    }
}

TEST(ShowDisplayFile, ShowsWhatQuorvexWrote) {
    ScratchDir board;
    board.Write("PCB/.keep", "");
    auto setup = RunWithPipes(Program{.binary = QUORVEX_BINARY,
                                      .args = {"setup"},
                                      .env = {{"QUORVEX_DRIVE_C", board.Path()}},
                                      .cwd = board.Path()},
                              "c:\\pcb\\new.dat\r");
    ASSERT_EQ(setup.status.code, 0) << setup.out;
    auto run = RunWithPipes(Program{.binary = QUORVEX_BINARY,
                                    .env = {{"QUORVEX_DRIVE_C", board.Path()}},
                                    .cwd = board.Path()},
                            "3\r");
    ASSERT_EQ(run.status.code, 0) << run.out;
    auto shown = RunWithPipes(ShowIn(board, {}), "");
    EXPECT_EQ(shown.status.code, 0) << shown.err;
    EXPECT_EQ(shown.out, kShownPlain);
}

// One line on standard error names the file and says why it is not shown:
// for the display file QUORVEX.CFG names, what quorvex would say of it (the
// host path, the variable to set, setup to run); for a DOS name given, the
// same for what the host refused and the run-time error of a refused name.
TEST(ShowDisplayFile, SaysWhyItFindsNoFile) {
    struct Case {
        const char* what;
        std::string configuration;  // empty: no QUORVEX.CFG
        std::vector<std::string> args;
        std::vector<std::string> words;  // each somewhere in the line
    } cases[] = {
        {"no QUORVEX.CFG", "", {}, {"QUORVEX.CFG", "quorvex setup"}},
        {"an empty QUORVEX.CFG", "\x1a", {}, {"QUORVEX.CFG", "quorvex setup"}},
        {"the configured file missing", "C:\\PCB\\NONE.DAT\r\n", {}, {"C:\\PCB\\NONE.DAT", "/PCB/NONE.DAT"}},
        {"a configured name the rules refuse", "C:\\PCB\\A*.DAT\r\n", {}, {"C:\\PCB\\A*.DAT", "wildcard"}},
        {"a drive not mapped", "", {"D:\\PCB\\QUORVEX.DAT"}, {"D:\\PCB\\QUORVEX.DAT", "QUORVEX_DRIVE_D"}},
        {"a folder missing", "", {"C:\\NOSUCH\\QUORVEX.DAT"}, {"C:\\NOSUCH\\QUORVEX.DAT", "/NOSUCH"}},
        {"a name the rules refuse", "", {"C:\\PCB\\A*.DAT"}, {"C:\\PCB\\A*.DAT", "Bad file name"}},
    };
    for (const Case& c : cases) {
        ScratchDir board;
        board.Write("PCB/OTHER.DAT", kDisplayFile);
        if (!c.configuration.empty()) board.Write("QUORVEX.CFG", c.configuration);
        auto run = RunWithPipes(ShowIn(board, c.args), "");
        EXPECT_EQ(run.status.code, 1) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_EQ(run.err.rfind("quorvex-show: ", 0), 0u) << c.what << ": " << run.err;
        for (const std::string& word : c.words)
            EXPECT_NE(run.err.find(word), std::string::npos) << c.what << ": no " << word << " in " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": one line: " << run.err;
    }
}

TEST(ShowDisplayFile, HelpAndAWrongCommandLine) {
    for (const char* help : {"-h", "--help"}) {
        auto run = RunWithPipes(Program{.binary = QUORVEX_SHOW_BINARY, .args = {help}}, "");
        EXPECT_EQ(run.status.code, 0) << help;
        EXPECT_EQ(run.out.rfind("usage: quorvex-show [FILE]\n", 0), 0u) << help << ": " << run.out;
        EXPECT_EQ(run.err, "") << help;
    }
    const std::vector<std::string> wrong[] = {{"-x"}, {"A.DAT", "B.DAT"}};
    for (const auto& args : wrong) {
        auto run = RunWithPipes(Program{.binary = QUORVEX_SHOW_BINARY, .args = args}, "");
        EXPECT_EQ(run.status.code, 2) << args[0];
        EXPECT_EQ(run.out, "") << args[0];
        EXPECT_EQ(run.err.rfind("usage: quorvex-show [FILE]", 0), 0u) << run.err;
    }
}

}  // namespace
