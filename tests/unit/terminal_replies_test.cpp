// The terminal's replies to the queries at start, taken out of the keys
// whole, in whatever pieces and at whatever time they come, malformed ones
// too; what they say is kept only in the exact form expected, so that what
// is sent back to the terminal at the end is never anything else.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_replies.h"

namespace quorvex {
namespace {

using Clock = TerminalReplies::Clock;
using std::chrono::milliseconds;

constexpr unsigned kAll = kQueryCursorPosition | kQueryCursorColour | kQueryCursorStyle | kQueryDeviceAttributes;

const Clock::time_point kStart{};
const Clock::time_point kUntil = kStart + milliseconds(2000);

// Fed whole, then byte by byte: the keys are the same either way.
std::string KeysOf(const std::string& bytes, unsigned owed, TerminalAnswers* answers = nullptr,
                   unsigned* answered = nullptr) {
    std::string whole;
    TerminalReplies one;
    one.Expect(owed, kUntil, true);
    one.Feed(bytes, kStart, whole);
    one.Settle(kUntil, whole);
    std::string pieces;
    TerminalReplies bytewise;
    bytewise.Expect(owed, kUntil, true);
    for (char c : bytes) bytewise.Feed(std::string(1, c), kStart + milliseconds(500), pieces);
    bytewise.Settle(kUntil, pieces);
    EXPECT_EQ(whole, pieces) << testing::PrintToString(bytes);
    if (answers != nullptr) *answers = one.Answers();
    if (answered != nullptr) *answered = one.Answered();
    return whole;
}

// What six terminals answer, and keys around the replies: the replies go,
// the keys stay in order.
TEST(TerminalReplies, TakesTheRepliesOutOfTheKeys) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string keys;
        int row, column;  // 0: no position
        std::string colour;
        int style;
    };
    const std::vector<Case> cases = {
        {"xterm", "\x1b[3;13R\x1b]12;rgb:0000/0000/0000\a\x1bP1$r2 q\x1b\\\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", "",
         3, 13, "rgb:0000/0000/0000", 2},
        {"VTE, with ST", "\x1b[3;13R\x1b]12;rgb:ffff/ffff/ffff\x1b\\\x1bP1$r0 q\x1b\\\x1b[?65;1;9c", "", 3, 13,
         "rgb:ffff/ffff/ffff", 0},
        {"st: no style", "\x1b[3;13R\x1b]12;rgb:cccc/cccc/cccc\a\x1b[?6c", "", 3, 13, "rgb:cccc/cccc/cccc", -1},
        {"urxvt: the position only", "\x1b[3;13R\x1b[?1;2c", "", 3, 13, "", -1},
        {"a style request refused", "\x1bP0$r\x1b\\\x1b[5;1R\x1b[?6c", "", 5, 1, "", -1},
        {"keys before, between and after", "4\x1b[5;1Rx\x1b[A\x1b[?1;2c\r", "4x\x1b[A\r", 5, 1, "", -1},
        {"Esc and Enter typed ahead", "\x1b\r\x1b[5;1R\x1b[?6c", "\x1b\r", 5, 1, "", -1},
        {"a key sequence like the start of a position", "\x1b[5~\x1b[1;5D\x1b[2;3R\x1b[?6c", "\x1b[5~\x1b[1;5D", 2, 3,
         "", -1},
        {"xterm's modified F3 is the position while it is owed", "\x1b[1;5R\x1b[?6c\x1b[1;5R", "\x1b[1;5R", 1, 5, "",
         -1},
        {"CSI R is F3, never a position", "\x1b[R\x1b[?6c", "\x1b[R", 0, 0, "", -1},
        {"after the device attributes nothing more is a reply", "\x1b[?6c\x1b[5;1R\x1b]12;rgb:1/2/3\a",
         "\x1b[5;1R\x1b]12;rgb:1/2/3\a", 0, 0, "", -1},
        {"only the first of each kind", "\x1b[5;1R\x1b[6;1R", "\x1b[6;1R", 5, 1, "", -1},
        {"other strings go too: none is a key", "\x1b]11;rgb:0/0/0\a\x1bPx\x1b\\", "", 0, 0, "", -1},
    };
    for (const Case& c : cases) {
        TerminalAnswers answers;
        EXPECT_EQ(KeysOf(c.bytes, kAll, &answers), c.keys) << c.what;
        if (c.row == 0) {
            EXPECT_FALSE(answers.cursor_position) << c.what;
        } else {
            ASSERT_TRUE(answers.cursor_position) << c.what;
            EXPECT_EQ(answers.cursor_position->first, c.row) << c.what;
            EXPECT_EQ(answers.cursor_position->second, c.column) << c.what;
        }
        EXPECT_EQ(answers.cursor_colour, c.colour) << c.what;
        EXPECT_EQ(answers.cursor_style, c.style) << c.what;
    }
}

