// The display-file viewer: the @X codes as colours on a terminal, plain text
// into a pipe, the display file found through QUORVEX.CFG or a DOS name as
// quorvex finds it, and a clear error for what it cannot show.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/pty_harness.h"
#include "shared/program_on_path.h"

namespace {

using quorvex::test::OnPath;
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

    // A host path it cannot show is told as quorvex tells a file: the name,
    // the host path and what to do; what quorvex refuses as a Path/File
    // access error ends with 75, as quorvex does. A FIFO is refused without
    // waiting for a writer.
    const std::string d = dir.Path();
    ASSERT_EQ(::mkfifo((d + "/FIFO").c_str(), 0600), 0);
    struct Bad {
        std::string arg;
        std::string error;
        int status;
    } cases[] = {
        {d + "/MISSING", d + "/MISSING: there is no file " + d + "/MISSING; check the name", 1},
        {"nosuch", "nosuch: there is no file " + d + "/nosuch; check the name", 1},
        {d + "/NOFOLDER/X", d + "/NOFOLDER/X: the folder " + d + "/NOFOLDER does not exist; create it or correct the path",
         1},
        {d, d + ": " + d + " is a folder, not a file; name a file", 75},
        {d + "/FIFO",
         d + "/FIFO: " + d +
             "/FIFO is a FIFO (named pipe), not a disk file; only a regular file is opened under a file "
             "name (NUL and CON are the devices): name a regular file",
         75},
        {d + "/ZEROS", d + "/ZEROS: not a display file (it holds NUL bytes)", 1},
    };
    for (const Bad& c : cases) {
        auto run = RunWithPipes(Program{.binary = QUORVEX_SHOW_BINARY, .args = {c.arg}, .cwd = d}, "", 5000);
        EXPECT_FALSE(run.timed_out) << c.arg;
        EXPECT_EQ(run.status.code, c.status) << c.arg;
        EXPECT_EQ(run.out, "") << c.arg;
        EXPECT_EQ(run.err, "quorvex-show: " + c.error + "\n");
    }

