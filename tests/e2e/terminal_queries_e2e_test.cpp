// What the program asks the terminal at start and what it does with the
// answers: the cursor's colour and style put back as the terminal reported
// them at every way out, the replies kept out of the answer whenever and in
// whatever shape they come, and keys typed before the start read as typed.
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/pty_harness.h"

namespace quorvex::test {
namespace {

const std::string kQuestion = "What is your status, SysOp? ";
const std::string kKeyPrompt = "Hit any key to return to system";
const std::string kRunningColour = "rgb:aaaa/aaaa/aaaa";
// What the program sends first, in one write: the cursor's position, its
// colour, its style, and the device attributes, whose reply comes last.
const std::string kQueries = "\x1b[6n\x1b]12;?\x1b\\\x1bP$q q\x1b\\\x1b[c";

Program InFolder(const ScratchDir& dir) {
    return Program{.binary = QUORVEX_BINARY, .env = {{"QUORVEX_DRIVE_C", dir.Path()}}, .cwd = dir.Path()};
}

// A light theme's terminal: a black cursor, steady underline, which it
// reports (the colour ended by BEL, as st does whatever the query used).
void LightTheme(PtySession& term) {
    term.SetDefaultColours(0x000000, 0xFFFFFF);
    term.AnswerCursorColour("rgb:0000/0000/0000", "\a");
    term.Feed("\x1b[4 q\x1b[3H");
}

// The colour as reported, sent again, unless the program never set one.
void ExpectCursorAsFound(const PtySession& term) {
    if (!term.CursorColoursSet().empty()) {
        EXPECT_EQ(term.CursorColoursSet().back(), "rgb:0000/0000/0000");
    }
    EXPECT_EQ(term.CursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
    EXPECT_FALSE(term.CursorBlinks());
    EXPECT_TRUE(term.CursorVisible());
}

// A run answered "3" after replies that were not keys: it ended with 0,
// the display file holds that status, and the answer stands alone after
// the question.
void ExpectAnsweredAtWork(const PtySession& term, const ScratchDir& dir) {
    EXPECT_EQ(term.Exit().code, 0);
    const std::string file = dir.Read("STATUS.DAT");
    EXPECT_TRUE(file.ends_with("@X0BYour SysOp is: \r\nAt work.\r\n")) << testing::PrintToString(file);
    EXPECT_NE(RowStartingWith(term, kQuestion + "3 "), 0) << term.ScreenText();
}

// Every way out puts the reported colour and style back; while the program
// waits for keys, the cursor is light.
TEST(TerminalQueries, CursorPutBackAsReportedAtEveryEnd) {
    enum class End { Normal, Error, Break, Signal, Stop };
    for (End end : {End::Normal, End::Error, End::Break, End::Signal, End::Stop}) {
        SCOPED_TRACE(static_cast<int>(end));
        ScratchDir dir;
        if (end != End::Error) dir.Write("QUORVEX.CFG", "C:\\STATUS.DAT\r\n");
        PtySession term(25, 80);
        LightTheme(term);
        if (end == End::Stop)
            term.StartJob(InFolder(dir));
        else
            term.Start(InFolder(dir));
        ASSERT_TRUE(term.WaitForText(end == End::Error ? kKeyPrompt : kQuestion)) << term.ScreenText();
        // The key prompt shows no cursor; the question does, light.
        if (end != End::Error) {
            ASSERT_TRUE(term.WaitUntil([&] {
                return !term.CursorColoursSet().empty() && term.CursorColoursSet().back() == kRunningColour;
            })) << "the cursor is light while keys are awaited";
        }
        EXPECT_TRUE(term.RawOutput().starts_with(kQueries)) << testing::PrintToString(term.RawOutput().substr(0, 40));
        switch (end) {
            case End::Normal:
                term.Send("3\r");
                ASSERT_TRUE(term.WaitForExit());
                EXPECT_EQ(term.Exit().code, 0);
                break;
            case End::Error:
                ASSERT_TRUE(term.PressUntilExit("x"));
                EXPECT_EQ(term.Exit().code, 53);
                break;
            case End::Break:
                term.Send("\x03");
                ASSERT_TRUE(term.WaitForText(kKeyPrompt)) << term.ScreenText();
                ASSERT_TRUE(term.PressUntilExit("x"));
                EXPECT_EQ(term.Exit().code, 130);
                break;
            case End::Signal:
                term.Kill(SIGTERM);
                ASSERT_TRUE(term.WaitForExit());
                EXPECT_EQ(term.Exit().signal, SIGTERM);
                break;
            case End::Stop:
                term.Kill(SIGTSTP);
                ASSERT_TRUE(term.WaitForStop());
                ExpectCursorAsFound(term);
                // Taken back: light again, and put back at the end as well.
                term.Foreground();
                ASSERT_TRUE(term.WaitUntil([&] { return term.CursorColoursSet().back() == kRunningColour; }));
                term.Send("3\r");
                ASSERT_TRUE(term.WaitForExit());
                EXPECT_EQ(term.Exit().code, 0);
                break;
        }
        ExpectCursorAsFound(term);
        if (end != End::Error) {
            EXPECT_EQ(term.CursorColoursSet().size(), end == End::Stop ? 4u : 2u);
        }
    }
}

// A terminal that answers neither the colour nor the style query: its
// cursor colour is never touched, and the cursor ends as the steady block
// terminals start with (not style 0, a blinking block on many). The reply
// to the device attributes ends the wait at once.
TEST(TerminalQueries, UnansweredQueriesChangeNothing) {
    ScratchDir dir;
    dir.Write("QUORVEX.CFG", "C:\\STATUS.DAT\r\n");
    PtySession term(25, 80);
    term.IgnoreStyleQuery();
    term.Feed("\x1b[2 q\x1b[3H");
    term.Start(InFolder(dir));
    ASSERT_TRUE(term.WaitForText(kQuestion)) << term.ScreenText();
    EXPECT_EQ(term.RowText(3).substr(0, 7), "Opening") << "printed where the cursor stood";
    term.Send("3\r");
    ASSERT_TRUE(term.WaitForExit());
    EXPECT_EQ(term.Exit().code, 0);
    EXPECT_TRUE(term.CursorColoursSet().empty());
    EXPECT_EQ(term.CursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK);
    EXPECT_FALSE(term.CursorBlinks());
    EXPECT_EQ(term.RawOutput().find("\x1b[0 q"), std::string::npos);
}

// alacritty reports a black cursor colour while it draws an inverted block:
// sent back, it would leave no visible cursor. Known by its own variable,
// also where it calls itself xterm, it is given the reset instead.
TEST(TerminalQueries, AlacrittysCursorColourIsReset) {
    ScratchDir dir;
    dir.Write("QUORVEX.CFG", "C:\\STATUS.DAT\r\n");
    PtySession term(25, 80);
    term.AnswerCursorColour("rgb:0000/0000/0000", "\x1b\\");
    Program program = InFolder(dir);
    program.env.push_back({"TERM", "xterm-256color"});
    program.env.push_back({"ALACRITTY_WINDOW_ID", "94371"});
    term.Start(program);
    ASSERT_TRUE(term.WaitForText(kQuestion)) << term.ScreenText();
    ASSERT_TRUE(term.WaitUntil([&] {
        return !term.CursorColoursSet().empty() && term.CursorColoursSet().back() == kRunningColour;
    })) << "the cursor is light while keys are awaited";
    term.Send("3\r");
    ASSERT_TRUE(term.WaitForExit());
    EXPECT_EQ(term.Exit().code, 0);
    EXPECT_EQ(term.CursorColourResets(), 1);
    EXPECT_EQ(term.RawOutput().find("\x1b]12;rgb:0000/0000/0000"), std::string::npos)
        << testing::PrintToString(term.RawOutput());
}

// Without colour the cursor colour is neither asked for nor set; the style
// is still put back.
TEST(TerminalQueries, NoColorAsksNoColour) {
    ScratchDir dir;
    dir.Write("QUORVEX.CFG", "C:\\STATUS.DAT\r\n");
    PtySession term(25, 80);
    LightTheme(term);
    Program program = InFolder(dir);
    program.env.push_back({"NO_COLOR", "1"});
    term.Start(program);
    ASSERT_TRUE(term.WaitForText(kQuestion)) << term.ScreenText();
    term.Send("3\r");
    ASSERT_TRUE(term.WaitForExit());
    EXPECT_TRUE(term.RawOutput().starts_with("\x1b[6n\x1bP$q q\x1b\\\x1b[c"));
    EXPECT_EQ(term.RawOutput().find("\x1b]"), std::string::npos);
    EXPECT_EQ(term.CursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
    EXPECT_FALSE(term.CursorBlinks());
}

// "4" and Enter typed before the program took the terminal: the terminal's
// line discipline had made the carriage return a line feed, which the
// program reads as the Enter it was.
TEST(TerminalQueries, EnterTypedAheadEndsTheAnswer) {
    ScratchDir dir;
    dir.Write("QUORVEX.CFG", "C:\\STATUS.DAT\r\n");
    PtySession term(25, 80);
    term.TypeAhead("4\r");
    term.Start(InFolder(dir));
    ASSERT_TRUE(term.WaitForExit()) << term.ScreenText();
    EXPECT_EQ(term.Exit().code, 0);
    EXPECT_NE(dir.Read("STATUS.DAT").find("Available for chat."), std::string::npos) << dir.Read("STATUS.DAT");
}

// Replies that come after the start's wait, over a slow link in pieces
// further apart than the keys' own wait, or malformed: none of it reaches
// the answer or the screen.
TEST(TerminalQueries, LateAndMalformedRepliesNeverReachTheAnswer) {
    struct Case {
        const char* what;
        std::vector<std::string> pieces;  // sent one after another, apart; "" = the emulator's own answers
    };
    const std::vector<Case> cases = {
        {"the answers, late, in pieces", {"\x1b", "[", "5;3", "R", ""}},
        {"a malformed position, late and split", {"\x1b[", "5;R", "\x1b[?1;2", "c"}},
        {"a colour split inside its string", {"\x1b[5;3R\x1b]1", "2;rgb:0000/0000/0000", "\x1b", "\\\x1b[?6c"}},
        {"a style reply split, ended by BEL", {"\x1b[5;3R\x1bP1$", "r2 q\a\x1b[?6c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.Write("QUORVEX.CFG", "C:\\STATUS.DAT\r\n");
        PtySession term(25, 80);
        term.HoldAnswers();
        term.Start(InFolder(dir));
        ASSERT_TRUE(term.WaitForText(kQuestion)) << term.ScreenText();
        const std::string answers = term.TakeHeldAnswers();
        ASSERT_TRUE(answers.ends_with("c")) << testing::PrintToString(answers);
        term.Send("3");
        for (const std::string& piece : c.pieces) {
            term.Send(piece.empty() ? answers : piece);
            term.PumpFor(150);
        }
        term.Send("\r");
        ASSERT_TRUE(term.WaitForExit()) << term.ScreenText();
        ExpectAnsweredAtWork(term, dir);
    }
}

// Replies broken in ways a terminal's own parser still cuts whole: a colour
// that never ends before the next reply, one of 100 kB, a control sequence
// with an intermediate byte before its parameter bytes. Sent in place of
// the terminal's answers as soon as it is asked, or late while the answer
// is typed: nothing of them reaches the answer, the screen or the display
// file.
TEST(TerminalQueries, BrokenRepliesNeverReachTheAnswer) {
    const struct {
        const char* what;
        std::string reply;
    } cases[] = {
        {"a colour that never ends", "\x1b]12;rgb:1111/2222/3333"},
        {"a colour of 100 kB", "\x1b]12;rgb:" + std::string(100000, '1') + "\a"},
        {"an intermediate byte before parameter bytes", "\x1b[-5;3R"},
    };
    // The next reply after it: the device attributes.
    const std::string next = "\x1b[?6c";
    const auto send = [](PtySession& term, const std::string& bytes) {
        for (std::size_t at = 0; at < bytes.size(); at += 4096) {
            term.Send(std::string_view(bytes).substr(at, 4096));
            term.PumpFor(1);
        }
    };
    for (const bool late : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (late ? ", late" : ", at the start"));
            ScratchDir dir;
            dir.Write("QUORVEX.CFG", "C:\\STATUS.DAT\r\n");
            PtySession term(25, 80);
            term.HoldAnswers();
            term.Start(InFolder(dir));
            if (!late) {
                std::string asked;
                ASSERT_TRUE(term.WaitUntil([&] {
                    asked += term.TakeHeldAnswers();
                    return asked.ends_with("c");
                })) << testing::PrintToString(asked);
                send(term, c.reply + next);
            }
            ASSERT_TRUE(term.WaitForText(kQuestion)) << term.ScreenText();
            term.Send("3");
            if (late) send(term, c.reply + next);
            term.PumpFor(150);
            term.Send("\r");
            ASSERT_TRUE(term.WaitForExit()) << term.ScreenText();
            ExpectAnsweredAtWork(term, dir);
            for (const char* piece : {"rgb", "1111", "5;3", "6c"})
                EXPECT_EQ(term.ScreenText().find(piece), std::string::npos) << piece << "\n" << term.ScreenText();
        }
    }
}

// Replies that come after the start's wait, while the answer is read from
// elsewhere, are dropped at the end, while the terminal echoes nothing, so
// none is left for the shell to echo and read.
TEST(TerminalQueries, LateRepliesAreNotLeftForTheShell) {
    ScratchDir dir;
    dir.Write("QUORVEX.CFG", "C:\\STATUS.DAT\r\n");
    const std::string fifo = dir.Path() + "/answer";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Held open for writing here, so that the program waits for the answer
    // until the test gives it.
    const int answer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(answer, 0);
    PtySession term(25, 80);
    term.HoldAnswers();
    Program program = InFolder(dir);
    program.before_exec = [fifo] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        ::dup2(fd, 0);
    };
    term.Start(program);
    ASSERT_TRUE(term.WaitForText(kQuestion)) << term.ScreenText();
    term.ReleaseAnswers();
    ASSERT_TRUE(term.WaitUntil([&] { return term.PendingInput() > 0; })) << "the replies reach the terminal's input";
    ASSERT_EQ(::write(answer, "3\r", 2), 2);
    ::close(answer);
    ASSERT_TRUE(term.WaitForExit());
    EXPECT_EQ(term.Exit().code, 0);
    EXPECT_EQ(term.PendingInput(), 0) << "replies left in the terminal's input";
    EXPECT_EQ(term.ScreenText().find("[?1;2c"), std::string::npos) << term.ScreenText();
}

// A terminal that answers nothing, or only where its cursor stands, costs
// the run the start's wait and nothing more: the question comes soon after
// the start, with the text where the cursor stood when the terminal said so,
// and Enter ends the run at once rather than when the replies' window
// closes.
TEST(TerminalQueries, ATerminalThatDoesNotAnswerCostsOneShortWait) {
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    for (bool position : {false, true}) {
        SCOPED_TRACE(position ? "the position only" : "nothing");
        ScratchDir dir;
        dir.Write("QUORVEX.CFG", "C:\\STATUS.DAT\r\n");
        PtySession term(25, 80);
        term.Feed("\x1b[3H");
        term.HoldAnswers();
        const auto start = steady_clock::now();
        term.Start(InFolder(dir));
        if (position) {
            // The position's reply as soon as it is asked for, the others
            // never.
            std::string held;
            ASSERT_TRUE(term.WaitUntil([&] {
                held += term.TakeHeldAnswers();
                return held.find('R') != std::string::npos;
            })) << testing::PrintToString(held);
            term.Send(held.substr(0, held.find('R') + 1));
        }
        ASSERT_TRUE(term.WaitForText(kQuestion)) << term.ScreenText();
        const auto asked = steady_clock::now();
        EXPECT_LT(asked - start, milliseconds(600)) << "the start waits once, briefly";
        if (position) {
            EXPECT_EQ(term.RowText(3).substr(0, 7), "Opening") << term.ScreenText();
        }
        term.Send("3\r");
        ASSERT_TRUE(term.WaitForExit(3000));
        EXPECT_LT(steady_clock::now() - asked, milliseconds(600)) << "the end waits for no reply";
        EXPECT_EQ(term.Exit().code, 0);
        EXPECT_TRUE(dir.Read("STATUS.DAT").ends_with("@X0BYour SysOp is: \r\nAt work.\r\n"));
    }
}

// Of a terminal that has not answered, an Esc is held while the replies
// are looked for, as the possible start of a late reply; once the replies'
// window has closed it acts as the Esc key. Typed as the question shows,
// it has deleted the line a few seconds after the start.
TEST(TerminalQueries, AnEscHeldForALateReplyActsWhenTheRepliesWindowCloses) {
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    ScratchDir dir;
    dir.Write("QUORVEX.CFG", "C:\\STATUS.DAT\r\n");
    PtySession term(25, 80);
    term.HoldAnswers();
    const auto start = steady_clock::now();
    term.Start(InFolder(dir));
    ASSERT_TRUE(term.WaitForText(kQuestion)) << term.ScreenText();
    term.Send("ab\x1b");
    ASSERT_TRUE(term.WaitUntil([&] { return RowStartingWith(term, kQuestion + "ab ") != 0; })) << term.ScreenText();
    EXPECT_TRUE(term.WaitUntil([&] { return RowStartingWith(term, kQuestion + "   ") != 0; }, 6000))
        << term.ScreenText();
    EXPECT_LT(steady_clock::now() - start, milliseconds(4000)) << "the Esc was held past the replies' window";
    term.Send("3\r");
    ASSERT_TRUE(term.WaitForExit());
    EXPECT_EQ(term.Exit().code, 0);
    EXPECT_TRUE(dir.Read("STATUS.DAT").ends_with("@X0BYour SysOp is: \r\nAt work.\r\n"));
}

}  // namespace
}  // namespace quorvex::test
