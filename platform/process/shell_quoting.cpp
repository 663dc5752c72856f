#include "platform/process/shell_quoting.h"

#include <cstdint>

namespace quorvex {
namespace {

// One character of the text: a byte, or a whole UTF-8 sequence.
struct Unit {
    std::size_t size = 1;
    bool printable = true;  // false: every byte of it is escaped
};

bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

bool IsPrintableCodePoint(std::uint32_t point) {
    if (point >= 0x80 && point <= 0x9F) return false;        // C1 controls
    if (point == 0x2028 || point == 0x2029) return false;     // line and paragraph separators
    if (point >= 0xFDD0 && point <= 0xFDEF) return false;     // noncharacters
    if ((point & 0xFFFE) == 0xFFFE) return false;             // U+xFFFE and U+xFFFF
    return true;
}

// The character that starts at text[at]. A byte that does not begin a valid
// UTF-8 sequence (a stray continuation byte, a sequence cut short, an
// overlong form, a surrogate, a point beyond U+10FFFF) is a unit of its own,
// not printable.
Unit UnitAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    if (lead < 0x80) return {1, lead >= 0x20 && lead != 0x7F};
    std::size_t size = 0;
    std::uint32_t point = 0;
    // The range the second byte must lie in, which rules out the overlong
    // forms, the surrogates and what lies beyond U+10FFFF.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        point = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        point = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {1, false};
    }
    if (at + size > text.size()) return {1, false};
    const auto second = static_cast<std::uint8_t>(text[at + 1]);
    if (second < low || second > high) return {1, false};
    for (std::size_t i = 1; i < size; ++i) {
        const auto byte = static_cast<std::uint8_t>(text[at + i]);
        if (!IsContinuation(byte)) return {1, false};
        point = (point << 6) | (byte & 0x3F);
    }
    return {size, IsPrintableCodePoint(point)};
}

// A byte inside $'...': the C escapes a shell knows by letter, else three
// octal digits. A NUL before a digit takes all three, so that the digit is
// not read as part of it.
void AppendEscaped(std::string& out, std::uint8_t byte, bool digit_follows) {
    out.push_back('\\');
    switch (byte) {
        case '\a': out.push_back('a'); return;
        case '\b': out.push_back('b'); return;
        case '\f': out.push_back('f'); return;
        case '\n': out.push_back('n'); return;
        case '\r': out.push_back('r'); return;
        case '\t': out.push_back('t'); return;
        case '\v': out.push_back('v'); return;
        case 0:
            out.append(digit_follows ? "000" : "0");
            return;
        default:
            out.push_back(static_cast<char>('0' + (byte >> 6)));
            out.push_back(static_cast<char>('0' + ((byte >> 3) & 7)));
            out.push_back(static_cast<char>('0' + (byte & 7)));
    }
}

bool DigitAt(std::string_view text, std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; }

// What a character asks of the quoting.
struct Need {
    bool quotes = false;  // the word cannot stand bare
    // The character may stand inside double quotes as it is: with a single
    // quote in the word and only such characters, "..." is the shorter form.
    bool double_quotable = false;
};

Need NeedOf(std::string_view text, std::size_t at, const Unit& unit) {
    if (!unit.printable) return {true, false};
    if (unit.size > 1) return {false, true};
    const char c = text[at];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return {false, true};
    switch (c) {
        case '%': case '+': case ',': case '-': case '.': case '/': case ':': case ']': case '_': case '@':
            return {false, true};
        case ' ': case '\'':
            return {true, true};
        // A comment or a home directory only at the start of a word; a brace
        // group only when the brace stands alone.
        case '#': case '~':
            return at == 0 ? Need{true, true} : Need{false, false};
        case '{': case '}':
            return text.size() == 1 ? Need{true, true} : Need{false, false};
        default:
            // ! " $ & ( ) * ; < = > ? [ \ ^ ` |
            return {true, false};
    }
}

// The single-quoted form: printable characters between single quotes, a
// single quote as '\'', and every byte to escape in a $'...' piece that
// closes the quotes before it and opens them again after it.
std::string SingleQuoted(std::string_view text) {
    std::string out = "'";
    bool in_escape = false;  // inside a $'...' piece
    for (std::size_t at = 0; at < text.size();) {
        const Unit unit = UnitAt(text, at);
        if (!unit.printable) {
            if (!in_escape) out.append("'$'");
            in_escape = true;
            for (std::size_t i = 0; i < unit.size; ++i)
                AppendEscaped(out, static_cast<std::uint8_t>(text[at + i]), DigitAt(text, at + i + 1));
        } else if (text[at] == '\'') {
            // Closes whichever quotes are open, a quoted quote, quotes again.
            out.append("'\\''");
            in_escape = false;
        } else {
            if (in_escape) out.append("''");
            in_escape = false;
            out.append(text.substr(at, unit.size));
        }
        at += unit.size;
    }
    out.push_back('\'');
    return out;
}

}  // namespace

// A host path, an environment value, the configuration line or the answer
// can hold anything, escape sequences included: shown as they are they would
// retitle the terminal or hide the rest of the line.
std::string ShellQuoted(std::string_view bytes) {
    if (bytes.empty()) return "''";
    bool quotes = false;
    bool double_quotable = true;
    bool single_quote = false;
    for (std::size_t at = 0; at < bytes.size();) {
        const Unit unit = UnitAt(bytes, at);
        const Need need = NeedOf(bytes, at, unit);
        quotes = quotes || need.quotes;
        double_quotable = double_quotable && need.double_quotable;
        single_quote = single_quote || (unit.printable && bytes[at] == '\'');
        at += unit.size;
    }
    if (!quotes) return std::string(bytes);
    if (single_quote && double_quotable) return "\"" + std::string(bytes) + "\"";
    return SingleQuoted(bytes);
}

std::string TerminalSafe(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    bool in_escape = false;
    for (std::size_t at = 0; at < line.size();) {
        const Unit unit = UnitAt(line, at);
        if (unit.printable) {
            if (in_escape) out.push_back('\'');
            in_escape = false;
            out.append(line.substr(at, unit.size));
        } else {
            if (!in_escape) out.append("$'");
            in_escape = true;
            for (std::size_t i = 0; i < unit.size; ++i)
                AppendEscaped(out, static_cast<std::uint8_t>(line[at + i]), DigitAt(line, at + i + 1));
        }
        at += unit.size;
    }
    if (in_escape) out.push_back('\'');
    return out;
}

}  // namespace quorvex
