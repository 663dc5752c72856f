// The real program on a pseudo-terminal: it prints where the cursor stood,
// scrolls only the text window, keeps keys typed ahead of the cursor report,
// and leaves the terminal as it found it however it ends (a normal end, an
// error end, a signal), also on a dumb terminal and under NO_COLOR.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e/pty_harness.h"
#include "shared/address_sanitizer.h"

namespace quorvex::test {
namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
const std::string kOpening = "Opening Configuration File";
const std::string kKeyPrompt = "Hit any key to return to system";

// The screen an earlier program left: "earlier N" on rows 1 to 24, a marker
// far right on the bottom row, and the cursor at (row, 1).
void DrawEarlierScreen(PtySession& term, int cursor_row) {
    for (int row = 1; row < kRows; ++row) term.Feed("\x1b[" + std::to_string(row) + "Hearlier " + std::to_string(row));
    term.Feed("\x1b[25;60Hbottom marker");
    term.Feed("\x1b[" + std::to_string(cursor_row) + "H");
}

int RowOf(const PtySession& term, const std::string& text) {
    for (int row = 1; row <= term.Rows(); ++row)
        if (term.RowText(row).find(text) != std::string::npos) return row;
    return 0;
}

std::string Trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

Program InEmptyFolder(const ScratchDir& dir) {
    return Program{.binary = QUORVEX_BINARY, .env = {{"QUORVEX_DRIVE_C", dir.Path()}}, .cwd = dir.Path()};
}

// What the terminal shows is as before the run: the cursor shown in the
// shape it had, the cursor keys and the keypad sending what they sent, the
// colours reset, and no scrolling region left (a line feed on the bottom row
// scrolls the whole screen).
void ExpectScreenStateBack(PtySession& term) {
    PtySession untouched(kRows, kColumns);
    EXPECT_TRUE(term.CursorVisible());
    EXPECT_EQ(term.CursorShape(), untouched.CursorShape());
    for (VTermKey key : {VTERM_KEY_UP, VTERM_KEY_HOME, VTERM_KEY_KP_1, VTERM_KEY_KP_ENTER})
        EXPECT_EQ(term.KeySends(key), untouched.KeySends(key)) << "key " << key;
    term.Feed("\x1b[25;1Hafter the run\n");
    EXPECT_EQ(term.RowText(kRows - 1).substr(0, 14), "after the run ");
    EXPECT_EQ(term.CellAt(kRows - 1, 1).fg, -1);
    EXPECT_EQ(term.CellAt(kRows - 1, 1).bg, -1);
    EXPECT_FALSE(term.CellAt(kRows - 1, 1).blink);
}

// The terminal as it was: the same modes, and the screen's state as above.
void ExpectTerminalRestored(PtySession& term) {
    EXPECT_TRUE(SameModes(term.ModesBefore(), term.ModesNow()));
    ExpectScreenStateBack(term);
}

// A missing configuration file is an error end: the report, then the key
// prompt, then the end after a key.
TEST(TerminalEndToEnd, PrintsWhereTheCursorStoodAndRestoresAfterAnErrorEnd) {
    ScratchDir dir;
    PtySession term(kRows, kColumns);
    DrawEarlierScreen(term, 5);
    term.Start(InEmptyFolder(dir));
    ASSERT_TRUE(term.WaitForText(kKeyPrompt)) << term.ScreenText();

    EXPECT_EQ(Trimmed(term.RowText(5)), kOpening);
    for (int column = 1; column <= static_cast<int>(kOpening.size()); ++column) {
        EXPECT_EQ(term.CellAt(5, column).fg, 11) << column;  // light cyan
        EXPECT_EQ(term.CellAt(5, column).bg, 0) << column;  // black
        EXPECT_FALSE(term.CellAt(5, column).blink) << column;
    }
    for (int row = 1; row < 5; ++row) EXPECT_EQ(Trimmed(term.RowText(row)), "earlier " + std::to_string(row));
    EXPECT_GT(RowOf(term, "File not found"), 5);
    EXPECT_GT(RowOf(term, kKeyPrompt), RowOf(term, "File not found"));
    EXPECT_NE(term.RowText(kRows).find("bottom marker"), std::string::npos);  // untouched while running

    const int prompt_row = RowOf(term, kKeyPrompt);
    ASSERT_TRUE(term.PressUntilExit("x"));
    EXPECT_TRUE(term.Exit().exited);
    EXPECT_EQ(term.Exit().code, 53);
    EXPECT_EQ(term.RowText(kRows), std::string(kColumns, ' '));  // blanked at the end
    // The program left the cursor on the row after the prompt, where standard
    // error (the same terminal) then wrote its one line, which names host
    // paths and so may wrap onto the rows below.
    EXPECT_EQ(term.RowText(prompt_row + 1).rfind("quorvex: ", 0), 0u) << term.ScreenText();
    EXPECT_GE(term.CursorRow(), prompt_row + 2);
    EXPECT_EQ(term.CursorColumn(), 1);
    EXPECT_EQ(Trimmed(term.RowText(5)), kOpening);  // the screen keeps its text
    ExpectTerminalRestored(term);
}

// The end after a break and after an error end, with the function-key label
// row shown by Ctrl+T while the answer was typed: the row stays through the
// key prompt, and the end takes it away, leaving the bottom row blank in the
// terminal's own colours, and shows the cursor at the print position (the
// start of the row after the prompt) in the shape it had before the run.
// Standard error goes elsewhere, so that nothing is written after the end.
TEST(TerminalEndToEnd, EndTakesTheLabelRowAwayAndShowsTheCursorAtThePrintPosition) {
    const struct {
        const char* name;
        const char* configuration;
        const char* answer;
        const char* on_screen;
        int exit_status;
    } cases[] = {
        {"break", "C:\\STATUS.DAT\r\n", "ab\x03", "ab*Break*", 130},
        {"error end", "C:\\NOWHERE\\STATUS.DAT\r\n", "3\r", "Path not found", 76},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.Write("QUORVEX.CFG", c.configuration);
        PtySession term(kRows, kColumns);
        const int shape_before = term.CursorShape();
        DrawEarlierScreen(term, 1);
        Program program = InEmptyFolder(dir);
        program.before_exec = [] {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
        };
        term.Start(program);
        ASSERT_TRUE(term.WaitForText("What is your status, SysOp? ")) << term.ScreenText();
        term.Send("\x14");
        ASSERT_TRUE(term.WaitForText("9       10")) << term.ScreenText();
        ASSERT_EQ(term.RowText(kRows).substr(0, 10), "1       2 ");
        term.Send(c.answer);
        ASSERT_TRUE(term.WaitForText(kKeyPrompt)) << term.ScreenText();
        EXPECT_NE(RowOf(term, c.on_screen), 0) << term.ScreenText();
        EXPECT_EQ(term.RowText(kRows).substr(0, 10), "1       2 ") << "the label row stays until the end";

        const int prompt_row = RowStartingWith(term, kKeyPrompt);
        ASSERT_GT(prompt_row, 0);
        ASSERT_LT(prompt_row, kRows - 1) << "the end would scroll";
        ASSERT_TRUE(term.PressUntilExit("x"));
        EXPECT_TRUE(term.Exit().exited);
        EXPECT_EQ(term.Exit().code, c.exit_status);
        EXPECT_EQ(term.RowText(kRows), std::string(kColumns, ' ')) << term.ScreenText();
        int coloured = 0;  // the first cell of the bottom row not in the terminal's own colours
        for (int column = kColumns; column >= 1; --column)
            if (term.CellAt(kRows, column).bg != -1 || term.CellAt(kRows, column).fg != -1) coloured = column;
        EXPECT_EQ(coloured, 0) << "background " << term.CellAt(kRows, coloured).bg;
        EXPECT_TRUE(term.CursorVisible());
        EXPECT_EQ(term.CursorShape(), shape_before);
        EXPECT_EQ(term.CursorRow(), prompt_row + 1);
        EXPECT_EQ(term.CursorColumn(), 1);
        EXPECT_EQ(term.RowText(prompt_row).substr(0, kKeyPrompt.size()), kKeyPrompt) << "the screen keeps its text";
        ExpectTerminalRestored(term);
    }
}

// Standard error is the same terminal here, and its one line comes only
// once the terminal is put back: the screen drawn again from what the
// program wrote up to that line already shows the cursor at the print
// position, the bottom row blank, and the colours, the cursor and the key
// modes as before the run. The run asks its question first, so that the
// cursor and the keys were set for typing.
TEST(TerminalEndToEnd, StandardErrorLineComesAfterTheTerminalIsPutBack) {
    ScratchDir dir;
    dir.Write("QUORVEX.CFG", "C:\\NOWHERE\\STATUS.DAT\r\n");
    PtySession term(kRows, kColumns);
    DrawEarlierScreen(term, 5);
    term.Start(InEmptyFolder(dir));
    ASSERT_TRUE(term.WaitForText("What is your status, SysOp? ")) << term.ScreenText();
    term.Send("3\r");
    ASSERT_TRUE(term.WaitForText(kKeyPrompt)) << term.ScreenText();
    ASSERT_TRUE(term.PressUntilExit("x"));
    EXPECT_EQ(term.Exit().code, 76);
    const std::string& raw = term.RawOutput();
    const std::size_t line = raw.find("quorvex: ");
    ASSERT_NE(line, std::string::npos) << term.ScreenText();
    EXPECT_EQ(raw.find('\x1b', line), std::string::npos) << "sent to the terminal after the line";

    PtySession up_to_the_line(kRows, kColumns);
    DrawEarlierScreen(up_to_the_line, 5);
    up_to_the_line.Feed(std::string_view(raw).substr(0, line));
    const int prompt_row = RowStartingWith(up_to_the_line, kKeyPrompt);
    ASSERT_GT(prompt_row, 0) << up_to_the_line.ScreenText();
    EXPECT_EQ(up_to_the_line.CursorRow(), prompt_row + 1);
    EXPECT_EQ(up_to_the_line.CursorColumn(), 1);
    EXPECT_EQ(up_to_the_line.RowText(kRows), std::string(kColumns, ' '));
    ExpectScreenStateBack(up_to_the_line);
}

// The terminal's modes are back before standard error is written. Standard
// error is a pipe that is already full, so the program waits in that write:
// while it waits, the terminal's modes are the ones it had before the run.
TEST(TerminalEndToEnd, StandardErrorWaitsUntilTheModesAreBack) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::fcntl(ends[1], F_SETPIPE_SZ, 4096);  // a smaller pipe where the host allows it
    ASSERT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
    std::size_t filled = 0;
    while (::write(ends[1], "f", 1) == 1) ++filled;
    ASSERT_EQ(::fcntl(ends[1], F_SETFL, 0), 0);

