/*
 * Takes the keypad sequences out of a terminfo entry as a pair: unless both are present and pass a
 * check that walks them one escape sequence at a time, both fields stay empty.
 */
#include "platform/terminal/keypad_modes.h"

#include <cstdint>
#include <optional>

namespace quorvex {
namespace {

constexpr std::uint16_t kKeypadLocal = 88;  // rmkx
constexpr std::uint16_t kKeypadXmit = 89;   // smkx
constexpr std::size_t kMaxKeypadBytes = 32;

// ESC [ ? 1 h and the like: the numbers, then h or l.
bool TakeModeSetting(std::string_view bytes, std::size_t& at) {
    // The caller has matched ESC and [ already, so reading starts two bytes on; at moves only on
    // success.
    std::size_t i = at + 2;
    if (i < bytes.size() && bytes[i] == '?') ++i;
    bool digit = false;
    // Semicolons alone are not enough: ESC [ ; h is refused, ESC [ ? 1 h passes.
    for (; i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';'); ++i)
        digit = digit || bytes[i] != ';';
    if (!digit || i >= bytes.size() || (bytes[i] != 'h' && bytes[i] != 'l')) return false;
    at = i + 1;
    return true;
}

}  // namespace

bool IsKeypadModeSequence(std::string_view bytes) {
    // Without the test for empty, the loop would never run and an empty string would pass.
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

KeypadModes KeypadModesFromEntry(const TerminfoEntry& entry) {
    KeypadModes modes;
    const std::optional<std::string_view> on = entry.String(kKeypadXmit);
    const std::optional<std::string_view> off = entry.String(kKeypadLocal);
    if (on && off && IsKeypadModeSequence(*on) && IsKeypadModeSequence(*off)) {
        modes.on = *on;
        modes.off = *off;
    }
    return modes;
}

}  // namespace quorvex