// A reply that is no reply of the right form is still taken out whole; it
// answers its query but says nothing.
TEST(TerminalReplies, MalformedRepliesAreDroppedWholeAndSayNothing) {
    const std::vector<std::string> replies = {
        "\x1b[5;R",
        "\x1b[;3R",
        "\x1b[5;3;1R",
        "\x1b[123456;1R",
        "\x1b[0;0R",
        "\x1b]12;rgb:00000/0/0\a",
        "\x1b]12;#ffffff\a",
        "\x1b]12;rgb:ff/ff\a",
        "\x1b]12;rgb:ff/ff/ff;\x1b\\",
        "\x1bP1$r7 q\x1b\\",
        "\x1bP1$r q\x1b\\",
        "\x1bP1$r2 p\a",
        "\x1b]12;rgb:0/0/0\r\a",
        "\x1bP1$r2 q\x18",
    };
    for (const std::string& reply : replies) {
        TerminalAnswers answers;
        unsigned answered = 0;
        EXPECT_EQ(KeysOf("a" + reply + "b", kAll, &answers, &answered), "ab") << testing::PrintToString(reply);
        EXPECT_NE(answered, 0u) << testing::PrintToString(reply);
        EXPECT_FALSE(answers.cursor_position);
        EXPECT_EQ(answers.cursor_colour, "");
        EXPECT_EQ(answers.cursor_style, -1);
    }
}

// The replies a terminal's parser would take whole are taken whole here:
// one that never ends, cut off by the next; one far longer than any reply;
// a control sequence with bytes out of place. Nothing of them is a key.
TEST(TerminalReplies, BrokenRepliesNeverBecomeKeys) {
    TerminalAnswers answers;
    unsigned answered = 0;
    // Cut off, it answers nothing: the reply could still come whole.
    EXPECT_EQ(KeysOf("a\x1b]12;rgb:1111/2222/3333\x1b[?6cb", kAll, &answers, &answered), "ab");
    EXPECT_EQ(answered, kQueryDeviceAttributes);
    EXPECT_EQ(answers.cursor_colour, "");

    EXPECT_EQ(KeysOf("a\x1b]12;rgb:" + std::string(100000, '1') + "\a\x1b[?6cb", kAll, &answers, &answered), "ab");
    EXPECT_EQ(answered, kQueryCursorColour | kQueryDeviceAttributes);
    EXPECT_EQ(answers.cursor_colour, "");

    EXPECT_EQ(KeysOf("a\x1b[-5;3R\x1b[5;1R\x1b[?6cb", kAll, &answers), "ab");
    ASSERT_TRUE(answers.cursor_position);
    EXPECT_EQ(*answers.cursor_position, (std::pair{5, 1}));
}

// On a terminal that does not send UTF-8, the single byte 0x9C is ST too;
// on one that does, it is part of a character and ends nothing.
TEST(TerminalReplies, EightBitStringTerminator) {
    for (const bool utf8 : {false, true}) {
        TerminalReplies replies;
        replies.Expect(kAll, kUntil, utf8);
        std::string keys;
        replies.Feed("\x1b]12;rgb:1/2/3\x9cz\x1b[?6cy", kStart, keys);
        EXPECT_EQ(keys, utf8 ? "y" : "zy");
        EXPECT_EQ(replies.Answers().cursor_colour, utf8 ? "" : "rgb:1/2/3");
    }
}

// A string still under way when the replies' window ends is consumed to its
// end all the same; what comes after it is keys again.
TEST(TerminalReplies, AStringUnderWayGoesOnToItsEnd) {
    TerminalReplies replies;
    replies.Expect(kAll, kUntil, true);
    std::string keys;
    replies.Feed("x\x1b]12;rgb:1", kStart, keys);
    EXPECT_FALSE(replies.Holding());
    replies.Settle(kUntil, keys);
    EXPECT_EQ(keys, "x");
    replies.Feed("111/2222", kUntil + milliseconds(10), keys);
    replies.Feed("/3333\ay\x1b[A", kUntil + milliseconds(20), keys);
    EXPECT_EQ(keys, "xy\x1b[A");
    // Discard() forgets one under way.
    replies.Expect(kAll, kUntil + milliseconds(2000), true);
    replies.Feed("\x1b]12;", kUntil, keys);
    replies.Discard();
    replies.Feed("z", kUntil, keys);
    EXPECT_EQ(keys, "xy\x1b[Az");
}

