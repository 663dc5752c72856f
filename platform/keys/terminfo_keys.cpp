#include "platform/keys/terminfo_keys.h"

#include <cstdint>
#include <iterator>
#include <optional>

namespace quorvex {
namespace {

// The numbers of the standard string capabilities in a compiled entry.
struct StandardKey {
    std::uint16_t number;
    Key key;
};

constexpr std::uint16_t kKeypadLocal = 88;  // rmkx
constexpr std::uint16_t kKeypadXmit = 89;   // smkx
constexpr std::size_t kMaxKeypadBytes = 32;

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

// ESC [ ? 1 h and the like: the numbers, then h or l.
bool TakeModeSetting(std::string_view bytes, std::size_t& at) {
    std::size_t i = at + 2;
    if (i < bytes.size() && bytes[i] == '?') ++i;
    bool digit = false;
    for (; i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';'); ++i)
        digit = digit || bytes[i] != ';';
    if (!digit || i >= bytes.size() || (bytes[i] != 'h' && bytes[i] != 'l')) return false;
    at = i + 1;
    return true;
}

}  // namespace

bool IsKeypadModeSequence(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > kMaxKeypadBytes) return false;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes[at] != '\x1b' || at + 1 >= bytes.size()) return false;
        const char next = bytes[at + 1];
        if (next == '=' || next == '>') {
            at += 2;
        } else if (next != '[' || !TakeModeSetting(bytes, at)) {
            return false;
        }
    }
    return true;
}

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
    const std::optional<std::string_view> on = entry.String(kKeypadXmit);
    const std::optional<std::string_view> off = entry.String(kKeypadLocal);
    if (on && off && IsKeypadModeSequence(*on) && IsKeypadModeSequence(*off)) {
        keyboard.keypad_on = *on;
        keyboard.keypad_off = *off;
    }
    return keyboard;
}

}  // namespace quorvex
