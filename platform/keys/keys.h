#pragma once
// Keys as the line editor receives them. A key is either a typed byte (a
// character or a control byte such as 3 for Ctrl+C, 13 for Enter, 27 for Esc)
// or a named key, each with the Shift, Alt and Ctrl modifiers it came with.
// The glyph of a control byte (the musical note of 13, the smiling face of 1)
// typed as a character is a key of its own, so that it never acts as the
// control key whose byte it shares.
#include <cstdint>

namespace quorvex {

enum class KeyCode : std::uint8_t {
    Byte,        // `byte` holds the code page 437 byte or control byte typed
    Backspace,   // the Backspace key (terminals send 127 or 8 for it)
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    Insert,
    Delete,
    PageUp,
    PageDown,
    Function,    // F1 to F12; `byte` holds 1 to 12
    ShiftTab,
    Glyph,       // the glyph of a byte below 32 or 127 was typed; `byte` holds the byte
    Unmappable,  // a character the terminal sent that code page 437 lacks
    Unknown,     // an escape sequence that names no key we know
};

enum KeyModifier : std::uint8_t {
    kNoModifier = 0,
    kShift = 1,
    kAlt = 2,
    kCtrl = 4,
};

struct Key {
    KeyCode code = KeyCode::Byte;
    std::uint8_t byte = 0;
    std::uint8_t modifiers = kNoModifier;

    friend bool operator==(const Key&, const Key&) = default;
};

constexpr Key ByteKey(std::uint8_t byte, std::uint8_t modifiers = kNoModifier) {
    return Key{KeyCode::Byte, byte, modifiers};
}
constexpr Key GlyphKey(std::uint8_t byte, std::uint8_t modifiers = kNoModifier) {
    return Key{KeyCode::Glyph, byte, modifiers};
}
constexpr Key NamedKey(KeyCode code, std::uint8_t modifiers = kNoModifier) {
    return Key{code, 0, modifiers};
}
constexpr Key FunctionKey(int number, std::uint8_t modifiers = kNoModifier) {
    return Key{KeyCode::Function, static_cast<std::uint8_t>(number), modifiers};
}

}  // namespace quorvex
