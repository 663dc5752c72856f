#include "platform/terminal/terminal_replies.h"

#include <cstddef>

namespace quorvex {
namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\a';

// No reply is longer; bytes that run on past this are no reply.
constexpr std::size_t kMaxReplyBytes = 128;

enum class Fit { None, Partial, Complete };

struct Match {
    Fit fit = Fit::None;
    unsigned query = 0;
    std::size_t length = 0;
    std::string_view content;
};

constexpr Match kPartial{Fit::Partial, 0, 0, {}};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsPrintable(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte <= 0x7E;
}

// CSI at s[0]: the cursor position report (digits and ';', then R, at least
// one digit) or the device attributes (?, digits and ';', then c).
Match MatchControlSequence(std::string_view s, unsigned owed) {
    std::size_t i = 2;
    if (i == s.size())
        return (owed & (kQueryCursorPosition | kQueryDeviceAttributes)) != 0 ? kPartial : Match{};
    const bool attributes = s[i] == '?';
    const unsigned query = attributes ? kQueryDeviceAttributes : kQueryCursorPosition;
    if ((owed & query) == 0) return {};
    if (attributes) ++i;
    const std::size_t parameters = i;
    bool digits = false;
    for (; i < s.size() && (IsDigit(s[i]) || s[i] == ';'); ++i) {
        if (i >= kMaxReplyBytes) return {};
        digits = digits || IsDigit(s[i]);
    }
    if (i == s.size()) return kPartial;
    if (s[i] != (attributes ? 'c' : 'R')) return {};
    // CSI R alone is a key (F3 on some terminals), never a position.
    if (!attributes && !digits) return {};
    return {Fit::Complete, query, i + 1, s.substr(parameters, i - parameters)};
}

// A string (OSC or DCS) at s[0] whose body starts with one of two leads of
// the same length and goes on in printable bytes up to BEL or ST, whichever
// the terminal uses. The content is the whole body, its lead included.
Match MatchString(std::string_view s, unsigned query, std::string_view lead_a, std::string_view lead_b) {
    const std::string_view body = s.substr(2);
    const std::size_t lead = lead_a.size();
    const std::string_view start = body.substr(0, lead);  // as much of the lead as has come
    if (!lead_a.starts_with(start) && !lead_b.starts_with(start)) return {};
    for (std::size_t i = lead; i < body.size(); ++i) {
        if (2 + i >= kMaxReplyBytes) return {};
        const char c = body[i];
        if (c == kBel) return {Fit::Complete, query, 2 + i + 1, body.substr(0, i)};
        if (c == kEsc) {
            if (i + 1 == body.size()) return kPartial;
            if (body[i + 1] == '\\') return {Fit::Complete, query, 2 + i + 2, body.substr(0, i)};
            return {};
        }
        if (!IsPrintable(c)) return {};
    }
    return kPartial;
}

// ESC at s[0]: whether the bytes from there are (the start of) a reply to
// one of the owed queries.
Match MatchAt(std::string_view s, unsigned owed) {
    if (s.size() < 2) return kPartial;
    switch (s[1]) {
        case '[':
            return MatchControlSequence(s, owed);
        case ']':
            if ((owed & kQueryCursorColour) == 0) return {};
            return MatchString(s, kQueryCursorColour, "12;", "12;");
        case 'P':
            // DECRQSS: 1 $ r for a valid request, 0 $ r for one the terminal
            // does not know.
            if ((owed & kQueryCursorStyle) == 0) return {};
            return MatchString(s, kQueryCursorStyle, "1$r", "0$r");
        default:
            return {};
    }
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

void TerminalReplies::Expect(unsigned queries, Clock::time_point until) {
    owed_ = queries;
    answered_ = 0;
    until_ = until;
}

void TerminalReplies::Feed(std::string_view bytes, Clock::time_point now, std::string& keys) {
    if (!Owed(now)) {
        Release(keys);
        keys.append(bytes);
        return;
    }
    held_.append(bytes);
    std::size_t passed = 0;  // held_ before this has gone on as keys or was a reply
    std::size_t at = 0;
    while (owed_ != 0) {
        const std::size_t esc = held_.find(kEsc, at);
        if (esc == std::string::npos) break;
        const Match match = MatchAt(std::string_view(held_).substr(esc), owed_);
        if (match.fit == Fit::Partial) {
            keys.append(held_, passed, esc - passed);
            held_.erase(0, esc);
            return;
        }
        if (match.fit == Fit::None) {
            at = esc + 1;
            continue;
        }
        keys.append(held_, passed, esc - passed);
        Take(match.query, match.content);
        at = passed = esc + match.length;
    }
    keys.append(held_, passed);
    held_.clear();
}

void TerminalReplies::Settle(Clock::time_point now, std::string& keys) {
    if (!Owed(now)) Release(keys);
}

void TerminalReplies::Release(std::string& keys) {
    keys += held_;
    held_.clear();
}

// One reply: its query is answered (well-formed or not), and what it says is
// kept when it says it in the expected form.
void TerminalReplies::Take(unsigned query, std::string_view reply) {
    answered_ |= query;
    owed_ &= ~query;
    switch (query) {
        case kQueryCursorPosition:
            answers_.cursor_position = ParseCursorPosition(reply);
            break;
        case kQueryCursorColour:
            // After its lead, "12;".
            if (std::optional<std::string> colour = ParseCursorColour(reply.substr(3))) answers_.cursor_colour = *colour;
            break;
        case kQueryCursorStyle:
            if (std::optional<int> style = ParseCursorStyle(reply)) answers_.cursor_style = *style;
            break;
        case kQueryDeviceAttributes:
            // Sent after every other reply: nothing else is coming.
            owed_ = 0;
            break;
    }
}

}  // namespace quorvex
