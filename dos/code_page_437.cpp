// Code page 437 as the PC text screen draws it: the graphic glyphs of the
// control bytes (1 to 31 and 127) included. Both directions are tables built
// at compile time, so nothing is computed or allocated when the program starts.
#include "dos/code_page_437.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace quorvex {
namespace {

// The code point of each byte's glyph. Byte 0 draws as a blank cell and is
// shown as a space; byte 255 is the no-break space, which also draws blank.
constexpr std::array<char16_t, 256> kCodePoints = {
    // 0x00
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    // 0x10
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 0x20 to 0x7E are ASCII; 0x7F is the house
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    // 0x80
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // 0x90
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    // 0xA0
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    // 0xD0
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    // 0xF0
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Every glyph is one code point below U+10000, so at most three UTF-8 bytes.
struct Utf8Glyph {
    std::array<char, 3> bytes{};
    std::size_t size = 0;
};

constexpr Utf8Glyph EncodeUtf8(char16_t code_point) {
    Utf8Glyph glyph;
    const unsigned c = code_point;
    if (c < 0x80) {
        glyph.bytes[0] = static_cast<char>(c);
        glyph.size = 1;
    } else if (c < 0x800) {
        glyph.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
        glyph.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
        glyph.size = 2;
    } else {
        glyph.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
        glyph.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        glyph.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
        glyph.size = 3;
    }
    return glyph;
}

constexpr std::array<Utf8Glyph, 256> MakeGlyphs() {
    std::array<Utf8Glyph, 256> glyphs{};
    for (std::size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = EncodeUtf8(kCodePoints[i]);
    return glyphs;
}

constexpr std::array<Utf8Glyph, 256> kGlyphs = MakeGlyphs();

struct ReverseEntry {
    char32_t code_point;
    std::uint8_t byte;
};

// Code points that terminals and keyboards send for a glyph besides its
// usual one: the Greek letters that look the same as the signs in the table.
constexpr std::array<ReverseEntry, 6> kAlternatives = {{
    {0x03B2, 0xE1},  // Greek small beta for the sharp s
    {0x03BC, 0xE6},  // Greek small mu for the micro sign
    {0x2126, 0xEA},  // ohm sign for capital omega
    {0x2211, 0xE4},  // n-ary summation for capital sigma
    {0x2208, 0xEE},  // element of for small epsilon
    {0x03D5, 0xED},  // phi symbol for small phi
}};

// The way back, sorted by code point for a binary search. The glyphs of 1 to
// 31 and 127 map to those bytes; ASCII maps to itself (so 0 to 31 and 127
// given as code points are the control bytes themselves); the glyph of byte 0,
// a space, stays 32.
constexpr std::size_t kReverseSize = 128 + 31 + 1 + 128 + kAlternatives.size();

constexpr std::array<ReverseEntry, kReverseSize> MakeReverse() {
    std::array<ReverseEntry, kReverseSize> table{};
    std::size_t n = 0;
    for (unsigned c = 0; c < 128; ++c) table[n++] = {c, static_cast<std::uint8_t>(c)};
    for (unsigned b = 1; b < 32; ++b) table[n++] = {kCodePoints[b], static_cast<std::uint8_t>(b)};
    table[n++] = {kCodePoints[127], 127};
    for (unsigned b = 128; b < 256; ++b) table[n++] = {kCodePoints[b], static_cast<std::uint8_t>(b)};
    for (const ReverseEntry& entry : kAlternatives) table[n++] = entry;
    std::sort(table.begin(), table.end(),
              [](const ReverseEntry& a, const ReverseEntry& b) { return a.code_point < b.code_point; });
    return table;
}

constexpr std::array<ReverseEntry, kReverseSize> kReverse = MakeReverse();

constexpr bool CodePointsUnique() {
    for (std::size_t i = 1; i < kReverse.size(); ++i)
        if (kReverse[i - 1].code_point == kReverse[i].code_point) return false;
    return true;
}
static_assert(CodePointsUnique(), "two bytes share a glyph");

}  // namespace

std::string_view Cp437Glyph(std::uint8_t byte) {
    const Utf8Glyph& glyph = kGlyphs[byte];
    return std::string_view(glyph.bytes.data(), glyph.size);
}

int Cp437FromCodePoint(char32_t code_point) {
    auto it = std::lower_bound(kReverse.begin(), kReverse.end(), code_point,
                               [](const ReverseEntry& entry, char32_t c) { return entry.code_point < c; });
    if (it == kReverse.end() || it->code_point != code_point) return -1;
    return it->byte;
}

}  // namespace quorvex