    // A name's bytes reach standard error quoted as a shell word: an escape
    // sequence in a path or an option acts on nothing.
    const std::string titled = d + "/\x1b]2;owned\a";
    for (const std::vector<std::string>& args : {std::vector<std::string>{titled}, {"-\x1b[2J"}}) {
        auto run = RunWithPipes(Program{.binary = QUORVEX_SHOW_BINARY, .args = args}, "");
        EXPECT_NE(run.status.code, 0);
        EXPECT_EQ(run.err.find_first_of("\x1b\a"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("$'\\033'"), std::string::npos) << run.err;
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
// same for what the host refused and the run-time error of a refused name;
// a DOS name with a drive and no backslash, as the shell leaves one typed
// without quotes, is told to be quoted.
TEST(ShowDisplayFile, SaysWhyItFindsNoFile) {
    const std::string quote = "a shell takes away backslashes typed without quotes";
    struct Case {
        const char* what;
        std::string configuration;  // empty: no QUORVEX.CFG
        std::vector<std::string> args;
        std::vector<std::string> words;  // each somewhere in the line
        bool unquoted = false;           // told to quote the name
        bool drive_c_unset = false;      // QUORVEX_DRIVE_C left out
    } cases[] = {
        {"drive C: unset", "", {"C:\\QVNONE\\QUORVEX.DAT"},
         {"drive C: is / because QUORVEX_DRIVE_C is unset, and the folder /QVNONE does not exist there; set "
          "QUORVEX_DRIVE_C to the folder that is drive C:'s root"},
         false, true},
        {"backslashes the shell took away", "", {"C:PCBGENSTATUS"},
         {"C:PCBGENSTATUS", quote + ", so put the name in single quotes (quorvex-show 'C:\\PCB\\GEN\\STATUS')"}, true},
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
        Program program = ShowIn(board, c.args);
        if (c.drive_c_unset) {
            program.env.clear();
            program.unset.push_back("QUORVEX_DRIVE_C");
        }
        auto run = RunWithPipes(program, "");
        EXPECT_EQ(run.status.code, 1) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_EQ(run.err.rfind("quorvex-show: ", 0), 0u) << c.what << ": " << run.err;
        for (const std::string& word : c.words)
            EXPECT_NE(run.err.find(word), std::string::npos) << c.what << ": no " << word << " in " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": one line: " << run.err;
        EXPECT_EQ(run.err.find(quote) != std::string::npos, c.unquoted) << c.what << ": " << run.err;
    }
}

TEST(ShowDisplayFile, HelpAndAWrongCommandLine) {
    for (const char* help : {"-h", "--help"}) {
        auto run = RunWithPipes(Program{.binary = QUORVEX_SHOW_BINARY, .args = {help}}, "");
        EXPECT_EQ(run.status.code, 0) << help;
        EXPECT_EQ(run.out.rfind("usage: quorvex-show [--ansi | --html] [FILE]\n", 0), 0u) << help << ": " << run.out;
        EXPECT_EQ(run.err, "") << help;
    }
    // What is wrong comes first, then the usage.
    struct Wrong {
        std::vector<std::string> args;
        std::string what;
    } wrong[] = {
        {{"-x"}, "unknown option -x"},
        {{"--ansi", "-"}, "unknown option -"},
        {{"A.DAT", "B.DAT"}, "one FILE at most"},
        {{"--html", "--ansi"}, "--ansi and --html exclude each other"},
    };
    for (const Wrong& w : wrong) {
        auto run = RunWithPipes(Program{.binary = QUORVEX_SHOW_BINARY, .args = w.args}, "");
        EXPECT_EQ(run.status.code, 2) << w.what;
        EXPECT_EQ(run.out, "") << w.what;
        EXPECT_EQ(run.err, "quorvex-show: " + w.what +
                               "\nusage: quorvex-show [--ansi | --html] [FILE] (quorvex-show --help tells more)\n");
    }
    // After "--" a name that starts with a dash is a file.
    ScratchDir dir;
    dir.Write("-x", kDisplayFile);
    auto dashed = RunWithPipes(Program{.binary = QUORVEX_SHOW_BINARY, .args = {"--", "-x"}, .cwd = dir.Path()}, "");
    EXPECT_EQ(dashed.status.code, 0) << dashed.err;
    EXPECT_EQ(dashed.out, kShownPlain);
}

const std::string kAnsiArt =
    "\x1b[0;1;34;40mQuorvex 1.0\xE1" "F -- Lumiquest\r\n"
    "\x1b[0;1;32;40mWritten by Torvalen of Tamberlune BBS \xFE 305-555-0142\r\n"
    " \r\n"
    "\x1b[0;1;36;40mYour SysOp is: \r\n"
    "At work.\r\n"
    "\x1b[0m";

// Whether a renderer of ANSI art (ansilove) and python3, to read its
// pictures back, are installed.
bool CanRenderAnsiArt() { return !OnPath("ansilove").empty() && !OnPath("python3").empty(); }

// The art as the renderer of ANSI art draws it, read back by
// png_text_rows.py: the picture's size, then a line for each row of cells
// with the colours it shows.
std::string RenderedRows(const ScratchDir& board, const std::string& art) {
    board.Write("STATUS.ANS", art);
    auto rendered = RunWithPipes(Program{.binary = OnPath("ansilove"),
                                         .args = {"-o", board.Path() + "/STATUS.PNG", board.Path() + "/STATUS.ANS"}},
                                 "");
    EXPECT_EQ(rendered.status.code, 0) << rendered.out << rendered.err;
    auto rows = RunWithPipes(Program{.binary = OnPath("python3"),
                                     .args = {QUORVEX_E2E_SOURCE_DIR "/png_text_rows.py", board.Path() + "/STATUS.PNG"}},
                             "");
    EXPECT_EQ(rows.status.code, 0) << rows.err;
    return rows.out;
}

TEST(ShowDisplayFile, AnsiArtForOtherBoards) {
    ScratchDir board;
    board.Write("QUORVEX.CFG", "\r\n");
    board.Write("PCB/QUORVEX.DAT", kDisplayFile);
    for (const auto& args : {std::vector<std::string>{"--ansi"}, {"--ansi", board.Path() + "/PCB/QUORVEX.DAT"}}) {
        auto run = RunWithPipes(ShowIn(board, args), "");
        EXPECT_EQ(run.status.code, 0) << run.err;
        EXPECT_EQ(run.out, kAnsiArt) << args.size();
        EXPECT_EQ(run.err, "");
    }

    // Code page 437 bytes are not written to a terminal: only the line of
    // standard error (the terminal too here) comes.
    PtySession term(25, 80);
    term.Start(ShowIn(board, {"--ansi"}));
    ASSERT_TRUE(term.WaitForExit());
    EXPECT_EQ(term.Exit().code, 1);
    EXPECT_EQ(term.RawOutput(),
              "quorvex-show: --ansi writes code page 437 bytes for a board, not for this terminal; "
              "redirect it to a file (quorvex-show --ansi > STATUS.ANS)\r\n");

    // A renderer of ANSI art draws it: five rows of 8 by 16 pixel cells
    // on 80 columns, each row in the colour its code set.
    if (!CanRenderAnsiArt()) GTEST_SKIP() << "ansilove or python3 is not installed";
    EXPECT_EQ(RenderedRows(board, kAnsiArt), "640x80\n5555FF\n55FF55\n\n55FFFF\n55FFFF\n");
}

// Every foreground on its own row, drawn by a renderer of ANSI art in the
// colours of the PC palette: the bright ones (dark grey first) too.
TEST(ShowDisplayFile, AnsiArtInEveryForegroundAsARendererDrawsIt) {
    if (!CanRenderAnsiArt()) GTEST_SKIP() << "ansilove or python3 is not installed";
    ScratchDir board;
    board.Write("QUORVEX.CFG", "\r\n");
    std::string file;
    for (const char digit : std::string("0123456789ABCDEF")) file += std::string("@X0") + digit + "colour\r\n";
    board.Write("PCB/QUORVEX.DAT", file);
    auto run = RunWithPipes(ShowIn(board, {"--ansi"}), "");
    ASSERT_EQ(run.status.code, 0) << run.err;
    // Black on black shows nothing.
    EXPECT_EQ(RenderedRows(board, run.out),
              "640x256\n\n0000AA\n00AA00\n00AAAA\nAA0000\nAA00AA\nAA5500\nAAAAAA\n"
              "555555\n5555FF\n55FF55\n55FFFF\nFF5555\nFF55FF\nFFFF55\nFFFFFF\n");
}

std::string Span(const std::string& colour, const std::string& text) {
    return "<span style=\"color:#" + colour + ";background-color:#000000\">" + text + "</span>\n";
}

TEST(ShowDisplayFile, HtmlForTheWeb) {
    ScratchDir board;
    board.Write("QUORVEX.CFG", "\r\n");
    board.Write("PCB/QUORVEX.DAT", kDisplayFile);
    auto run = RunWithPipes(ShowIn(board, {"--html"}), "");
    EXPECT_EQ(run.status.code, 0) << run.err;
    EXPECT_EQ(run.out,
              "<style>.quorvex-blink{animation:quorvex-blink 1s step-end infinite}"
              "@keyframes quorvex-blink{50%{color:transparent}}</style>\n"
              "<pre class=\"quorvex\" style=\"color:#AAAAAA;background-color:#000000\">\n" +
                  Span("5555FF", "Quorvex 1.0ßF -- Lumiquest") +
                  Span("55FF55", "Written by Torvalen of Tamberlune BBS ■ 305-555-0142") + Span("55FF55", " ") +
                  Span("55FFFF", "Your SysOp is: ") + Span("55FFFF", "At work.") + "</pre>\n");
    EXPECT_EQ(run.err, "");

    // Python's HTML parser reads the fragment as spans of palette colours
    // in one pre element whose text is the plain text, whatever the file
    // holds: markup, references, quotes, control and code page bytes.
    const std::string python = OnPath("python3");
    if (python.empty()) GTEST_SKIP() << "python3 is not installed";
    const std::string files[] = {
        kDisplayFile,
        "\r\n@X1F</pre><script>alert('x')</script>&amp; &#60; \"q\" @X8Cblink\r\n"
        "<!-- not a comment --> <![CDATA[ ]]> <?pi?> \x1b[2J\a\x0c\r\x1a\x7f\x9b\xc4\xfe\r\n@X0G<span style=x>",
    };
    for (const std::string& file : files) {
        board.Write("PCB/QUORVEX.DAT", file);
        auto plain = RunWithPipes(ShowIn(board, {}), "");
        ASSERT_EQ(plain.status.code, 0) << plain.err;
        board.Write("PLAIN.TXT", plain.out);
        auto html = RunWithPipes(ShowIn(board, {"--html"}), "");
        ASSERT_EQ(html.status.code, 0) << html.err;
        auto check = RunWithPipes(
            Program{.binary = python, .args = {QUORVEX_E2E_SOURCE_DIR "/html_fragment_check.py", board.Path() + "/PLAIN.TXT"}},
            html.out);
        EXPECT_EQ(check.status.code, 0) << check.out << check.err << "\n" << html.out;
    }
}

// On the terminal a display file's bytes are glyphs and nothing else: a
// bell, a form feed, a vertical tab, a lone CR, an escape sequence or the
// cursor-moving bytes neither ring nor clear nor move.
TEST(ShowDisplayFile, NoByteOfTheFileActsOnTheTerminal) {
    std::string controls;
    for (int b = 1; b < 32; ++b)
        if (b != '\n') controls += static_cast<char>(b);
    controls += "\x7f\x9b[2J";
    ScratchDir dir;
    dir.Write("X.DAT", "@X0E" + controls + "\r\nafter\r\n");
    PtySession term(25, 80);
    term.Feed("kept above\r\n");
    term.Start(Program{.binary = QUORVEX_SHOW_BINARY, .args = {dir.Path() + "/X.DAT"}});
    ASSERT_TRUE(term.WaitForExit());
    EXPECT_EQ(term.Exit().code, 0);
    EXPECT_EQ(term.Bells(), 0);
    EXPECT_EQ(term.RowText(1).substr(0, 11), "kept above ");
    const std::string glyphs = quorvex::test::Cp437Text(controls);
    EXPECT_EQ(term.RowText(2).substr(0, glyphs.size()), glyphs);
    EXPECT_EQ(term.CellAt(2, 1).fg, 14);
    EXPECT_EQ(term.RowText(3).substr(0, 6), "after ");
    EXPECT_EQ(term.CursorRow(), 4);
    EXPECT_EQ(term.RawOutput().find('\a'), std::string::npos);
}

}  // namespace
