#pragma once
// A display file as a board shows it to its callers: lines of characters,
// each with the colour the @X codes before it chose.
//
// "@Xbf" (the X in either case, b and f hexadecimal digits in either case)
// sets the colour of what follows: the code's value is the PC cell attribute
// byte, so b is the background (8 and more blink, on the background b - 8)
// and f the foreground. Anything else after an "@", a broken code included,
// is text. A line ends at CR LF or at a lone LF; every other byte, a lone CR
// and the control bytes included, is a character of the line. Text before
// the first code is light grey on black.
#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvex {

struct ShownCharacter {
    std::uint8_t byte;  // code page 437
    std::uint8_t attr;  // PC cell attribute (platform/screen/cell.h)

    friend bool operator==(const ShownCharacter&, const ShownCharacter&) = default;
};

struct ShownLine {
    std::vector<ShownCharacter> characters;
    // The colour in effect where the line ends, after any code at its end:
    // what a line end scrolls in on a screen.
    std::uint8_t end_attr;
    // False only for a last line that the file does not end with a line end.
    bool ended;

    friend bool operator==(const ShownLine&, const ShownLine&) = default;
};

// The lines of a display file; none for an empty file.
std::vector<ShownLine> ShownLines(std::string_view file);

}  // namespace quorvex
