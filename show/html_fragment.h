#pragma once
// A display file as a fragment of HTML, to include in a web page: UTF-8,
// each run of one colour a span with the exact colours of the PC's VGA text
// palette as inline styles, blinking as the class "quorvex-blink" (defined
// by the fragment's own style element), every character escaped.
#include <string>
#include <vector>

#include "show/display_file.h"

namespace quorvex {

// A style element, then one pre element whose lines are the file's lines.
// Every glyph is code page 437's as UTF-8; '&', '<', '>', '"' and '\'' are
// written as references, so no byte of the file makes markup.
std::string HtmlFragment(const std::vector<ShownLine>& lines);

}  // namespace quorvex
