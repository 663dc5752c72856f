#include "console/key_map.h"

#include <array>

namespace quorvex {
namespace {

using A = EditAction;

constexpr EditKey Act(A action) { return EditKey{action, 0}; }
constexpr EditKey Char(std::uint8_t byte) { return EditKey{A::Character, byte}; }

// The control bytes 0 to 31, as typed with Ctrl (Ctrl+2 gives 0) or read
// from redirected input. The ones that are characters stand in the line as
// their code page 437 symbols.
constexpr std::array<EditKey, 32> kControlBytes{{
    Act(A::Bell),          // 0   Ctrl+2
    Char(1),               // 1   Ctrl+A
    Act(A::WordLeft),      // 2   Ctrl+B
    Act(A::Break),         // 3   Ctrl+C
    Char(4),               // 4   Ctrl+D
    Act(A::DeleteToEnd),   // 5   Ctrl+E
    Act(A::WordRight),     // 6   Ctrl+F
    Act(A::Bell),          // 7   Ctrl+G
    Act(A::Backspace),     // 8   Ctrl+H
    Act(A::Tab),           // 9   Ctrl+I
    Act(A::LineFeed),      // 10  Ctrl+J
    Act(A::Home),          // 11  Ctrl+K
    Act(A::Bell),          // 12  Ctrl+L
    Act(A::Enter),         // 13  Ctrl+M
    Act(A::End),           // 14  Ctrl+N
    Char(15),              // 15  Ctrl+O
    Char(16),              // 16  Ctrl+P
    Char(17),              // 17  Ctrl+Q
    Act(A::ToggleInsert),  // 18  Ctrl+R
    Char(19),              // 19  Ctrl+S
    Act(A::ToggleLabels),  // 20  Ctrl+T
    Act(A::DeleteLine),    // 21  Ctrl+U
    Char(22),              // 22  Ctrl+V
    Char(23),              // 23  Ctrl+W
    Char(24),              // 24  Ctrl+X
    Char(25),              // 25  Ctrl+Y
    Char(26),              // 26  Ctrl+Z
    Act(A::DeleteLine),    // 27  Esc, Ctrl+[
    Act(A::Right),         // 28  Ctrl+Backslash
    Act(A::Left),          // 29  Ctrl+]
    Act(A::Bell),          // 30  Ctrl+^
    Act(A::Bell),          // 31  Ctrl+_
}};

constexpr bool AltRings(std::uint8_t byte) {
    return IsWordByte(byte) || byte == '-' || byte == '=';
}

EditKey ForByte(const Key& key) {
    if ((key.modifiers & kAlt) != 0) return Act(AltRings(key.byte) ? A::Bell : A::Nothing);
    if (key.byte < kControlBytes.size()) return kControlBytes[key.byte];
    return Char(key.byte);  // 32 to 255, 127 included
}

// The glyph of a control byte or of 127, typed as a character: the character
// when its byte is a character key, the bell when the line cannot hold it
// (the glyph of Enter or Esc never acts as that key). With Alt it is Alt with
// a sign, which does nothing.
EditKey ForGlyph(const Key& key) {
    if ((key.modifiers & kAlt) != 0) return Act(A::Nothing);
    if (key.byte == 127) return Char(127);
    if (key.byte < kControlBytes.size() && kControlBytes[key.byte].action == A::Character) return Char(key.byte);
    return Act(A::Bell);
}

// A named key: plain (Shift makes no difference), with Ctrl, or with Alt.
EditKey ForNamed(const Key& key) {
    const bool alt = (key.modifiers & kAlt) != 0;
    const bool ctrl = !alt && (key.modifiers & kCtrl) != 0;
    const bool plain = !alt && !ctrl;
    switch (key.code) {
        case KeyCode::Backspace:
            if (ctrl) return Char(127);
            return Act(plain ? A::Backspace : A::Nothing);
        case KeyCode::Left:
            return Act(plain ? A::Left : ctrl ? A::WordLeft : A::Nothing);
        case KeyCode::Right:
            return Act(plain ? A::Right : ctrl ? A::WordRight : A::Nothing);
        case KeyCode::Home:
            return Act(plain ? A::Home : ctrl ? A::Bell : A::Nothing);
        case KeyCode::End:
            return Act(plain ? A::End : ctrl ? A::DeleteToEnd : A::Nothing);
        case KeyCode::Insert:
            return Act(plain ? A::ToggleInsert : A::Nothing);
        case KeyCode::Delete:
            return Act(plain ? A::Delete : A::Nothing);
        case KeyCode::Up:
        case KeyCode::Down:
            return Act(plain ? A::Bell : A::Nothing);
        case KeyCode::PageUp:
        case KeyCode::PageDown:
            return Act(alt ? A::Nothing : A::Bell);
        case KeyCode::Function:
            return Act(key.modifiers == kNoModifier ? A::Nothing : A::Bell);
        case KeyCode::ShiftTab:
        case KeyCode::Unmappable:
            return Act(A::Bell);
        case KeyCode::Glyph:
            return ForGlyph(key);
        case KeyCode::Byte:
        case KeyCode::Unknown:
            break;
    }
    return Act(A::Nothing);
}

}  // namespace

EditKey EditKeyFor(const Key& key) {
    return key.code == KeyCode::Byte ? ForByte(key) : ForNamed(key);
}

}  // namespace quorvex
