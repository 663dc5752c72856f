#pragma once
// Code page 437: every byte's glyph as UTF-8, and the way back.
#include <cstdint>
#include <string_view>

namespace quorvex {

// The UTF-8 form of the glyph of a byte; bytes below 32 and 127 included
// (1 is the smiling face, 13 the musical note, 127 the house).
std::string_view Cp437Glyph(std::uint8_t byte);

// The byte whose glyph is a Unicode code point, or -1 when code page 437 has
// none. ASCII letters and signs map to themselves.
int Cp437FromCodePoint(char32_t code_point);

}  // namespace quorvex
