#include "platform/keys/key_decoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "dos/code_page_437.h"

namespace quorvex {
namespace {

constexpr unsigned char kEsc = 0x1B;

// How a sequence was introduced: ESC [ (CSI), ESC O (SS3), or the Linux
// console's ESC [ [ for F1 to F5.
enum class Intro : std::uint8_t { Csi, Ss3, LinuxCsi };

// One row per sequence a terminal sends for a key, after the modifier
// parameter has been taken off. `number` is the leading parameter of the
// "CSI n ~" forms and 0 for the others.
struct SequenceRow {
    Intro intro;
    std::uint16_t number;
    char final_byte;
    Key key;
};

constexpr Key F(int n, std::uint8_t modifiers = kNoModifier) { return FunctionKey(n, modifiers); }
constexpr Key N(KeyCode code, std::uint8_t modifiers = kNoModifier) { return NamedKey(code, modifiers); }
constexpr Key B(char c) { return ByteKey(static_cast<std::uint8_t>(c)); }

constexpr SequenceRow kSequences[] = {
    // Cursor keys, Home and End: CSI (normal cursor mode) and SS3
    // (application cursor mode, and some terminals always).
    {Intro::Csi, 0, 'A', N(KeyCode::Up)},
    {Intro::Csi, 0, 'B', N(KeyCode::Down)},
    {Intro::Csi, 0, 'C', N(KeyCode::Right)},
    {Intro::Csi, 0, 'D', N(KeyCode::Left)},
    {Intro::Csi, 0, 'H', N(KeyCode::Home)},
    {Intro::Csi, 0, 'F', N(KeyCode::End)},
    {Intro::Ss3, 0, 'A', N(KeyCode::Up)},
    {Intro::Ss3, 0, 'B', N(KeyCode::Down)},
    {Intro::Ss3, 0, 'C', N(KeyCode::Right)},
    {Intro::Ss3, 0, 'D', N(KeyCode::Left)},
    {Intro::Ss3, 0, 'H', N(KeyCode::Home)},
    {Intro::Ss3, 0, 'F', N(KeyCode::End)},
    // rxvt: Shift with the cursor keys as CSI a..d, Ctrl as SS3 a..d.
    {Intro::Csi, 0, 'a', N(KeyCode::Up, kShift)},
    {Intro::Csi, 0, 'b', N(KeyCode::Down, kShift)},
    {Intro::Csi, 0, 'c', N(KeyCode::Right, kShift)},
    {Intro::Csi, 0, 'd', N(KeyCode::Left, kShift)},
    {Intro::Ss3, 0, 'a', N(KeyCode::Up, kCtrl)},
    {Intro::Ss3, 0, 'b', N(KeyCode::Down, kCtrl)},
    {Intro::Ss3, 0, 'c', N(KeyCode::Right, kCtrl)},
    {Intro::Ss3, 0, 'd', N(KeyCode::Left, kCtrl)},
    // The editing keypad: VT220, the Linux console, rxvt (7 and 8 for Home
    // and End), with xterm's modifier parameter ("CSI 3;5~").
    {Intro::Csi, 1, '~', N(KeyCode::Home)},
    {Intro::Csi, 2, '~', N(KeyCode::Insert)},
    {Intro::Csi, 3, '~', N(KeyCode::Delete)},
    {Intro::Csi, 4, '~', N(KeyCode::End)},
    {Intro::Csi, 5, '~', N(KeyCode::PageUp)},
    {Intro::Csi, 6, '~', N(KeyCode::PageDown)},
    {Intro::Csi, 7, '~', N(KeyCode::Home)},
    {Intro::Csi, 8, '~', N(KeyCode::End)},
    // F1 to F4: SS3 P..S (xterm, VT100), CSI P..S with a modifier (xterm's
    // "CSI 1;2P"), CSI 11~..14~ (VT220 style, rxvt).
    {Intro::Ss3, 0, 'P', F(1)},
    {Intro::Ss3, 0, 'Q', F(2)},
    {Intro::Ss3, 0, 'R', F(3)},
    {Intro::Ss3, 0, 'S', F(4)},
    {Intro::Csi, 0, 'P', F(1)},
    {Intro::Csi, 0, 'Q', F(2)},
    {Intro::Csi, 0, 'R', F(3)},
    {Intro::Csi, 0, 'S', F(4)},
    {Intro::Csi, 11, '~', F(1)},
    {Intro::Csi, 12, '~', F(2)},
    {Intro::Csi, 13, '~', F(3)},
    {Intro::Csi, 14, '~', F(4)},
    // F5 to F12: the numbers skip 16 and 22.
    {Intro::Csi, 15, '~', F(5)},
    {Intro::Csi, 17, '~', F(6)},
    {Intro::Csi, 18, '~', F(7)},
    {Intro::Csi, 19, '~', F(8)},
    {Intro::Csi, 20, '~', F(9)},
    {Intro::Csi, 21, '~', F(10)},
    {Intro::Csi, 23, '~', F(11)},
    {Intro::Csi, 24, '~', F(12)},
    // F13 to F20, which the Linux console, rxvt and VT220-style keyboards
    // send for Shift+F3 to Shift+F10.
    {Intro::Csi, 25, '~', F(3, kShift)},
    {Intro::Csi, 26, '~', F(4, kShift)},
    {Intro::Csi, 28, '~', F(5, kShift)},
    {Intro::Csi, 29, '~', F(6, kShift)},
    {Intro::Csi, 31, '~', F(7, kShift)},
    {Intro::Csi, 32, '~', F(8, kShift)},
    {Intro::Csi, 33, '~', F(9, kShift)},
    {Intro::Csi, 34, '~', F(10, kShift)},
    // The Linux console's F1 to F5.
    {Intro::LinuxCsi, 0, 'A', F(1)},
    {Intro::LinuxCsi, 0, 'B', F(2)},
    {Intro::LinuxCsi, 0, 'C', F(3)},
    {Intro::LinuxCsi, 0, 'D', F(4)},
    {Intro::LinuxCsi, 0, 'E', F(5)},
    // Shift+Tab.
    {Intro::Csi, 0, 'Z', N(KeyCode::ShiftTab)},
    // The numeric keypad in application mode acts like the main keys.
    {Intro::Ss3, 0, 'M', B('\r')},
    {Intro::Ss3, 0, 'I', B('\t')},
    {Intro::Ss3, 0, ' ', B(' ')},
    {Intro::Ss3, 0, 'X', B('=')},
    {Intro::Ss3, 0, 'j', B('*')},
    {Intro::Ss3, 0, 'k', B('+')},
    {Intro::Ss3, 0, 'l', B(',')},
    {Intro::Ss3, 0, 'm', B('-')},
    {Intro::Ss3, 0, 'n', B('.')},
    {Intro::Ss3, 0, 'o', B('/')},
    {Intro::Ss3, 0, 'p', B('0')},
    {Intro::Ss3, 0, 'q', B('1')},
    {Intro::Ss3, 0, 'r', B('2')},
    {Intro::Ss3, 0, 's', B('3')},
    {Intro::Ss3, 0, 't', B('4')},
    {Intro::Ss3, 0, 'u', B('5')},
    {Intro::Ss3, 0, 'v', B('6')},
    {Intro::Ss3, 0, 'w', B('7')},
    {Intro::Ss3, 0, 'x', B('8')},
    {Intro::Ss3, 0, 'y', B('9')},
};

constexpr Key kUnknown = NamedKey(KeyCode::Unknown);
constexpr Key kUnmappable = NamedKey(KeyCode::Unmappable);

bool IsParameterByte(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediateByte(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinalByte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// xterm's modifier parameter: 1 plus the bits 1 Shift, 2 Alt, 4 Ctrl,
// 8 Meta (taken as Alt). Higher bits (Super, Caps Lock...) are ignored.
std::uint8_t ModifiersFromParameter(unsigned value) {
    if (value < 2) return kNoModifier;
    const unsigned bits = value - 1;
    std::uint8_t modifiers = kNoModifier;
    if (bits & 1) modifiers |= kShift;
    if (bits & 2) modifiers |= kAlt;
    if (bits & 4) modifiers |= kCtrl;
    if (bits & 8) modifiers |= kAlt;
    return modifiers;
}

Key WithModifiers(Key key, std::uint8_t modifiers) {
    if (key.code == KeyCode::Unknown || key.code == KeyCode::Unmappable) return key;
    key.modifiers = static_cast<std::uint8_t>(key.modifiers | modifiers);
    return key;
}

// The numbers of a parameter string such as "1;5" (empty ones are 0, the
// sub-parameters after ':' are dropped). False when it is not made of
// numbers (a private marker such as '?' or '<') or holds more than three.
struct Parameters {
    std::array<unsigned, 3> values{};
    std::size_t count = 0;
};
bool ParseParameters(std::string_view text, Parameters& out) {
    out = Parameters{};
    if (text.empty()) return true;
    unsigned value = 0;
    bool in_sub_parameter = false;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ';') {
            if (out.count == out.values.size()) return false;
            out.values[out.count++] = value;
            value = 0;
            in_sub_parameter = false;
        } else if (text[i] == ':') {
            in_sub_parameter = true;
        } else if (text[i] >= '0' && text[i] <= '9') {
            if (!in_sub_parameter && value < 100000) value = value * 10 + static_cast<unsigned>(text[i] - '0');
        } else {
            return false;
        }
    }
    return true;
}

std::optional<Key> FindSequence(Intro intro, unsigned number, char final_byte) {
    for (const SequenceRow& row : kSequences) {
        if (row.intro == intro && row.number == number && row.final_byte == final_byte) return row.key;
    }
    return std::nullopt;
}

// The key of a complete control sequence: introducer, parameter bytes,
// intermediate bytes and final byte. Every form is brought to a row of the
// one table: the modifier parameter, rxvt's ^ $ @ endings and the short
// "CSI 5D" form are taken off first.
Key KeyForSequence(Intro intro, std::string_view parameters, std::string_view intermediates,
                   unsigned char final_byte) {
    Parameters params;
    if (!intermediates.empty() || !ParseParameters(parameters, params)) return kUnknown;

    std::uint8_t modifiers = kNoModifier;
    unsigned number = 0;
    char row_final = static_cast<char>(final_byte);
    const bool numbered = intro == Intro::Csi &&
                          (final_byte == '~' || final_byte == '^' || final_byte == '$' || final_byte == '@');
    if (numbered) {
        // "CSI n ~", "CSI n ; m ~", and rxvt's "CSI n ^" (Ctrl), "CSI n $"
        // (Shift), "CSI n @" (Ctrl+Shift).
        if (params.count == 0 || params.count > 2) return kUnknown;
        if (final_byte != '~' && params.count != 1) return kUnknown;
        number = params.values[0];
        if (params.count == 2) modifiers = ModifiersFromParameter(params.values[1]);
        if (final_byte == '^') modifiers |= kCtrl;
        if (final_byte == '$') modifiers |= kShift;
        if (final_byte == '@') modifiers |= kCtrl | kShift;
        row_final = '~';
    } else {
        // A terminal's answer to a cursor position query is CSI row;col R,
        // and one that comes late is no key. xterm sends Shift, Alt and Ctrl
        // with F3 as CSI 1;m R, m from 2 to 16: only that form is F3, every
        // other CSI R with parameters is an answer. A late answer from row 1,
        // columns 2 to 16, is then taken as a modified F3 and rings one bell
        // at the most; it never reaches the line.
        if (intro == Intro::Csi && final_byte == 'R' && params.count > 0) {
            const bool modified_f3 =
                params.count == 2 && params.values[0] == 1 && params.values[1] >= 2 && params.values[1] <= 16;
            if (!modified_f3) return kUnknown;
        }
        if (params.count == 2) {
            if (params.values[0] > 1) return kUnknown;
            modifiers = ModifiersFromParameter(params.values[1]);
        } else if (params.count == 1) {
            modifiers = ModifiersFromParameter(params.values[0]);
        } else if (params.count > 2) {
            return kUnknown;
        }
    }
    const std::optional<Key> key = FindSequence(intro, number, row_final);
    return key ? WithModifiers(*key, modifiers) : kUnknown;
}

// The UTF-8 character at the start of `bytes` as its code page 437 byte:
// the bytes it takes and its key; nullopt while it may still go on.
std::optional<std::pair<std::size_t, Key>> DecodeUtf8(std::string_view bytes, bool final) {
    using Step = std::pair<std::size_t, Key>;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t continuation_bytes;
    char32_t code_point;
    if (lead >= 0xC0 && lead <= 0xDF) {
        continuation_bytes = 1;
        code_point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuation_bytes = 2;
        code_point = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        continuation_bytes = 3;
        code_point = lead & 0x07u;
    } else {
        // A stray continuation byte, or a byte that starts nothing.
        return Step{1, kUnmappable};
    }
    for (std::size_t i = 1; i <= continuation_bytes; ++i) {
        if (i >= bytes.size()) return final ? std::optional<Step>(Step{i, kUnmappable}) : std::nullopt;
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if ((byte & 0xC0) != 0x80) return Step{i, kUnmappable};
        code_point = (code_point << 6) | (byte & 0x3Fu);
    }
    const std::size_t length = continuation_bytes + 1;
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    const bool valid = code_point >= kSmallest[continuation_bytes] && code_point <= 0x10FFFF &&
                       !(code_point >= 0xD800 && code_point <= 0xDFFF);
    if (!valid) return Step{length, kUnmappable};
    const int byte = Cp437FromCodePoint(code_point);
    if (byte < 0 || byte > 255) return Step{length, kUnmappable};
    // A character whose byte is a control byte (the musical note is 13, the
    // left arrow 27) must not act as that key: it comes as a Glyph, and the
    // key map decides whether its byte can stand in the line.
    if (byte < 32 || byte == 127) return Step{length, GlyphKey(static_cast<std::uint8_t>(byte))};
    return Step{length, ByteKey(static_cast<std::uint8_t>(byte))};
}

}  // namespace

bool KeyDecoder::UsableTerminalKey(std::string_view bytes) {
    if (bytes.size() < 2 || bytes.size() > kMaxTerminalKeyBytes || static_cast<unsigned char>(bytes[0]) != kEsc)
        return false;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x20 || byte > 0x7E) return false;
    }
    if (bytes[1] == 'O') return bytes.size() >= 3;
    if (bytes[1] != '[') return true;
    // ESC [, the Linux console's ESC [ [, then parameter and intermediate
    // bytes, and one final byte at the end.
    std::size_t i = 2;
    if (i < bytes.size() && bytes[i] == '[') ++i;
    const std::size_t last = bytes.size() - 1;
    if (i > last) return false;
    for (; i < last; ++i)
        if (!IsParameterByte(static_cast<unsigned char>(bytes[i])) &&
            !IsIntermediateByte(static_cast<unsigned char>(bytes[i])))
            return false;
    return IsFinalByte(static_cast<unsigned char>(bytes[last]));
}

