// Which terminal row TERM picks, and the colour mode a row ends up with
// under NO_COLOR and COLORTERM.
#include <gtest/gtest.h>

#include <string_view>

#include "platform/terminal/terminal_profile.h"

namespace quorvex {
namespace {

TEST(TerminalProfile, TermPicksTheRowByExactNameThenPrefix) {
    struct Case {
        std::string_view term;
        TerminalKind kind;
    };
    const Case cases[] = {
        {"xterm-256color", TerminalKind::XtermLike},
        {"", TerminalKind::XtermLike},  // unset or empty: the xterm-like row
        {"screen", TerminalKind::Screen},
        {"screen.xterm-256color", TerminalKind::Screen},
        {"tmux-256color", TerminalKind::Tmux},
        {"xterm-kitty", TerminalKind::Kitty},  // the longer prefix wins over xterm's
        {"alacritty", TerminalKind::Alacritty},
        {"st", TerminalKind::St},
        {"st-256color", TerminalKind::St},
        {"stterm-256color", TerminalKind::St},
        {"stx", TerminalKind::XtermLike},  // st by its name or a dash after it only
        {"rxvt-unicode-256color", TerminalKind::Rxvt},
        {"mlterm", TerminalKind::Mlterm},
        {"linux", TerminalKind::LinuxConsole},
        {"linux-16color", TerminalKind::LinuxConsole},
        {"Linux", TerminalKind::XtermLike},         // names are case-sensitive
        {"xterm.linux", TerminalKind::XtermLike},  // a prefix, not anywhere in the name
        {"dumb", TerminalKind::Dumb},
        {"dumb-emacs-ansi", TerminalKind::XtermLike},  // dumb only by its exact name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        EXPECT_EQ(ProfileForTerm(c.term).kind, c.kind);
    }
}

TEST(TerminalProfile, ColourOffAndDirectColourChangeOnlyTheRowsThatTakeThem) {
    struct Case {
        TerminalKind kind;
        bool colour;
        bool direct_colour;
        ColourMode mode;
    };
    const Case cases[] = {
        {TerminalKind::XtermLike, true, false, ColourMode::Bright},
        {TerminalKind::XtermLike, true, true, ColourMode::Direct},
        {TerminalKind::XtermLike, false, true, ColourMode::None},
        {TerminalKind::LinuxConsole, true, false, ColourMode::BoldBright},
        {TerminalKind::LinuxConsole, true, true, ColourMode::BoldBright},  // its palette is the PC's already
        {TerminalKind::LinuxConsole, false, false, ColourMode::None},
        {TerminalKind::Dumb, true, true, ColourMode::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " colour " << c.colour << " direct "
                                        << c.direct_colour);
        const TerminalProfile profile = ProfileFor(c.kind, c.colour, c.direct_colour);
        EXPECT_EQ(profile.kind, c.kind);
        EXPECT_EQ(profile.colour, c.mode);
        // Colour never changes how the cursor is shaped or asked for.
        EXPECT_EQ(profile.query_cursor_colour, ProfileFor(c.kind, true).query_cursor_colour);
        EXPECT_EQ(profile.query_cursor_style, ProfileFor(c.kind, true).query_cursor_style);
        EXPECT_EQ(profile.underline_cursor, ProfileFor(c.kind, true).underline_cursor);
    }
}

}  // namespace
}  // namespace quorvex
