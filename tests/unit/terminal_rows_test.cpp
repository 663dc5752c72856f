// What each kind of terminal is sent because of its row: the queries at
// start (only those it answers or ignores without a trace), how its cursor
// is put back at the end, and the row and colours its environment picks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen/terminal_display.h"
#include "platform/terminal/start_queries.h"
#include "platform/terminal/terminal_environment.h"
#include "platform/terminal/terminal_profile.h"
#include "shared/pipe_capture.h"

namespace quorvex {
namespace {

const std::string kPosition = "\x1b[6n";
const std::string kColour = "\x1b]12;?\x1b\\";
const std::string kStyle = "\x1bP$q q\x1b\\";
const std::string kAttributes = "\x1b[c";

const char* Name(TerminalKind kind) {
    switch (kind) {
        case TerminalKind::XtermLike: return "xterm";
        case TerminalKind::Kitty: return "kitty";
        case TerminalKind::Alacritty: return "alacritty";
        case TerminalKind::St: return "st";
        case TerminalKind::Rxvt: return "rxvt";
        case TerminalKind::Mlterm: return "mlterm";
        case TerminalKind::Tmux: return "tmux";
        case TerminalKind::Screen: return "screen";
        case TerminalKind::LinuxConsole: return "linux";
        case TerminalKind::Dumb: return "dumb";
    }
    return "?";
}

TEST(TerminalRows, EachTerminalIsAskedOnlyWhatItAnswers) {
    struct Case {
        TerminalKind kind;
        std::string with_colour;
        std::string without_colour;  // NO_COLOR: the cursor colour is not asked for
    };
    const std::vector<Case> cases = {
        {TerminalKind::XtermLike, kPosition + kColour + kStyle + kAttributes, kPosition + kStyle + kAttributes},
        {TerminalKind::Kitty, kPosition + kColour + kStyle + kAttributes, kPosition + kStyle + kAttributes},
        {TerminalKind::Alacritty, kPosition + kColour + kStyle + kAttributes, kPosition + kStyle + kAttributes},
        {TerminalKind::St, kPosition + kColour + kAttributes, kPosition + kAttributes},
        {TerminalKind::Rxvt, kPosition + kAttributes, kPosition + kAttributes},
        {TerminalKind::Mlterm, kPosition + kStyle + kAttributes, kPosition + kStyle + kAttributes},
        {TerminalKind::Tmux, kPosition + kAttributes, kPosition + kAttributes},
        // GNU screen shows a DCS's content as text.
        {TerminalKind::Screen, kPosition + kAttributes, kPosition + kAttributes},
        {TerminalKind::LinuxConsole, kPosition + kAttributes, kPosition + kAttributes},
        {TerminalKind::Dumb, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.kind));
        const TerminalProfile row = ProfileFor(c.kind, true);
        EXPECT_EQ(QueriesFor(row, true).Bytes(), c.with_colour);
        EXPECT_EQ(QueriesFor(row, false).Bytes(), c.without_colour);
        const StartQueries asked = QueriesFor(row, true);
        EXPECT_EQ((asked.asked & kQueryCursorColour) != 0, c.with_colour.find(kColour) != std::string::npos);
        EXPECT_EQ((asked.asked & kQueryCursorStyle) != 0, c.with_colour.find(kStyle) != std::string::npos);
        EXPECT_EQ(asked.asked != 0, !c.with_colour.empty());
    }
}

// The cursor after the run: the reported style back where the row asks for
// it, else the steady block; the cursor colour, light while the program
// runs, put back by the reset where the row says so (alacritty reports
// black for a cursor it draws inverted) and as reported elsewhere. Each
// terminal is given the same reports, as if it had answered everything.
TEST(TerminalRows, TheCursorIsPutBackAsEachTerminalTakesIt) {
    struct Case {
        TerminalKind kind;
        std::string end;  // after the cursor is shown again
        bool light_cursor;
    };
    const std::string replayed = "\x1b]12;rgb:0000/0000/0000\x1b\\";
    const std::string reset = "\x1b]112;\a";
    const std::vector<Case> cases = {
        {TerminalKind::XtermLike, "\x1b[4 q" + replayed, true},
        {TerminalKind::Kitty, "\x1b[4 q" + reset, true},
        {TerminalKind::Alacritty, "\x1b[4 q" + reset, true},
        {TerminalKind::St, "\x1b[2 q" + replayed, true},
        {TerminalKind::Rxvt, "\x1b[2 q", false},
        {TerminalKind::Mlterm, "\x1b[4 q", false},
        {TerminalKind::Tmux, "\x1b[2 q", false},
        {TerminalKind::Screen, "\x1b[2 q", false},
        {TerminalKind::LinuxConsole, "\x1b[?0c", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.kind));
        TerminalSettings settings;
        settings.kind = c.kind;
        settings.cursor_colour = "rgb:0000/0000/0000";
        settings.cursor_style = 4;
        test::PipeCapture capture;
        TerminalDisplay display(capture.WriteEnd(), settings);
        display.Put(1, 1, 'A', 0x07);
        display.MoveCursor(1, 2);
        display.ShowCursor(CursorShape::Underline);
        display.Flush();
        const std::string shown = capture.Take();
        EXPECT_EQ(shown.find("\x1b]12;rgb:aaaa/aaaa/aaaa\x1b\\") != std::string::npos, c.light_cursor)
            << testing::PrintToString(shown);
        // What every way out sends.
        const std::string restore = display.RestoreBytes();
        EXPECT_TRUE(restore.ends_with(c.end)) << testing::PrintToString(restore);
        EXPECT_EQ(restore.find("\x1b]"), restore.rfind("\x1b]")) << "one colour sequence at most";
    }
}