namespace {

std::vector<KeySequence> UsableOnly(std::vector<KeySequence> keys) {
    std::erase_if(keys, [](const KeySequence& sequence) { return !KeyDecoder::UsableTerminalKey(sequence.bytes); });
    return keys;
}

std::vector<std::string> BytesOf(const std::vector<KeySequence>& keys) {
    std::vector<std::string> bytes;
    bytes.reserve(keys.size());
    for (const KeySequence& key : keys) bytes.push_back(key.bytes);
    return bytes;
}

}  // namespace

// The terminal's own sequences come beside the built-in table, not instead
// of it: a terminal whose keys send something unusual is still read right,
// and everything the table knows keeps working beside them.
// The list is kept as given, unusable sequences left out. A sequence given
// twice needs no weeding out: the parser takes the first of the longest, so
// the later one never counts.
KeyDecoder::KeyDecoder(bool utf8, std::vector<KeySequence> terminal_keys)
    : utf8_(utf8), terminal_keys_(UsableOnly(std::move(terminal_keys))), parser_(utf8, BytesOf(terminal_keys_)) {}

void KeyDecoder::Feed(std::string_view bytes) {
    events_.clear();
    parser_.Feed(bytes, events_);
    for (const InputEvent& event : events_) Take(event);
    DecodeText(false);
}

