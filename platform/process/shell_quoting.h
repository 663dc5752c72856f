#pragma once
// Outside bytes for standard error, as one shell word that gives back
// exactly those bytes when pasted into a shell, in the form
// `ls --quoting-style=shell-escape` uses:
//
//   C:PCB               C:PCB                   (nothing that needs quoting)
//   C:\PCB\X.DAT        'C:\PCB\X.DAT'          (single quotes)
//   it's here           "it's here"             (a single quote, nothing else special)
//   a'b$c               'a'\''b$c'
//   ESC ] 2 ; x BEL     ''$'\033'']2;x'$'\a'    (controls as $'...' pieces)
//   a 0xE9 b            'a'$'\351''b'           (a byte that is not valid UTF-8)
//
// Printable UTF-8 beyond ASCII stays as it is. Not printable, and so
// escaped byte by byte: the C0 controls, DEL, the C1 controls U+0080 to
// U+009F (which some terminals obey), the line and paragraph separators and
// the noncharacters; and every byte that is not part of a valid UTF-8
// sequence (overlong forms and surrogates included).
#include <string>
#include <string_view>

namespace quorvex {

// Outside bytes as one shell word, safe on a terminal.
[[gnu::cold]] std::string ShellQuoted(std::string_view bytes);

// The last guard of a line for standard error: every byte of it that is not
// printable UTF-8 (as above) is written as a $'...' piece, the rest stays.
// A line whose outside data went through ShellQuoted() comes back unchanged.
[[gnu::cold]] std::string TerminalSafe(std::string_view line);

}  // namespace quorvex
