// The terminal's replies taken out of the bytes it sends, over arbitrary
// byte streams fed whole and fed in pieces.
//
// Input: the first byte's low four bits are the queries owed; the second
// seeds the piece lengths and picks a well-formed reply to put after the
// stream; the rest is what the terminal sends.
// Properties: the keys and answers do not depend on how the bytes were cut
// into reads; the keys are the stream with bytes taken out, never anything
// added or reordered; nothing is held once the window is over; what an
// answer keeps is only ever of its strict form (so sending it back to the
// terminal sends no control byte); and a well-formed reply whose query is
// still owed after the stream is taken out whole, whatever came before it.
// (That nothing of a reply or string becomes a typed byte is the input
// parser's target's property.)
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/terminal/terminal_replies.h"

namespace {

using quorvex::TerminalAnswers;
using quorvex::TerminalReplies;
using Clock = TerminalReplies::Clock;

const Clock::time_point kStart{};
const Clock::time_point kUntil = kStart + std::chrono::seconds(2);

struct Result {
    std::string keys;
    TerminalAnswers answers;
    unsigned answered = 0;
};

Result FeedWhole(unsigned owed, std::string_view bytes) {
    TerminalReplies replies;
    replies.Expect(owed, kUntil, true);
    Result result;
    replies.Feed(bytes, kStart, result.keys);
    replies.Settle(kUntil, result.keys);
    FUZZ_CHECK(!replies.Holding());
    result.answers = replies.Answers();
    result.answered = replies.Answered();
    return result;
}

bool IsSubsequence(std::string_view part, std::string_view whole) {
    std::size_t at = 0;
    for (char c : part) {
        at = whole.find(c, at);
        if (at == std::string_view::npos) return false;
        ++at;
    }
    return true;
}

void CheckAnswers(const TerminalAnswers& answers) {
    FUZZ_CHECK(answers.cursor_style >= -1 && answers.cursor_style <= 6);
    if (answers.cursor_position) {
        FUZZ_CHECK(answers.cursor_position->first >= 1 && answers.cursor_position->first <= 99999);
        FUZZ_CHECK(answers.cursor_position->second >= 1 && answers.cursor_position->second <= 99999);
    }
    const std::string& colour = answers.cursor_colour;
    if (colour.empty()) return;
    FUZZ_CHECK(colour.size() <= 4 + 3 * 4 + 2);
    FUZZ_CHECK(colour.starts_with("rgb:"));
    for (char c : std::string_view(colour).substr(4)) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        FUZZ_CHECK(hex || c == '/');
    }
}

// Well-formed replies, with both string terminators.
constexpr std::string_view kReplies[] = {
    "\x1b[12;40R",
    "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
    "\x1b]12;rgb:0000/0000/0000\a",
    "\x1b]12;rgb:ffff/ffff/ffff\x1b\\",
    "\x1bP1$r2 q\x1b\\",
    "\x1bP0$r\x1b\\",
};
constexpr unsigned kReplyQuery[] = {1, 8, 2, 2, 4, 4};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const unsigned owed = data[0] & 0x0F;
    std::uint32_t seed = data[1];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

    const Result whole = FeedWhole(owed, bytes);
    FUZZ_CHECK(IsSubsequence(whole.keys, bytes));
    FUZZ_CHECK((whole.answered & ~owed) == 0);
    if (owed == 0) FUZZ_CHECK(whole.keys == bytes);
    CheckAnswers(whole.answers);

    // In pieces of 1 to 8 bytes, each at a later moment of the window.
    TerminalReplies pieces;
    pieces.Expect(owed, kUntil, true);
    std::string piece_keys;
    int moment = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t length = 1 + (seed >> 16) % 8;
        pieces.Feed(bytes.substr(at, length), kStart + std::chrono::milliseconds(++moment % 1900), piece_keys);
        pieces.Settle(kStart + std::chrono::milliseconds(moment % 1900), piece_keys);
        at += length;
    }
    pieces.Settle(kUntil, piece_keys);
    FUZZ_CHECK(!pieces.Holding());
    FUZZ_CHECK(piece_keys == whole.keys);
    FUZZ_CHECK(pieces.Answered() == whole.answered);
    FUZZ_CHECK(pieces.Answers().cursor_colour == whole.answers.cursor_colour);
    FUZZ_CHECK(pieces.Answers().cursor_style == whole.answers.cursor_style);
    FUZZ_CHECK(pieces.Answers().cursor_position == whole.answers.cursor_position);

    // A reply after the stream, while its query is owed: none of its bytes
    // reaches the keys. Its ESC cuts off a sequence the stream left
    // unfinished, which then goes as no key's: the keys are those of the
    // stream alone, or the start of them.
    const std::size_t pick = data[1] % std::size(kReplies);
    const unsigned query = kReplyQuery[pick];
    const bool still_owed = (owed & query) != 0 && (whole.answered & (query | 8u)) == 0;
    if (still_owed) {
        const Result with_reply = FeedWhole(owed, std::string(bytes) + std::string(kReplies[pick]));
        FUZZ_CHECK(std::string_view(whole.keys).starts_with(with_reply.keys));
        FUZZ_CHECK((with_reply.answered & query) != 0);
    }
    return 0;
}
