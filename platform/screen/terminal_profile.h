#pragma once
// The kinds of terminal the display draws on, each one row of data: how it
// shows colours, whether it takes escape sequences at all, and how its
// cursor is shaped. Adding a kind of terminal is adding a row; adding a
// colour mode is a value here and its case in AppendRendition().
#include <string_view>

namespace quorvex {

// What TERM says the terminal is.
enum class TerminalKind { Ansi, LinuxConsole, Plain };

enum class ColourMode {
    None,        // no colour sequence at all
    Bright,      // PC colours 8-15 as the bright foregrounds 90-97
    BoldBright,  // PC colours 8-15 as bold 30-37 (the Linux console)
    Direct,      // every PC colour as its RGB value (38;2 and 48;2)
};

struct TerminalProfile {
    std::string_view name;
    // False for a teletype: carriage return, line feed, backspace and the
    // bell only, and it never goes up.
    bool escapes;
    ColourMode colour;
    // The cursor as the PC's two shapes, and back to the terminal's own
    // where the terminal does not report its style.
    std::string_view underline_cursor;
    std::string_view half_cursor;
    std::string_view default_cursor;
    // The terminal reports its cursor's style (DECRQSS) and colour (OSC 12),
    // and takes them back as reported.
    bool reports_cursor;
};

// The row for a kind of terminal; without colour (NO_COLOR) its colour mode
// is None. direct_colour: the terminal takes RGB colours (COLORTERM says
// so), and an xterm-like one then gets the PC's exact colours. The Linux
// console keeps its own mode: its palette is the PC's already.
TerminalProfile ProfileFor(TerminalKind kind, bool colour, bool direct_colour = false);

}  // namespace quorvex
