// Code page 437: each byte's glyph and the way back from a code point.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "dos/code_page_437.h"

namespace quorvex {
namespace {

// The one code point of a UTF-8 glyph, or -1 when it is not exactly one
// well-formed code point.
long DecodeSingle(std::string_view s) {
    if (s.empty()) return -1;
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t length = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : 0;
    if (length == 0 || s.size() != length) return -1;
    long c = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : (b0 & 0x0F);
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b >> 6) != 2) return -1;
        c = (c << 6) | (b & 0x3F);
    }
    return c;
}

TEST(CodePage437, EveryByteHasItsOwnPrintableGlyphAndMapsBack) {
    std::set<long> seen;
    for (int b = 1; b < 256; ++b) {
        const long c = DecodeSingle(Cp437Glyph(static_cast<std::uint8_t>(b)));
        ASSERT_GE(c, 0) << "byte " << b;
        EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c < 0xA0)) << "byte " << b << " draws as a control character";
        EXPECT_TRUE(seen.insert(c).second) << "byte " << b << " shares its glyph";
        EXPECT_EQ(Cp437FromCodePoint(static_cast<char32_t>(c)), b) << "byte " << b;
    }
    EXPECT_EQ(Cp437Glyph(0), " ");
}

TEST(CodePage437, KnownGlyphs) {
    const std::pair<int, const char*> glyphs[] = {
        {1, "☺"},   {3, "♥"},   {8, "◘"},   {13, "♪"},  {27, "←"},  {31, "▼"},  {65, "A"},
        {127, "⌂"}, {128, "Ç"}, {0xB3, "│"}, {0xC4, "─"}, {0xDB, "█"}, {0xE1, "ß"}, {0xFE, "■"},
    };
    for (const auto& [byte, glyph] : glyphs) EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(byte)), glyph) << byte;
}

TEST(CodePage437, CodePointsBack) {
    EXPECT_EQ(Cp437FromCodePoint(U'a'), 'a');
    EXPECT_EQ(Cp437FromCodePoint(U' '), ' ');
    EXPECT_EQ(Cp437FromCodePoint(0x1B), 0x1B);   // a control character is itself
    EXPECT_EQ(Cp437FromCodePoint(U'β'), 0xE1);   // looks the same as the sharp s
    EXPECT_EQ(Cp437FromCodePoint(U'µ'), 0xE6);
    EXPECT_EQ(Cp437FromCodePoint(U'€'), -1);
    EXPECT_EQ(Cp437FromCodePoint(U'ÿ'), 0x98);
    EXPECT_EQ(Cp437FromCodePoint(0x1F600), -1);
    EXPECT_EQ(Cp437FromCodePoint(0x110000), -1);
}

}  // namespace
}  // namespace quorvex