    ScratchDir dir;
    PtySession term(kRows, kColumns);
    DrawEarlierScreen(term, 5);
    Program program = InEmptyFolder(dir);
    const int err = ends[1];
    program.before_exec = [err] { ::dup2(err, 2); };
    term.Start(program);
    ::close(ends[1]);
    ASSERT_TRUE(term.WaitForText(kKeyPrompt)) << term.ScreenText();
    // A key, again until one comes after the prompt's pause and is taken.
    bool back = false;
    for (int attempt = 0; attempt < 15 && !back; ++attempt) {
        term.Send("x");
        // The modes and the shown cursor both come back before standard error's
        // write; the cursor's bytes may still be on their way through the pty
        // when the modes already match, so the wait is for both.
        back = term.WaitUntil(
            [&] { return SameModes(term.ModesBefore(), term.ModesNow()) && term.CursorVisible(); }, 300);
    }
    EXPECT_TRUE(back) << "the modes are not back while standard error waits";
    EXPECT_TRUE(term.Running()) << "standard error took its line before the modes were back";
    EXPECT_TRUE(term.CursorVisible());

    std::string written;
    for (;;) {
        pollfd ready{ends[0], POLLIN, 0};
        if (::poll(&ready, 1, 5000) <= 0) break;
        char block[4096];
        const ssize_t n = ::read(ends[0], block, sizeof block);
        if (n <= 0) break;
        written.append(block, static_cast<std::size_t>(n));
    }
    ::close(ends[0]);
    ASSERT_TRUE(term.WaitForExit());
    EXPECT_EQ(term.Exit().code, 53);
    ASSERT_GE(written.size(), filled);
    EXPECT_TRUE(written.substr(filled).starts_with("quorvex: ")) << written.substr(filled);
    EXPECT_TRUE(SameModes(term.ModesBefore(), term.ModesNow()));
}

