#pragma once
// A display file as an ANSI art file, the form other boards show (.ANS):
// code page 437 bytes, CR LF line ends, the colours as SGR sequences, and
// the colours reset at the end.
#include <string>
#include <vector>

#include "show/display_file.h"

namespace quorvex {

// Each colour change is one "ESC [ 0 ; ... m" that sets the whole colour:
// bold for the bright foregrounds 8 to 15, 5 for blinking, 30-37 and 40-47
// for the colours. A control byte of the file (below 32, and 127), which a
// caller's terminal would act on, is written as '?'. A last line without a
// line end gets none. The file ends with "ESC [ 0 m".
std::string AnsiArt(const std::vector<ShownLine>& lines);

}  // namespace quorvex
