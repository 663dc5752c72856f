#include "platform/keys/key_decoder.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "dos/code_page_437.h"

namespace quorvex {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kBel = 0x07;

// A control sequence or string that runs on this long without ending is not
// waited for any further.
constexpr std::size_t kMaxSequenceBytes = 256;
constexpr std::size_t kMaxStringBytes = 65536;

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

}  // namespace

struct KeyDecoder::Step {
    bool complete = false;
    std::size_t length = 0;
    Key key{};
};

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

// The terminal's own sequences come beside the built-in table, not instead
// of it: a terminal whose keys send something unusual is still read right,
// and everything the table knows keeps working beside them.
// The list is kept as given, unusable sequences left out. A sequence given
// twice needs no weeding out: the match takes the first of the longest, so
// the later one never counts.
KeyDecoder::KeyDecoder(bool utf8, std::vector<KeySequence> terminal_keys)
    : utf8_(utf8), terminal_keys_(std::move(terminal_keys)) {
    std::erase_if(terminal_keys_, [](const KeySequence& sequence) { return !UsableTerminalKey(sequence.bytes); });
}

void KeyDecoder::Feed(std::string_view bytes) {
    held_.append(bytes);
    Drain(false);
}

std::optional<Key> KeyDecoder::Next() {
    if (ready_.empty()) return std::nullopt;
    Key key = ready_.front();
    ready_.pop_front();
    return key;
}

void KeyDecoder::Timeout() { Drain(true); }

void KeyDecoder::Clear() {
    held_.clear();
    ready_.clear();
}

void KeyDecoder::Drain(bool final) {
    std::size_t at = 0;
    while (at < held_.size()) {
        const Step step = DecodeAt(at, final);
        if (!step.complete) break;
        ready_.push_back(step.key);
        at += step.length;
    }
    held_.erase(0, at);
}

// The longest of the terminal's own sequences that the held bytes start
// with, the first of them where two are the same. While they are also the start of a longer one, more bytes may still
// make that one, so they wait (until the timeout settles them).
std::optional<KeyDecoder::Step> KeyDecoder::MatchTerminalKey(std::size_t at, bool final) const {
    const std::string_view held = std::string_view(held_).substr(at);
    const KeySequence* best = nullptr;
    bool longer_possible = false;
    for (const KeySequence& sequence : terminal_keys_) {
        const std::string_view bytes = sequence.bytes;
        if (held.size() >= bytes.size()) {
            if (held.starts_with(bytes) && (best == nullptr || bytes.size() > best->bytes.size())) best = &sequence;
        } else if (bytes.starts_with(held)) {
            longer_possible = true;
        }
    }
    if (longer_possible && !final) return Step{};
    if (best == nullptr) return std::nullopt;
    return Step{true, best->bytes.size(), best->key};
}

KeyDecoder::Step KeyDecoder::DecodeAt(std::size_t at, bool final) const {
    const auto byte = static_cast<unsigned char>(held_[at]);
    if (byte == kEsc) {
        if (std::optional<Step> own = MatchTerminalKey(at, final)) return *own;
        return DecodeEscape(at, final);
    }
    // Terminals send 127 or 8 for the Backspace key, depending on their
    // setting; either is the Backspace key.
    if (byte == 127 || byte == 8) return {true, 1, NamedKey(KeyCode::Backspace)};
    if (byte < 128 || !utf8_) return {true, 1, ByteKey(byte)};
    return DecodeUtf8(at, final);
}

KeyDecoder::Step KeyDecoder::DecodeEscape(std::size_t at, bool final) const {
    const std::size_t size = held_.size();
    if (at + 1 >= size) {
        // A lone ESC: the Esc key, once nothing followed within the wait.
        return final ? Step{true, 1, ByteKey(kEsc)} : Step{};
    }
    const auto next = static_cast<unsigned char>(held_[at + 1]);
    switch (next) {
        case '[':
        case 'O':
            return DecodeControlSequence(at, final);
        case ']':  // OSC
        case 'P':  // DCS
        case 'X':  // SOS
        case '^':  // PM
        case '_':  // APC
            return DecodeString(at, final);
        case kEsc: {
            // ESC ESC [ ... and ESC ESC O ...: Alt with a key that sends a
            // sequence (rxvt, the Linux console), the terminal's own keys
            // too. Otherwise the first ESC is the Esc key and the second
            // starts afresh.
            if (std::optional<Step> own = MatchTerminalKey(at + 1, final)) {
                if (!own->complete) return *own;
                return {true, own->length + 1, WithModifiers(own->key, kAlt)};
            }
            if (at + 2 >= size) return final ? Step{true, 1, ByteKey(kEsc)} : Step{};
            const auto third = static_cast<unsigned char>(held_[at + 2]);
            if (third != '[' && third != 'O') return {true, 1, ByteKey(kEsc)};
            Step inner = DecodeControlSequence(at + 1, final);
            if (!inner.complete) return inner;
            return {true, inner.length + 1, WithModifiers(inner.key, kAlt)};
        }
        default: {
            // Esc pressed just before Ctrl+C or Enter can reach us in the
            // same read; both keys count, so a quick Esc never swallows the
            // break key or the end of the line. Before any other control byte
            // ESC is Alt, as terminals send Alt+Ctrl+letter (ESC ^A), and
            // before 8 or 127 it is Alt+Backspace.
            if (next == 3 || next == '\r') return {true, 1, ByteKey(kEsc)};
            // ESC and a key: Alt with that key.
            Step inner = DecodeAt(at + 1, final);
            if (!inner.complete) return inner;
            return {true, inner.length + 1, WithModifiers(inner.key, kAlt)};
        }
    }
}