// Held while it may still be a reply, past the key decoder's short wait;
// handed on as keys once nothing is owed any more.
TEST(TerminalReplies, APossibleReplyIsHeldUntilItsWindowEnds) {
    TerminalReplies replies;
    replies.Expect(kQueryCursorPosition | kQueryDeviceAttributes, kUntil, true);
    std::string keys;
    replies.Feed("x\x1b[", kStart, keys);
    EXPECT_EQ(keys, "x");
    EXPECT_TRUE(replies.Holding());
    replies.Settle(kStart + milliseconds(300), keys);  // a slow link: the rest is on its way
    EXPECT_TRUE(replies.Holding());
    replies.Feed("12;4", kStart + milliseconds(700), keys);
    replies.Feed("R", kStart + milliseconds(900), keys);
    EXPECT_EQ(keys, "x");
    EXPECT_FALSE(replies.Holding());
    ASSERT_TRUE(replies.Answers().cursor_position);
    EXPECT_EQ(replies.Answers().cursor_position->first, 12);

    // Esc pressed while the device attributes are owed: a key once the
    // window is over.
    replies.Feed("\x1b", kStart + milliseconds(1000), keys);
    replies.Settle(kStart + milliseconds(1500), keys);
    EXPECT_EQ(keys, "x");
    replies.Settle(kUntil, keys);
    EXPECT_EQ(keys, "x\x1b");
    EXPECT_FALSE(replies.Holding());
    // And after it, bytes pass as they come.
    replies.Feed("\x1b[?6c", kUntil, keys);
    EXPECT_EQ(keys, "x\x1b\x1b[?6c");
}

TEST(TerminalReplies, NothingAskedNothingTaken) {
    const std::string bytes = "\x1b[5;1R\x1b[?6c\x1b]12;rgb:0/0/0\a";
    EXPECT_EQ(KeysOf(bytes, 0), bytes);
    // Only what was asked: without the colour query an OSC 12 reply answers
    // nothing (and, a string, is no key either).
    unsigned answered = 0;
    EXPECT_EQ(KeysOf("\x1b]12;rgb:0/0/0\a\x1b[?6c", kQueryDeviceAttributes, nullptr, &answered), "");
    EXPECT_EQ(answered, kQueryDeviceAttributes);
}

TEST(TerminalReplies, ContentParsers) {
    EXPECT_EQ(ParseCursorPosition("25;80"), (std::pair{25, 80}));
    EXPECT_EQ(ParseCursorPosition("99999;1"), (std::pair{99999, 1}));
    for (const char* bad : {"", ";", "5", "5;", ";5", "0;1", "1;0", "100000;1", "1;2;3", "a;1", "1; 2"})
        EXPECT_FALSE(ParseCursorPosition(bad)) << bad;

    for (const char* good : {"rgb:0000/0000/0000", "rgb:f/e/d", "rgb:AbCd/12/3"})
        EXPECT_EQ(ParseCursorColour(good), std::optional<std::string>(good)) << good;
    for (const char* bad : {"", "rgb:", "rgb:0/0", "rgb:0/0/0/0", "rgb:00000/0/0", "rgb:g/0/0", "RGB:0/0/0",
                            "#000000", "rgb:0/0/0\x1b", "rgb:0//0"})
        EXPECT_FALSE(ParseCursorColour(bad)) << bad;

    for (int style = 0; style <= 6; ++style)
        EXPECT_EQ(ParseCursorStyle("1$r" + std::to_string(style) + " q"), style);
    for (const char* bad : {"1$r7 q", "1$r q", "1$r22 q", "0$r2 q", "1$r2 p", "1$r2q", "1$r-1 q"})
        EXPECT_FALSE(ParseCursorStyle(bad)) << bad;
}

// Bytes typed before the program took the terminal, as the terminal sent
// them: the line feed that ICRNL made of Enter is a carriage return again.
TEST(TypedAhead, InputTranslationUndone) {
    struct Case {
        tcflag_t flags;
        std::string bytes;
        std::string sent;
    };
    const std::vector<Case> cases = {
        {ICRNL, "4\n", "4\r"},
        {0, "4\n", "4\n"},
        {ICRNL | INLCR, "a\nb\r", "a\rb\n"},
        {ICRNL | IGNCR, "a\n", "a\n"},
        {ICRNL | IXON, "\n\n", "\r\r"},
    };
    for (const Case& c : cases) {
        std::string bytes = c.bytes;
        UndoInputTranslation(bytes, c.flags);
        EXPECT_EQ(bytes, c.sent) << testing::PrintToString(c.bytes) << " flags " << c.flags;
    }
}

}  // namespace
}  // namespace quorvex