// From the bottom row the window scrolls before the first line, and every
// scroll moves rows 1 to 24 only.
TEST(TerminalEndToEnd, StartedOnTheBottomRowScrollsOnlyTheWindow) {
    ScratchDir dir;
    PtySession term(kRows, kColumns);
    DrawEarlierScreen(term, kRows);
    term.Start(InEmptyFolder(dir));
    ASSERT_TRUE(term.WaitForText(kKeyPrompt)) << term.ScreenText();

    const int last_earlier = RowOf(term, "earlier 24");
    ASSERT_GT(last_earlier, 0) << term.ScreenText();
    const int scrolls = 24 - last_earlier;
    EXPECT_GE(scrolls, 1);
    for (int n = scrolls + 1; n <= 24; ++n)
        EXPECT_EQ(Trimmed(term.RowText(n - scrolls)), "earlier " + std::to_string(n)) << term.ScreenText();
    EXPECT_EQ(Trimmed(term.RowText(last_earlier + 1)), kOpening);
    EXPECT_EQ(RowOf(term, kKeyPrompt), kRows - 1);
    EXPECT_NE(term.RowText(kRows).find("bottom marker"), std::string::npos) << term.ScreenText();

    ASSERT_TRUE(term.PressUntilExit("x"));
    EXPECT_EQ(term.Exit().code, 53);
    ExpectTerminalRestored(term);
}