// Exact colours where the terminal says it has them, by COLORTERM or by its
// own variables and names; inside tmux and GNU screen only by COLORTERM,
// as the outer terminal's variables are still set there.
TEST(TerminalRows, TheEnvironmentPicksTheRowAndExactColours) {
    struct Case {
        const char* what;
        TerminalEnvironment environment;
        TerminalKind kind;
        bool direct;
    };
    const std::vector<Case> cases = {
        {"nothing said", {.term = "xterm"}, TerminalKind::XtermLike, false},
        {"COLORTERM truecolor", {.term = "xterm", .colorterm = "truecolor"}, TerminalKind::XtermLike, true},
        {"COLORTERM 24bit", {.term = "xterm", .colorterm = "24bit"}, TerminalKind::XtermLike, true},
        {"urxvt's own COLORTERM says nothing", {.term = "rxvt-unicode", .colorterm = "rxvt-xpm"},
         TerminalKind::Rxvt, false},
        {"xterm", {.term = "xterm", .xterm_version = "XTerm(379)"}, TerminalKind::XtermLike, true},
        {"VTE", {.term = "xterm-256color", .vte_version = "7006"}, TerminalKind::XtermLike, true},
        {"kitty", {.term = "xterm-kitty", .kitty_window_id = "1"}, TerminalKind::Kitty, true},
        {"alacritty by its window", {.term = "xterm-256color", .alacritty_window_id = "94371"},
         TerminalKind::Alacritty, true},
        {"alacritty by its log", {.term = "alacritty", .alacritty_log = "/tmp/Alacritty-1.log"},
         TerminalKind::Alacritty, true},
        {"alacritty by its socket", {.term = "xterm-256color", .alacritty_socket = "/run/user/0/Alacritty.sock"},
         TerminalKind::Alacritty, true},
        {"mlterm", {.term = "mlterm", .mlterm = "3.9.0"}, TerminalKind::Mlterm, true},
        {"st by its name", {.term = "st-256color"}, TerminalKind::St, true},
        {"st's 8-colour name says nothing", {.term = "st"}, TerminalKind::St, false},
        {"urxvt by its name", {.term = "rxvt-unicode-256color"}, TerminalKind::Rxvt, true},
        {"tmux in xterm", {.term = "tmux-256color", .tmux = "/tmp/tmux-0/default,1,0", .xterm_version = "XTerm(379)"},
         TerminalKind::Tmux, false},
        {"tmux by TERM alone", {.term = "tmux-256color", .vte_version = "7006"}, TerminalKind::Tmux, false},
        {"tmux calling itself xterm", {.term = "xterm-256color", .tmux = "/tmp/tmux-0/default,1,0",
                                       .xterm_version = "XTerm(379)"},
         TerminalKind::XtermLike, false},
        {"screen in alacritty", {.term = "screen", .alacritty_window_id = "94371"}, TerminalKind::Screen, false},
        {"screen by STY", {.term = "xterm", .sty = "1234.pts-0.host", .mlterm = "3.9.0"}, TerminalKind::XtermLike,
         false},
        {"COLORTERM that reaches tmux", {.term = "tmux-256color", .colorterm = "truecolor", .tmux = "x"},
         TerminalKind::Tmux, true},
        {"COLORTERM that reaches screen", {.term = "screen-256color", .colorterm = "truecolor", .sty = "x"},
         TerminalKind::Screen, true},
        {"st-256color inside screen", {.term = "st-256color", .sty = "1234.pts-0.host"}, TerminalKind::St, false},
        {"empty variables are unset", {.term = "xterm", .xterm_version = "", .alacritty_window_id = ""},
         TerminalKind::XtermLike, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TerminalKindOf(c.environment), c.kind);
        EXPECT_EQ(TakesDirectColour(c.environment), c.direct);
    }
    // The Linux console keeps its own colours whatever is said.
    EXPECT_EQ(ProfileFor(TerminalKind::LinuxConsole, true, true).colour, ColourMode::BoldBright);
}

}  // namespace
}  // namespace quorvex