std::optional<Key> KeyDecoder::Next() {
    if (ready_.empty()) return std::nullopt;
    Key key = ready_.front();
    ready_.pop_front();
    return key;
}

bool KeyDecoder::Pending() const { return parser_.Pending() || !text_.empty(); }

void KeyDecoder::Timeout() {
    events_.clear();
    parser_.Timeout(events_);
    for (const InputEvent& event : events_) Take(event);
    DecodeText(true);
}

void KeyDecoder::Clear() {
    parser_.Reset();
    text_.clear();
    alt_next_ = false;
    ready_.clear();
}

void KeyDecoder::Add(Key key) {
    if (std::exchange(alt_next_, false)) key = WithModifiers(key, kAlt);
    ready_.push_back(key);
}

// One event of the parser: typed bytes are gathered into characters, every
// sequence is one key.
void KeyDecoder::Take(const InputEvent& event) {
    if (event.kind == InputEventKind::Text) {
        text_.push_back(static_cast<char>(event.final_byte));
        return;
    }
    // A sequence ends the character before it, whole or not.
    DecodeText(true);
    const Key esc = ByteKey(kEsc);
    switch (event.kind) {
        case InputEventKind::Text:
            return;
        case InputEventKind::LoneEscape:
            Add(esc);
            return;
        case InputEventKind::Escape:
            // ESC ESC and a byte: Esc, then Alt with the byte's key.
            if (event.after_escape) Add(esc);
            if (event.final_byte == 127 || event.final_byte == 8)
                Add(NamedKey(KeyCode::Backspace, kAlt));
            else
                Add(ByteKey(event.final_byte, kAlt));
            return;
        case InputEventKind::Meta:
            if (event.after_escape) Add(esc);
            alt_next_ = true;
            return;
        case InputEventKind::String:
            if (event.after_escape) Add(esc);
            Add(kUnknown);
            return;
        case InputEventKind::ControlSequence:
        case InputEventKind::Ss3:
        case InputEventKind::TerminalKey: {
            Key key = kUnknown;
            if (event.kind == InputEventKind::TerminalKey) {
                key = terminal_keys_[event.terminal_key].key;
            } else if (event.malformed) {
                key = kUnknown;
            } else if (event.linux_console) {
                key = FindSequence(Intro::LinuxCsi, 0, static_cast<char>(event.final_byte)).value_or(kUnknown);
            } else {
                key = KeyForSequence(event.kind == InputEventKind::Ss3 ? Intro::Ss3 : Intro::Csi, event.parameters,
                                     event.intermediates, event.final_byte);
            }
            // ESC before a key that sends a sequence: Alt with that key
            // (rxvt, the Linux console).
            Add(event.after_escape ? WithModifiers(key, kAlt) : key);
            return;
        }
    }
}

// Typed bytes: Backspace as 127 or 8, on a UTF-8 terminal its characters as
// code page 437 bytes, otherwise bytes from 128 up as they come.
void KeyDecoder::DecodeText(bool final) {
    std::size_t at = 0;
    while (at < text_.size()) {
        const auto byte = static_cast<unsigned char>(text_[at]);
        // Terminals send 127 or 8 for the Backspace key, depending on their
        // setting; either is the Backspace key.
        if (byte == 127 || byte == 8) {
            Add(NamedKey(KeyCode::Backspace));
            ++at;
            continue;
        }
        if (byte < 128 || !utf8_) {
            Add(ByteKey(byte));
            ++at;
            continue;
        }
        const std::optional<std::pair<std::size_t, Key>> character = DecodeUtf8(std::string_view(text_).substr(at), final);
        if (!character) break;
        Add(character->second);
        at += character->first;
    }
    text_.erase(0, at);
}

}  // namespace quorvex
