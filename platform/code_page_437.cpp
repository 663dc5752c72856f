// TEMPORARY stand-in, replaced by the full glyph table.
#include "platform/code_page_437.h"
namespace quorvex {
std::string_view Cp437Glyph(std::uint8_t) { return "?"; }
int Cp437FromCodePoint(char32_t c) { return c < 128 ? static_cast<int>(c) : -1; }
}  // namespace quorvex
