#pragma once
// The kinds of terminal the program runs on, each one row of data: the TERM
// values that pick it, how it shows colours, whether it takes escape
// sequences at all, how its cursor is shaped, which of the start's queries
// it answers, and how its cursor colour is put back. Adding a kind of
// terminal is adding a row; adding a colour mode is a value here and its
// case in AppendRendition().
#include <span>
#include <string_view>

namespace quorvex {

// Each kind names one row of the table.
enum class TerminalKind { XtermLike, Kitty, Alacritty, St, Rxvt, Mlterm, Tmux, Screen, LinuxConsole, Dumb };

enum class ColourMode {
    None,        // no colour sequence at all
    Bright,      // PC colours 8-15 as the bright foregrounds 90-97
    BoldBright,  // PC colours 8-15 as bold 30-37 (the Linux console)
    Direct,      // every PC colour as its RGB value (38;2 and 48;2)
};

// How the cursor colour the program sets while it runs is put back.
enum class CursorColourEnd {
    Reported,  // the colour the terminal reported, sent again
    Reset,     // the terminal's own colour, by the reset (OSC 112)
};

struct TerminalProfile {
    TerminalKind kind;
    // The TERM values that pick this row: these names exactly, or else a
    // name that starts with one of the prefixes.
    std::span<const std::string_view> term_names;
    std::span<const std::string_view> term_prefixes;
    // False for a teletype: carriage return, line feed, backspace and the
    // bell only, and it never goes up. A terminal that takes escapes is
    // asked where its cursor stands and for its device attributes.
    bool escapes;
    ColourMode colour;
    // Where the terminal takes RGB colours (TakesDirectColour()), they are
    // sent instead of the row's own colour mode.
    bool direct_colour;
    // The cursor as the PC's two shapes, and back to the terminal's own
    // where the terminal does not report its style.
    std::string_view underline_cursor;
    std::string_view half_cursor;
    std::string_view default_cursor;
    // The queries of the cursor's colour (OSC 12) and style (DECRQSS) are
    // sent: the terminal answers them, or ignores them without a trace. A
    // style reported is put back as it was; a colour is set only where the
    // terminal reported its own, and put back as cursor_colour_end says.
    bool query_cursor_colour;
    bool query_cursor_style;
    CursorColourEnd cursor_colour_end;
};

// The row that TERM picks: the row that lists it among its names, else the
// row with the longest prefix of it, else (no TERM, or one no row knows) the
// xterm-like row.
const TerminalProfile& ProfileForTerm(std::string_view term);

// The row of a kind of terminal; without colour (NO_COLOR) its colour mode
// is None. direct_colour: the terminal takes RGB colours, and a row that
// takes them then gets the PC's exact colours.
TerminalProfile ProfileFor(TerminalKind kind, bool colour, bool direct_colour = false);

}  // namespace quorvex
