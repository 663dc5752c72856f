#include "platform/screen/terminal_renderer.h"

#include <algorithm>
#include <array>

#include "dos/code_page_437.h"

namespace quorvex {
namespace {

// The bytes a terminal would take as control characters (below 32, 127,
// and the C1 controls 128 to 159) are never sent: they show as '?', which
// says "a character this terminal cannot draw" without acting on anything;
// byte 0, an empty cell, shows as a blank.
constexpr std::array<char, 256> MakeStandIns() {
    std::array<char, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const bool control = b < 32 || b == 127 || (b >= 128 && b < 160);
        table[static_cast<std::size_t>(b)] = control ? '?' : static_cast<char>(b);
    }
    table[0] = ' ';
    return table;
}
constexpr std::array<char, 256> kStandIns = MakeStandIns();

}  // namespace

std::string_view GlyphFor(std::uint8_t byte, bool utf8) {
    if (utf8) return Cp437Glyph(byte);
    return std::string_view(&kStandIns[byte], 1);
}

bool LooksSame(const Cell& wanted, const Cell& shown, bool colour) {
    if (!shown.known) return false;
    const bool blank = IsBlank(wanted.byte);
    if (blank != IsBlank(shown.byte)) return false;
    if (!blank && wanted.byte != shown.byte) return false;
    if (!colour) return true;
    if (blank) return AttrBackground(wanted.attr) == AttrBackground(shown.attr);
    return wanted.attr == shown.attr;
}

}  // namespace quorvex
