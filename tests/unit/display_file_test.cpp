// A display file's lines of coloured characters: the @X codes, the line ends
// and everything that is only text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "show/display_file.h"

namespace quorvex {
namespace {

// The lines written out for comparing: "[hh]" before a character whose
// colour differs from the one before it on the line (the first always),
// "|hh" for the colour at the line's end, then "\n" for a line end.
std::string Described(const std::vector<ShownLine>& lines) {
    std::string text;
    char hex[8];
    for (const ShownLine& line : lines) {
        int last = -1;
        for (const ShownCharacter& c : line.characters) {
            if (c.attr != last) {
                std::snprintf(hex, sizeof hex, "[%02X]", c.attr);
                text += hex;
                last = c.attr;
            }
            text += static_cast<char>(c.byte);
        }
        std::snprintf(hex, sizeof hex, "|%02X", line.end_attr);
        text += hex;
        if (line.ended) text += '\n';
    }
    return text;
}

TEST(DisplayFileLines, CodesLineEndsAndText) {
    struct Case {
        const char* what;
        std::string file;
        std::string lines;
    } cases[] = {
        {"an empty file has no line", "", ""},
        {"text before any code is light grey on black", "plain\r\n", "[07]plain|07\n"},
        {"a code colours what follows, also on later lines", "@X0Ba\r\nb\r\n", "[0B]a|0B\n[0B]b|0B\n"},
        {"codes in small letters", "@x1ehi@X2fx@xAbz\r\n", "[1E]hi[2F]x[AB]z|AB\n"},
        {"a background of 8 or more is the code's value: blinking", "@X8Fblink@X80dark\r\n",
         "[8F]blink[80]dark|80\n"},
        {"a code at the end of a line colours the line end", "ab@X0C\r\n", "[07]ab|0C\n"},
        {"a line of a code alone", "@X0A\r\n", "|0A\n"},
        {"an empty line", "\r\n", "|07\n"},
        {"a last line without a line end", "a\r\nlast", "[07]a|07\n[07]last|07"},
        {"a last line of a code alone, without a line end", "a\r\n@X0E", "[07]a|07\n|0E"},
        {"a lone LF ends a line", "a\nb\n", "[07]a|07\n[07]b|07\n"},
        {"a lone CR is a character", "a\rb\r\r\n", "[07]a\rb\r|07\n"},
        {"a CR at the very end is a character", "a\r", "[07]a\r|07"},
        {"broken codes are text", "@X0G@Y0F@X 1@@X", "[07]@X0G@Y0F@X 1@@X|07"},
        {"a code cut by the file's end is text", "@X0", "[07]@X0|07"},
        {"an at sign before a code", "@@X0Fz", "[07]@[0F]z|0F"},
        {"a code's digits are not taken twice", "@X0F0F", "[0F]0F|0F"},
        {"control and high bytes are characters", "\x1b[2J\a\x9b\xfe\x1a",
         "[07]\x1b[2J\a\x9b\xfe\x1a|07"},
    };
    for (const Case& c : cases) EXPECT_EQ(Described(ShownLines(c.file)), c.lines) << c.what;
}

}  // namespace
}  // namespace quorvex