// A terminal far taller than any screen: drawing starts where the cursor
// stands, also below row 500, and nothing else of the screen is touched.
TEST(TerminalEndToEnd, TallTerminalDrawsWhereTheCursorStands) {
    ScratchDir dir;
    dir.Write("QUORVEX.CFG", "C:\\QUORVEX.DAT\r\n");
    PtySession term(600, 120);
    term.Feed("\x1b[599;100Hbelow the cursor\x1b[550;1H");
    term.Start(Program{.binary = QUORVEX_BINARY, .env = {{"QUORVEX_DRIVE_C", dir.Path()}}, .cwd = dir.Path()});
    ASSERT_TRUE(term.WaitForText("What is your status, SysOp? ")) << term.RowText(550);
    EXPECT_EQ(Trimmed(term.RowText(550)), kOpening);
    EXPECT_EQ(Trimmed(term.RowText(565)), "What is your status, SysOp?");
    EXPECT_EQ(Trimmed(term.RowText(549)), "");
    EXPECT_EQ(Trimmed(term.RowText(599)), std::string(99, ' ') + "below the cursor");
    term.Send("3\r");
    ASSERT_TRUE(term.WaitForExit());
    EXPECT_EQ(term.Exit().code, 0);
    EXPECT_EQ(Trimmed(term.RowText(566)).substr(0, 38), "Quorvex info successfully exported to:");
}

// A window of 10,000 by 10,000 cells costs what is drawn in it, not its
// area: a normal end and an error end both run in 100,000 KiB of address
// space, as `ulimit -v 100000` leaves it. The pseudo-terminal says it is
// that large; the emulator stays small.
TEST(TerminalEndToEnd, AHugeWindowRunsInLittleMemory) {
    if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
    struct Case {
        const char* what;
        bool configured;
        int code;
    };
    for (const Case& c : {Case{"normal end", true, 0}, Case{"error end", false, 53}}) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        if (c.configured) dir.Write("QUORVEX.CFG", "C:\\QUORVEX.DAT\r\n");
        PtySession term(kRows, kColumns);
        Program program{.binary = QUORVEX_BINARY, .env = {{"QUORVEX_DRIVE_C", dir.Path()}}, .cwd = dir.Path()};
        program.before_exec = [] {
            struct winsize huge {};
            huge.ws_row = 10000;
            huge.ws_col = 10000;
            ::ioctl(0, TIOCSWINSZ, &huge);
            const struct rlimit limit {100000ul << 10, 100000ul << 10};
            ::setrlimit(RLIMIT_AS, &limit);
        };
        term.Start(program);
        if (c.configured) {
            ASSERT_TRUE(term.WaitForText("What is your status, SysOp? ")) << term.RawOutput();
            term.Send("3\r");
            ASSERT_TRUE(term.WaitForExit()) << term.RawOutput();
            EXPECT_NE(term.RawOutput().find("Quorvex info successfully exported to:"), std::string::npos);
            EXPECT_TRUE(dir.Exists("QUORVEX.DAT"));
        } else {
            ASSERT_TRUE(term.WaitForText(kKeyPrompt)) << term.RawOutput();
            ASSERT_TRUE(term.PressUntilExit("x"));
        }
        EXPECT_EQ(term.Exit().code, c.code) << term.RawOutput();
        EXPECT_EQ(term.RawOutput().find("Out of memory"), std::string::npos);
        ExpectTerminalRestored(term);
    }
}

