#include "platform/terminal/terminal_replies.h"

#include <cstddef>

namespace quorvex {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Digits and ';', at least one digit.
bool IsNumbers(std::string_view text) {
    bool digit = false;
    for (char c : text) {
        if (!IsDigit(c) && c != ';') return false;
        digit = digit || IsDigit(c);
    }
    return digit;
}

// Digits only, 1 to `most` of them, as a number.
std::optional<int> Number(std::string_view digits, std::size_t most) {
    if (digits.empty() || digits.size() > most) return std::nullopt;
    int value = 0;
    for (char c : digits) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::optional<std::pair<int, int>> ParseCursorPosition(std::string_view parameters) {
    const std::size_t semicolon = parameters.find(';');
    if (semicolon == std::string_view::npos) return std::nullopt;
    const std::optional<int> row = Number(parameters.substr(0, semicolon), 5);
    const std::optional<int> column = Number(parameters.substr(semicolon + 1), 5);
    if (!row || !column || *row == 0 || *column == 0) return std::nullopt;
    return std::pair{*row, *column};
}

std::optional<std::string> ParseCursorColour(std::string_view colour) {
    if (!colour.starts_with("rgb:")) return std::nullopt;
    std::string_view rest = colour.substr(4);
    for (int part = 0; part < 3; ++part) {
        std::size_t digits = 0;
        while (digits < rest.size() && IsHexDigit(rest[digits])) ++digits;
        if (digits == 0 || digits > 4) return std::nullopt;
        rest.remove_prefix(digits);
        if (part < 2) {
            if (rest.empty() || rest.front() != '/') return std::nullopt;
            rest.remove_prefix(1);
        }
    }
    if (!rest.empty()) return std::nullopt;
    return std::string(colour);
}

std::optional<int> ParseCursorStyle(std::string_view body) {
    if (!body.starts_with("1$r") || !body.ends_with(" q")) return std::nullopt;
    const std::string_view digits = body.substr(3, body.size() < 5 ? 0 : body.size() - 5);
    const std::optional<int> style = Number(digits, 1);
    if (!style || *style > 6) return std::nullopt;
    return style;
}

void TerminalReplies::Expect(unsigned queries, Clock::time_point until, bool utf8) {
    parser_ = InputParser(utf8);
    owed_ = queries;
    answered_ = 0;
    until_ = until;
}

// Once nothing is owed, what is held goes on as it came, and so does the
// rest; only a string under way is consumed on to its end first.
void TerminalReplies::Feed(std::string_view bytes, Clock::time_point now, std::string& keys) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!Owed(now)) {
            Release(keys);
            if (parser_.Idle()) {
                keys.append(bytes.substr(i));
                return;
            }
        }
        events_.clear();
        parser_.Feed(bytes.substr(i, 1), events_);
        for (const InputEvent& event : events_) Pass(event, keys);
    }
}

void TerminalReplies::Settle(Clock::time_point now, std::string& keys) {
    if (!Owed(now)) Release(keys);
}

void TerminalReplies::Release(std::string& keys) { keys += parser_.Release(); }

void TerminalReplies::Pass(const InputEvent& event, std::string& keys) {
    const bool control_sequence = event.kind == InputEventKind::ControlSequence;
    const bool no_key = event.kind == InputEventKind::String ||
                        ((control_sequence || event.kind == InputEventKind::Ss3) && event.malformed);
    const unsigned query = control_sequence || event.kind == InputEventKind::String ? ReplyTo(event) : 0;
    if (query == 0 && !no_key) {
        keys += event.raw;
        return;
    }
    // ESC pressed just before it is the Esc key.
    if (event.after_escape) keys += '\x1b';
    if (query != 0) Take(query, event);
}

// The position: CSI, digits and ';', R (CSI R alone is a key, F3 on some
// terminals, never a position). The device attributes: CSI ?, digits and
// ';', c. The colour: OSC 12 ;. The style: DCS 1 $ r for a valid request,
// 0 $ r for one the terminal does not know. Malformed, cancelled or too
// long, they still answer their query; cut off by a new ESC, they answer
// nothing (the reply may still come whole).
unsigned TerminalReplies::ReplyTo(const InputEvent& event) const {
    if (event.cut_off) return 0;
    unsigned query = 0;
    if (event.kind == InputEventKind::ControlSequence) {
        if (event.malformed || event.linux_console || !event.intermediates.empty()) return 0;
        const std::string_view parameters = event.parameters;
        if (event.final_byte == 'R' && IsNumbers(parameters))
            query = kQueryCursorPosition;
        else if (event.final_byte == 'c' && parameters.starts_with('?') && IsNumbers(parameters.substr(1)))
            query = kQueryDeviceAttributes;
    } else if (event.kind == InputEventKind::String) {
        const std::string_view body = event.body;
        if (event.final_byte == ']' && body.starts_with("12;"))
            query = kQueryCursorColour;
        else if (event.final_byte == 'P' && (body.starts_with("1$r") || body.starts_with("0$r")))
            query = kQueryCursorStyle;
    }
    return (owed_ & query) != 0 ? query : 0;
}

// One reply: its query is answered (well-formed or not), and what it says is
// kept when it says it in the expected form.
void TerminalReplies::Take(unsigned query, const InputEvent& reply) {
    answered_ |= query;
    owed_ &= ~query;
    if (reply.malformed) return;
    switch (query) {
        case kQueryCursorPosition:
            answers_.cursor_position = ParseCursorPosition(reply.parameters);
            break;
        case kQueryCursorColour:
            // After its lead, "12;".
            if (std::optional<std::string> colour = ParseCursorColour(std::string_view(reply.body).substr(3)))
                answers_.cursor_colour = *colour;
            break;
        case kQueryCursorStyle:
            if (std::optional<int> style = ParseCursorStyle(reply.body)) answers_.cursor_style = *style;
            break;
        case kQueryDeviceAttributes:
            // Sent after every other reply: nothing else is coming.
            owed_ = 0;
            break;
    }
}

}  // namespace quorvex
