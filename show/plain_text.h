#pragma once
// A display file as plain text, for a pipe or a file: each character's
// code page 437 glyph as UTF-8, no colours, a line feed for each line end.
#include <string>
#include <vector>

#include "show/display_file.h"

namespace quorvex {

// A last line without a line end gets none.
std::string PlainText(const std::vector<ShownLine>& lines);

}  // namespace quorvex
