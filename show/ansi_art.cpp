#include "show/ansi_art.h"

#include <array>
#include <cstdint>

#include "platform/screen/cell.h"

namespace quorvex {
namespace {

// The PC numbers its colours blue, green, red (bit 0 blue); ANSI red,
// green, blue.
constexpr std::array<char, 8> kAnsiDigit = {'0', '4', '2', '6', '1', '5', '3', '7'};

void AppendColour(std::string& out, std::uint8_t attr) {
    out += "\x1b[0;";
    const int foreground = AttrForeground(attr);
    if (foreground >= 8) out += "1;";
    if (AttrBlink(attr)) out += "5;";
    out += '3';
    out += kAnsiDigit[static_cast<std::size_t>(foreground % 8)];
    out += ";4";
    out += kAnsiDigit[static_cast<std::size_t>(AttrBackground(attr))];
    out += 'm';
}

}  // namespace

std::string AnsiArt(const std::vector<ShownLine>& lines) {
    std::string out;
    int current = -1;  // the colour last set; none at the start
    for (const ShownLine& line : lines) {
        for (const ShownCharacter& c : line.characters) {
            if (c.attr != current) {
                AppendColour(out, c.attr);
                current = c.attr;
            }
            const bool control = c.byte < 0x20 || c.byte == 0x7F;
            out += control ? '?' : static_cast<char>(c.byte);
        }
        if (line.ended) out += "\r\n";
    }
    out += "\x1b[0m";
    return out;
}

}  // namespace quorvex