// ESC [ or ESC O at `at`: parameter bytes, intermediate bytes, final byte.
KeyDecoder::Step KeyDecoder::DecodeControlSequence(std::size_t at, bool final) const {
    const std::size_t size = held_.size();
    const auto introducer = static_cast<unsigned char>(held_[at + 1]);
    Intro intro = introducer == '[' ? Intro::Csi : Intro::Ss3;
    std::size_t body = at + 2;
    // Alt with the introducer's own key: what ESC [ or ESC O is when no
    // sequence follows it.
    const Step alt_introducer{true, 2, ByteKey(introducer, kAlt)};

    if (intro == Intro::Csi && body < size && held_[body] == '[') {
        intro = Intro::LinuxCsi;
        ++body;
    }
    // Scanning stops at the length limit, wherever the reads were split.
    const std::size_t limit = std::min(size, at + kMaxSequenceBytes);
    std::size_t end = body;
    while (end < limit && IsParameterByte(static_cast<unsigned char>(held_[end]))) ++end;
    const std::size_t parameters_end = end;
    // rxvt ends Shift with the editing and function keys in '$' (an
    // intermediate byte by the general rules) right after the number.
    const bool rxvt_shift = intro == Intro::Csi && end < size && held_[end] == '$' && end > body &&
                            held_.find_first_not_of("0123456789", body) == end;
    if (intro == Intro::Csi && !rxvt_shift) {
        while (end < limit && IsIntermediateByte(static_cast<unsigned char>(held_[end]))) ++end;
    }

    if (end - at >= kMaxSequenceBytes) return {true, end - at, kUnknown};
    if (end >= size) {
        if (!final) return {};
        // Settled by the timeout: a bare introducer was Alt with its key; a
        // sequence cut short is consumed whole and names no key.
        if (end == at + 2) return alt_introducer;
        return {true, end - at, kUnknown};
    }

    const auto final_byte = static_cast<unsigned char>(held_[end]);
    // SS3 takes one byte from the whole printable range (keypad space too).
    const bool valid_final =
        rxvt_shift || IsFinalByte(final_byte) || (intro == Intro::Ss3 && IsIntermediateByte(final_byte));
    if (!valid_final) {
        // A byte that cannot go on a sequence (a control byte, a UTF-8
        // byte): what came before it is consumed, the byte is decoded anew.
        if (end == at + 2) return alt_introducer;
        return {true, end - at, kUnknown};
    }
    if (intro == Intro::LinuxCsi && end != body) return {true, end + 1 - at, kUnknown};
    const std::string_view held(held_);
    const std::string_view parameters = held.substr(body, parameters_end - body);
    const std::string_view intermediates = held.substr(parameters_end, end - parameters_end);
    return {true, end + 1 - at, KeyForSequence(intro, parameters, intermediates, final_byte)};
}

// OSC, DCS, SOS, PM, APC at `at`: a string up to ST (ESC \) or BEL. Nothing
// a key sends; consumed whole.
KeyDecoder::Step KeyDecoder::DecodeString(std::size_t at, bool final) const {
    const std::size_t size = held_.size();
    std::size_t i = at + 2;
    for (; i < size && i - at < kMaxStringBytes; ++i) {
        const auto byte = static_cast<unsigned char>(held_[i]);
        if (byte == kBel) return {true, i + 1 - at, kUnknown};
        if (byte == kEsc) {
            if (i + 1 >= size) break;
            // ESC \ ends the string; any other ESC cuts it off and starts
            // something new.
            if (held_[i + 1] == '\\') return {true, i + 2 - at, kUnknown};
            return {true, i - at, kUnknown};
        }
    }
    if (i - at < kMaxStringBytes && !final) return {};
    // No end came within the wait (or the string runs on without bound): the
    // introducer was typed as Alt with its key (Alt+P, Alt+]...), and what
    // follows it is typing.
    return {true, 2, ByteKey(static_cast<unsigned char>(held_[at + 1]), kAlt)};
}

// A UTF-8 character at `at` as its code page 437 byte.
KeyDecoder::Step KeyDecoder::DecodeUtf8(std::size_t at, bool final) const {
    const auto lead = static_cast<unsigned char>(held_[at]);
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
        return {true, 1, kUnmappable};
    }
    for (std::size_t i = 1; i <= continuation_bytes; ++i) {
        if (at + i >= held_.size()) return final ? Step{true, i, kUnmappable} : Step{};
        const auto byte = static_cast<unsigned char>(held_[at + i]);
        if ((byte & 0xC0) != 0x80) return {true, i, kUnmappable};
        code_point = (code_point << 6) | (byte & 0x3Fu);
    }
    const std::size_t length = continuation_bytes + 1;
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    const bool valid = code_point >= kSmallest[continuation_bytes] && code_point <= 0x10FFFF &&
                       !(code_point >= 0xD800 && code_point <= 0xDFFF);
    if (!valid) return {true, length, kUnmappable};
    const int byte = Cp437FromCodePoint(code_point);
    if (byte < 0 || byte > 255) return {true, length, kUnmappable};
    // A character whose byte is a control byte (the musical note is 13, the
    // left arrow 27) must not act as that key: it comes as a Glyph, and the
    // key map decides whether its byte can stand in the line.
    if (byte < 32 || byte == 127) return {true, length, GlyphKey(static_cast<std::uint8_t>(byte))};
    return {true, length, ByteKey(static_cast<std::uint8_t>(byte))};
}

}  // namespace quorvex
