#pragma once
// One character cell of the PC-style text screen: a code page 437 byte and a
// PC attribute byte (bits 0-3 foreground, 4-6 background, 7 blink).
#include <cstdint>

namespace quorvex {

struct Cell {
    std::uint8_t byte = ' ';
    std::uint8_t attr = 0x07;
    // False for a cell the program has never written: the terminal shows
    // whatever was there before the program started, and nothing is sent.
    bool known = false;

    friend bool operator==(const Cell&, const Cell&) = default;
};
// Rows of cells are compared byte for byte: no padding between the fields.
static_assert(sizeof(Cell) == 3);

constexpr std::uint8_t kDefaultAttr = 0x07;  // light grey on black

// The cell colour that a current foreground (0 to 31) and background give.
constexpr std::uint8_t CellAttr(int foreground, int background) {
    return static_cast<std::uint8_t>((foreground & 0x0F) | ((background & 0x07) << 4) |
                                     (foreground >= 16 ? 0x80 : 0));
}
constexpr int AttrForeground(std::uint8_t attr) { return attr & 0x0F; }
constexpr int AttrBackground(std::uint8_t attr) { return (attr >> 4) & 0x07; }
constexpr bool AttrBlink(std::uint8_t attr) { return (attr & 0x80) != 0; }

}  // namespace quorvex
