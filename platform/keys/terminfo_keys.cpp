#include "platform/keys/terminfo_keys.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>

namespace quorvex {
namespace {

// The numbers of the standard string capabilities in a compiled entry.
struct StandardKey {
    std::uint16_t number;
    Key key;
};

constexpr Key N(KeyCode code, std::uint8_t modifiers = kNoModifier) { return NamedKey(code, modifiers); }

constexpr StandardKey kStandardKeys[] = {
    {59, N(KeyCode::Delete)},    // kdch1
    {61, N(KeyCode::Down)},      // kcud1
    {66, FunctionKey(1)},        // kf1
    {68, FunctionKey(2)},        // kf2
    {69, FunctionKey(3)},        // kf3
    {70, FunctionKey(4)},        // kf4
    {71, FunctionKey(5)},        // kf5
    {72, FunctionKey(6)},        // kf6
    {73, FunctionKey(7)},        // kf7
    {74, FunctionKey(8)},        // kf8
    {75, FunctionKey(9)},        // kf9
    {67, FunctionKey(10)},       // kf10
    {216, FunctionKey(11)},      // kf11
    {217, FunctionKey(12)},      // kf12
    {76, N(KeyCode::Home)},      // khome
    {77, N(KeyCode::Insert)},    // kich1
    {79, N(KeyCode::Left)},      // kcub1
    {81, N(KeyCode::PageDown)},  // knp
    {82, N(KeyCode::PageUp)},    // kpp
    {83, N(KeyCode::Right)},     // kcuf1
    {87, N(KeyCode::Up)},        // kcuu1
    {164, N(KeyCode::End)},      // kend
    {148, N(KeyCode::ShiftTab)},  // kcbt
    {165, ByteKey('\r')},        // kent, the keypad's Enter
    // The same keys with Shift.
    {84, N(KeyCode::Down, kShift)},       // kind
    {85, N(KeyCode::Up, kShift)},         // kri
    {191, N(KeyCode::Delete, kShift)},    // kDC
    {194, N(KeyCode::End, kShift)},       // kEND
    {199, N(KeyCode::Home, kShift)},      // kHOM
    {200, N(KeyCode::Insert, kShift)},    // kIC
    {201, N(KeyCode::Left, kShift)},      // kLFT
    {204, N(KeyCode::PageDown, kShift)},  // kNXT
    {206, N(KeyCode::PageUp, kShift)},    // kPRV
    {210, N(KeyCode::Right, kShift)},     // kRIT
};

// The extended capabilities of the keys with modifiers: a name such as kLFT5
// (Ctrl+Left), its digit 2 to 8 one more than the bits Shift 1, Alt 2,
// Ctrl 4, as in the terminals' own modifier parameter; kUP and kDN without a
// digit are Shift+Up and Shift+Down.
struct ExtendedKey {
    std::string_view stem;
    KeyCode code;
};
constexpr ExtendedKey kExtendedKeys[] = {
    {"kDC", KeyCode::Delete}, {"kDN", KeyCode::Down},      {"kEND", KeyCode::End},     {"kHOM", KeyCode::Home},
    {"kIC", KeyCode::Insert}, {"kLFT", KeyCode::Left},     {"kNXT", KeyCode::PageDown}, {"kPRV", KeyCode::PageUp},
    {"kRIT", KeyCode::Right}, {"kUP", KeyCode::Up},
};

std::optional<Key> ExtendedKeyFor(std::string_view name) {
    for (const ExtendedKey& extended : kExtendedKeys) {
        if (!name.starts_with(extended.stem)) continue;
        const std::string_view rest = name.substr(extended.stem.size());
        if (rest.empty()) {
            if (extended.code == KeyCode::Up || extended.code == KeyCode::Down) return N(extended.code, kShift);
            continue;  // kDC, kEND... are standard capabilities, read by number
        }
        if (rest.size() != 1 || rest[0] < '2' || rest[0] > '8') continue;
        const unsigned bits = static_cast<unsigned>(rest[0] - '1');
        std::uint8_t modifiers = kNoModifier;
        if (bits & 1) modifiers |= kShift;
        if (bits & 2) modifiers |= kAlt;
        if (bits & 4) modifiers |= kCtrl;
        return N(extended.code, modifiers);
    }
    return std::nullopt;
}

}  // namespace

TerminfoKeyboard KeyboardFromEntry(const TerminfoEntry& entry) {
    TerminfoKeyboard keyboard;
    keyboard.keys.reserve(std::size(kStandardKeys) + entry.ExtendedStrings().size());
    for (const StandardKey& standard : kStandardKeys) {
        const std::optional<std::string_view> bytes = entry.String(standard.number);
        if (bytes && KeyDecoder::UsableTerminalKey(*bytes)) keyboard.keys.push_back({std::string(*bytes), standard.key});
    }
    for (const auto& [name, bytes] : entry.ExtendedStrings()) {
        const std::optional<Key> key = ExtendedKeyFor(name);
        if (key && KeyDecoder::UsableTerminalKey(bytes)) keyboard.keys.push_back({std::string(bytes), *key});
    }
    KeypadModes keypad = KeypadModesFromEntry(entry);
    keyboard.keypad_on = std::move(keypad.on);
    keyboard.keypad_off = std::move(keypad.off);
    return keyboard;
}

}  // namespace quorvex