// A signal while the program waits in raw mode at the key prompt: the
// terminal is put back and the program dies of that signal.
TEST(TerminalEndToEnd, RestoredAfterASignal) {
    for (int signo : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signo));
        ScratchDir dir;
        PtySession term(kRows, kColumns);
        DrawEarlierScreen(term, 5);
        term.Start(InEmptyFolder(dir));
        ASSERT_TRUE(term.WaitForText(kKeyPrompt)) << term.ScreenText();
        term.Kill(signo);
        ASSERT_TRUE(term.WaitForExit());
        EXPECT_FALSE(term.Exit().exited);
        EXPECT_EQ(term.Exit().signal, signo);
        ExpectTerminalRestored(term);
    }
}

// A terminal that does not report its cursor: after the wait, printing
// starts as if the cursor stood on the bottom row.
TEST(TerminalEndToEnd, WithoutACursorReportPrintsFromTheWindowsLastRow) {
    ScratchDir dir;
    PtySession term(kRows, kColumns);
    DrawEarlierScreen(term, 5);
    term.HoldAnswers();
    term.Start(InEmptyFolder(dir));
    ASSERT_TRUE(term.WaitForText(kKeyPrompt)) << term.ScreenText();
    EXPECT_EQ(RowOf(term, kKeyPrompt), kRows - 1);
    EXPECT_EQ(RowOf(term, "earlier 5"), 0) << "the window scrolled: the earlier rows moved up";
    EXPECT_NE(term.RowText(kRows).find("bottom marker"), std::string::npos);
    ASSERT_TRUE(term.PressUntilExit("x"));
    ExpectTerminalRestored(term);
}

// Keys typed before the terminal answered the cursor query are the first
// keys of the question.
TEST(TerminalEndToEnd, KeysTypedAheadOfTheCursorReportAreKept) {
    ScratchDir dir;
    dir.Write("QUORVEX.CFG", "C:\\STATUS.DAT\r\n");
    PtySession term(kRows, kColumns);
    DrawEarlierScreen(term, 3);
    term.HoldAnswers();
    term.Start(InEmptyFolder(dir));
    ASSERT_TRUE(term.WaitForOutput("\x1b[6n"));
    term.Send("3\r");
    term.ReleaseAnswers();
    ASSERT_TRUE(term.WaitForExit()) << term.ScreenText();
    EXPECT_EQ(term.Exit().code, 0);
    EXPECT_NE(RowOf(term, "What is your status, SysOp? 3"), 0) << term.ScreenText();
    EXPECT_NE(dir.Read("STATUS.DAT").find("At work."), std::string::npos);
    EXPECT_EQ(Trimmed(term.RowText(3)), kOpening);  // printed where the cursor stood
    EXPECT_EQ(Trimmed(term.RowText(4)), "Zentaphor -- By Torvalen");
    ExpectTerminalRestored(term);
}

TEST(TerminalEndToEnd, DumbTerminalGetsNoEscapeSequence) {
    ScratchDir dir;
    PtySession term(kRows, kColumns);
    term.Feed("\x1b[25H");
    Program program = InEmptyFolder(dir);
    program.env.push_back({"TERM", "dumb"});
    term.Start(program);
    ASSERT_TRUE(term.WaitForText(kKeyPrompt)) << term.ScreenText();
    // A new window size is nothing to a teletype; the key is still taken.
    term.Resize(kRows + 5, kColumns + 20);
    ASSERT_TRUE(term.PressUntilExit("x"));
    EXPECT_EQ(term.Exit().code, 53);
    EXPECT_EQ(term.RawOutput().find('\x1b'), std::string::npos);
    EXPECT_EQ(term.RawOutput().find(kOpening), 0u);
    EXPECT_EQ(RowOf(term, kKeyPrompt), RowOf(term, "File not found") + 2);
    EXPECT_TRUE(SameModes(term.ModesBefore(), term.ModesNow()));
}

// NO_COLOR set to any text turns colour off; set to the empty text it is as
// if it were not set, and the colours stay on.
TEST(TerminalEndToEnd, NoColorSendsNoColours) {
    const struct {
        const char* value;
        bool colour;
    } cases[] = {{"1", false}, {"0", false}, {"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("NO_COLOR='") + c.value + "'");
        ScratchDir dir;
        PtySession term(kRows, kColumns);
        DrawEarlierScreen(term, 5);
        Program program = InEmptyFolder(dir);
        program.env.push_back({"NO_COLOR", c.value});
        term.Start(program);
        ASSERT_TRUE(term.WaitForText(kKeyPrompt)) << term.ScreenText();
        EXPECT_EQ(Trimmed(term.RowText(5)), kOpening);
        EXPECT_EQ(term.CellAt(5, 1).fg, c.colour ? 11 : -1);
        EXPECT_EQ(term.CellAt(5, 1).bg, c.colour ? 0 : -1);
        ASSERT_TRUE(term.PressUntilExit("x"));
        if (!c.colour) {
            const std::string& raw = term.RawOutput();
            for (std::size_t at = raw.find("\x1b["); at != std::string::npos; at = raw.find("\x1b[", at + 1)) {
                const std::size_t end = raw.find_first_not_of("0123456789;? ", at + 2);
                ASSERT_NE(end, std::string::npos);
                EXPECT_NE(raw[end], 'm') << "a rendition sequence at " << at;
            }
        }
        ExpectTerminalRestored(term);
    }
}

// The key prompt needs the operator at the console on both ends. Standard
// input from a file, the null device or a pipe with standard output on the
// terminal, or standard output into a file with the keyboard on the
// terminal: the error end shows its report on whichever end is the screen,
// writes no prompt and waits for no key.
TEST(TerminalEndToEnd, NoKeyPromptUnlessBothEndsAreTheTerminal) {
    enum class Redirected { InputFromAFile, InputFromTheNullDevice, InputFromAPipe, OutputToAFile };
    const struct {
        const char* name;
        Redirected redirected;
    } cases[] = {
        {"input from a file", Redirected::InputFromAFile},
        {"input from the null device", Redirected::InputFromTheNullDevice},
        {"input from a pipe", Redirected::InputFromAPipe},
        {"output to a file", Redirected::OutputToAFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        // Keys the prompt would take from redirected input, if it came.
        dir.Write("INPUT", "xyz\r");
        PtySession term(kRows, kColumns);
        DrawEarlierScreen(term, 5);
        Program program = InEmptyFolder(dir);
        const std::string input = dir.Path() + "/INPUT";
        const std::string output = dir.Path() + "/OUTPUT";
        const Redirected redirected = c.redirected;
        program.before_exec = [redirected, input, output] {
            int fd = -1;
            int onto = 0;
            switch (redirected) {
                case Redirected::InputFromAFile:
                    fd = ::open(input.c_str(), O_RDONLY);
                    break;
                case Redirected::InputFromTheNullDevice:
                    fd = ::open("/dev/null", O_RDONLY);
                    break;
                case Redirected::InputFromAPipe: {
                    int ends[2];
                    if (::pipe(ends) != 0) ::_exit(125);
                    ::close(ends[1]);
                    fd = ends[0];
                    break;
                }
                case Redirected::OutputToAFile:
                    fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                    onto = 1;
                    break;
            }
            if (fd < 0 || ::dup2(fd, onto) != onto) ::_exit(125);
        };
        term.Start(program);
        ASSERT_TRUE(term.WaitForExit()) << "waits for a key:\n" << term.ScreenText();
        EXPECT_TRUE(term.Exit().exited);
        EXPECT_EQ(term.Exit().code, 53);
        EXPECT_EQ(RowOf(term, kKeyPrompt), 0) << term.ScreenText();
        if (redirected == Redirected::OutputToAFile) {
            EXPECT_NE(dir.Read("OUTPUT").find("\r\nFile not found in module QUORVEXB at address "), std::string::npos)
                << dir.Read("OUTPUT");
            EXPECT_EQ(dir.Read("OUTPUT").find(kKeyPrompt), std::string::npos) << dir.Read("OUTPUT");
        } else {
            EXPECT_GT(RowOf(term, "File not found in module QUORVEXB at address "), 5) << term.ScreenText();
        }
        ExpectTerminalRestored(term);
    }
}

// Neither standard input nor output a terminal: nothing but the printed
// bytes, and no wait for a key.
TEST(TerminalEndToEnd, RedirectedRunSendsNoEscapes) {
    ScratchDir dir;
    PipeRun run = RunWithPipes(InEmptyFolder(dir), "");
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status.code, 53);
    EXPECT_EQ(run.out.substr(0, kOpening.size() + 2), kOpening + "\r\n");
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.out.find(kKeyPrompt), std::string::npos);
}

}  // namespace
}  // namespace quorvex::test
