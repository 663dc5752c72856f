// The input parser: what a terminal's bytes are cut into, whole, in pieces
// and across the wait, and that nothing of a sequence or string is ever a
// typed byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/terminal/input_parser.h"

namespace quorvex {
namespace {

using Events = std::vector<InputEvent>;

// Writes bytes so that a test can compare and print them. Printable ASCII stays as it is; all the
// rest, and the backslash itself, turns into \x and two hex digits. With the backslash escaped
// too, no two inputs give the same text: CR becomes \x0d, while a typed backslash followed by x0d
// becomes \x5cx0d.
std::string Visible(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        // Where char is signed, 0xe9 would be negative, and %02x would print it widened to
        // ffffffe9. The cast keeps it at 233, for the range test and for the two digits.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += c;
        } else {
            // Holds the backslash, the x, two digits and the closing NUL: 5 of the 8 bytes.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        }
    }
    return out;
}

// The events in a short written form: typed bytes run together in quotes,
// "+" for an ESC before, "!" for malformed.
std::string Describe(const Events& events) {
    std::string out;
    // True while a quote is open, so that typed bytes, which come one to an event, run together
    // until an event of another kind closes it.
    bool in_text = false;
    for (const InputEvent& event : events) {
        if (event.kind == InputEventKind::Text) {
            if (!in_text) out += out.empty() ? "\"" : " \"";
            in_text = true;
            out += Visible(std::string(1, static_cast<char>(event.final_byte)));
            continue;
        }
        if (in_text) out += '"';
        in_text = false;
        if (!out.empty()) out += ' ';
        if (event.after_escape) out += '+';
        const std::string final_byte = Visible(std::string(1, static_cast<char>(event.final_byte)));
        switch (event.kind) {
            // Typed bytes went on to the next event above, so this case is never reached; it only
            // completes the list of kinds.
            case InputEventKind::Text:
                break;
            case InputEventKind::Escape:
                out += "ESC(" + final_byte + ")";
                break;
            case InputEventKind::Meta:
                out += "META";
                break;
            case InputEventKind::LoneEscape:
                out += "ESC";
                break;
            case InputEventKind::ControlSequence:
                out += event.linux_console ? "LINUX(" : "CSI(";
                // Parameters, intermediates and final byte, in that order: ESC [1;5D gives
                // CSI(1;5,,D). A sequence that was cut off has 0 as its final byte and shows \x00
                // there.
                out += Visible(event.parameters) + "," + Visible(event.intermediates) + "," + final_byte + ")";
                break;
            case InputEventKind::Ss3:
                out += "SS3(" + Visible(event.parameters) + "," + final_byte + ")";
                break;
            case InputEventKind::String: {
                const char* names[] = {"OSC", "DCS", "SOS", "PM", "APC"};
                const std::string introducers = "]PX^_";
                // For a string the final byte holds its introducer, whose place in the second list
                // picks the name from the first: ^ is at 3, so PM. The two lists must keep the
                // same order.
                out += names[introducers.find(static_cast<char>(event.final_byte))];
                // The body is cut at 20 bytes before it is escaped. The 21 bytes of
                // 12;rgb:1111/2222/3333 therefore show as 12;rgb:1111/2222/333 and three dots.
                out += "(" + Visible(event.body.substr(0, 20)) + (event.body.size() > 20 ? "..." : "") + ")";
                break;
            }
            case InputEventKind::TerminalKey:
                out += "KEY" + std::to_string(event.terminal_key);
                break;
        }
        if (event.malformed) out += '!';
    }
    if (in_text) out += '"';
    return out;
}

struct Case {
    const char* what;
    // Built from a plain literal, which ends at its first NUL: a case with a zero byte inside
    // would have to give its length.
    std::string bytes;
    // The events once the bytes are in and the wait is over.
    std::string events;
    // Whether the parser is told that the terminal sends UTF-8. It decides what 0x9c is inside a
    // string: its end when false, one more byte of the body when true.
    bool utf8 = false;
};

// Some literals are split in two, as in "\x18" "5", because a hex escape takes in every hex digit
// that follows it: unsplit, the 5 would become part of the escape.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        // Keys.
        {"typing", "ab\r\x03\x7f", "\"ab\\x0d\\x03\\x7f\""},
        {"CSI keys", "\x1b[A\x1b[1;5D\x1b[3~\x1b[200~", "CSI(,,A) CSI(1;5,,D) CSI(3,,~) CSI(200,,~)"},
        {"SS3 keys, with a parameter and keypad space", "\x1bOP\x1bO5C\x1bO ", "SS3(,P) SS3(5,C) SS3(, )"},
        {"Linux console and rxvt forms", "\x1b[[A\x1b[3$\x1b[3^", "LINUX(,,A) CSI(3,,$) CSI(3,,^)"},
        {"Alt as ESC before a key", "\x1bx\x1b-\x1b \x1b\x7f\x1b\x01", "ESC(x) ESC(-) ESC( ) ESC(\\x7f) ESC(\\x01)"},
        {"Alt with a sequence", "\x1b\x1b[A\x1b\x1bOD", "+CSI(,,A) +SS3(,D)"},
        {"Esc before Ctrl+C and Enter", "\x1b\x03\x1b\r", "ESC \"\\x03\" ESC \"\\x0d\""},
        {"Alt before a high byte", "\x1b\xc3\x9f", "META \"\\xc3\\x9f\"", true},
        {"high bytes are typed, 0x9b and 0x9c too", "\xe1\x9b\x9c\x80", "\"\\xe1\\x9b\\x9c\\x80\""},
        // What only the wait settles.
        {"lone Esc, twice, three times", "\x1b\x1b\x1b", "ESC ESC ESC"},
        {"an introducer alone is Alt with its key", "\x1b[", "ESC([)"},
        {"Alt+O, Alt+] alone", "\x1bO", "ESC(O)"},
        {"Alt+P alone", "\x1bP", "ESC(P)"},
        {"a control sequence cut short", "\x1b[1;5", "CSI(1;5,,\\x00)!"},
        // Replies.
        {"cursor position and device attributes", "\x1b[3;13R\x1b[?64;1;2c", "CSI(3;13,,R) CSI(?64;1;2,,c)"},
        {"OSC to BEL and to ST", "\x1b]12;rgb:0/0/0\a\x1b]11;x\x1b\\", "OSC(12;rgb:0/0/0) OSC(11;x)"},
        {"DECRQSS", "\x1bP1$r2 q\x1b\\", "DCS(1$r2 q)"},
        {"SOS, PM, APC", "\x1bXa\x1b\\\x1b^b\a\x1b_Gi=1\x1b\\", "SOS(a) PM(b) APC(Gi=1)"},
        {"8-bit ST where bytes are not UTF-8", "\x1b]12;x\x9cz", "OSC(12;x) \"z\""},
        {"0x9c is UTF-8 inside a string", "\x1b]a\xe2\x9c\x93\a", "OSC(a\\xe2\\x9c\\x93)", true},
        // Malformed: consumed, never typed.
        {"an intermediate byte before parameter bytes", "\x1b[-5;3Rz", "CSI(,-,R)! \"z\""},
        {"a private marker inside", "\x1b[1?2Az", "CSI(1,,A)! \"z\""},
        {"a high byte inside", "\x1b[1\xe9" "Az", "CSI(1,,A)! \"z\""},
        {"more after the Linux console's [", "\x1b[[1Az", "LINUX(,,A)! \"z\""},
        {"a control byte inside is the sequence's", "\x1b[12\rx", "CSI(12,,x)!"},
        {"CAN and SUB cancel", "\x1b[1;\x18" "5\x1b]ab\x1a" "c", "CSI(1;,,\\x00)! \"5\" OSC(ab)! \"c\""},
        {"a new ESC cuts a sequence off", "\x1b[1\x1b[A", "CSI(1,,\\x00)! CSI(,,A)"},
        {"ESC [ cut off alone: Alt+[", "\x1b[\x1b[A", "ESC([) CSI(,,A)"},
        {"a control byte after ESC [: Alt+[ before it", "\x1b[\x03", "ESC([) \"\\x03\""},
        {"a colour reply that never ends, then the next reply",
         "\x1b]12;rgb:1111/2222/3333\x1b[?6c", "OSC(12;rgb:1111/2222/333...)! CSI(?6,,c)"},
        {"a new ESC after an introducer alone: Alt with its key", "\x1b]\x1b[A", "ESC(]) CSI(,,A)"},
        {"DCS parameters out of order", "\x1bP1$2r\x1b\\", "DCS(1$2r)!"},
        {"control bytes inside a string are its own", "\x1b]12;a\rb\a", "OSC(12;a\\x0db)"},
        {"a string cut off by ESC at the wait: Esc", "\x1b]ab\x1b", "OSC(ab)! ESC"},
        {"Esc before a string under way comes at the wait", "\x1b\x1b]ab", "ESC"},
    };
    return cases;
}

// Feeds the pieces to a new parser as reads that all come within the wait, then lets the wait run
// out once. That settles what is still open, such as a lone ESC, so nothing may be pending
// afterwards. A case that needs the wait to end between two pieces has to drive a parser itself.
Events Parse(const std::vector<std::string>& pieces, bool utf8, std::vector<std::string> keys = {}) {
    InputParser parser(utf8, std::move(keys));
    Events events;
    for (const std::string& piece : pieces) parser.Feed(piece, events);
    parser.Timeout(events);
    EXPECT_FALSE(parser.Pending());
    return events;
}

TEST(InputParser, CutsBytesAsATerminalDoes) {
    for (const Case& c : Cases()) {
        EXPECT_EQ(Describe(Parse({c.bytes}, c.utf8)), c.events) << c.what;
        std::vector<std::string> single;
        // One string for each byte, so the parser has to carry its state over every possible cut.
        for (char byte : c.bytes) single.emplace_back(1, byte);
        EXPECT_EQ(Describe(Parse(single, c.utf8)), c.events) << c.what << ", byte by byte";
    }
}

// Every event but a string gives back the very bytes it consumed, so that
// what the replies leave can be handed on as it came.
TEST(InputParser, EventsKeepTheirBytes) {
    // Includes the forms where an ESC could get lost: before a whole sequence, before Enter and
    // before a high byte. Strings are left out, as their events need not give back all they
    // consumed.
    const std::string bytes = "a\x1b[1;5D\x1bOP\x1bx\x1b\x1b[A\x1b\r\x1b\xc3\x9f\x1b[[A\x1b[3$";
    std::string joined;
    for (const InputEvent& event : Parse({bytes}, true)) joined += event.raw;
    EXPECT_EQ(joined, bytes);
}

// A string is consumed to its end however long it runs and whatever the
// wait says in between: past the bound it is not kept, and it comes out
// malformed, never as typing.
TEST(InputParser, AStringRunsToItsEndAcrossTheWait) {
    InputParser parser(false);
    Events events;
    parser.Feed("\x1b]12;rgb:", events);
    // An open string is not pending, since no wait can settle it; that the parser is still inside
    // one shows in Idle() being false, as checked below.
    EXPECT_FALSE(parser.Pending());
    parser.Timeout(events);
    parser.Feed(std::string(100000, '1'), events);
    parser.Timeout(events);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(parser.Idle());
    // BEL ends the string, and the z behind it has to come out as typing, which shows that the
    // parser left the string at the right byte.
    parser.Feed("\az", events);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, InputEventKind::String);
    EXPECT_TRUE(events[0].malformed);
    EXPECT_EQ(events[0].body.size(), InputParser::kMaxStringBytes);
    EXPECT_EQ(Describe({events[1]}), "\"z\"");

    // One at the bound is whole.
    events.clear();
    // The same parser goes on, so this also shows that the overlong string left nothing behind.
    // All the x bytes count as body; the introducer and the BEL do not.
    parser.Feed("\x1b]" + std::string(InputParser::kMaxStringBytes, 'x') + "\a", events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].malformed);
}

// A control sequence past the bound is consumed to its final byte all the
// same.
TEST(InputParser, AnOverlongControlSequenceIsConsumedToItsFinalByte) {
    // The 3 taken off are ESC, [ and the final A, so the whole sequence is exactly as long as the
    // bound.
    const std::string at_bound = "\x1b[" + std::string(InputParser::kMaxSequenceBytes - 3, '1') + "A";
    const std::string past_bound = "\x1b[" + std::string(3 * InputParser::kMaxSequenceBytes, '1') + "Az";
    Events events = Parse({at_bound}, false);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].malformed);
    EXPECT_EQ(events[0].raw, at_bound);
    events = Parse({past_bound}, false);
    // Past the bound the parameters are dropped, but the final byte is still found, so the z after
    // it is typed and no digit is.
    EXPECT_EQ(Describe(events), "CSI(,,A)! \"z\"");
}

// The terminal's own keys win where their bytes match, the longest of
// them, waiting while a longer one may still come.
TEST(InputParser, TheTerminalsOwnKeys) {
    // A key's place here is its number in the expected text. Key 1 is the start of key 2: after
    // ESC O x the parser holds back, a y then makes KEY2, a z makes KEY1 and a typed z, and the
    // end of the wait makes KEY1. Key 0 has the bytes that otherwise open a DCS string.
    const std::vector<std::string> keys = {"\x1bP", "\x1bOx", "\x1bOxy", "\x1b[H"};
    const struct {
        std::string bytes;
        std::string events;
    } cases[] = {
        {"\x1bPab", "KEY0 \"ab\""},
        {"\x1bOxy\x1bOxz", "KEY2 KEY1 \"z\""},
        {"\x1bOx", "KEY1"},
        {"\x1b\x1b[H", "+KEY3"},
        {"\x1b\x1b\x1b[H", "ESC +KEY3"},
        {"\x1b[1;5H\x1bOq", "CSI(1;5,,H) SS3(,q)"},
        {"\x1b\x1b", "ESC ESC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Describe(Parse({c.bytes}, false, keys)), c.events) << Visible(c.bytes);
        std::vector<std::string> single;
        for (char byte : c.bytes) single.emplace_back(1, byte);
        EXPECT_EQ(Describe(Parse(single, false, keys)), c.events) << Visible(c.bytes) << ", byte by byte";
    }
}

// Random text between random sequences and strings, well-formed and not,
// cut into random pieces: the typed bytes are the text, exactly.
TEST(InputParser, NothingOfASequenceIsTyped) {
    // A fixed seed: every run tries the same streams, so a failure can be repeated.
    std::mt19937 random(24);
    auto pick = [&](std::string_view from) { return from[random() % from.size()]; };
    for (int round = 0; round < 3000; ++round) {
        const bool utf8 = round % 2 == 0;
        std::string bytes;
        std::string text;
        for (int part = 0; part < 6; ++part) {
            // Text: anything but ESC.
            for (std::size_t n = random() % 6; n > 0; --n) {
                char c = static_cast<char>(random() % 256);
                // An ESC would start a sequence and take the following text with it.
                if (c == '\x1b') c = 'e';
                bytes += c;
                text += c;
            }
            switch (random() % 4) {
                case 0: {  // a control sequence, any bytes before its final byte
                    bytes += "\x1b[";
                    // No control byte in this first place: right after ESC [ it would make Alt+[
                    // and be typed itself, as the table above has it.
                    bytes += pick("0123456789;:?<- $!\"\x7f\xe9\x9b");
                    for (std::size_t n = random() % 8; n > 0; --n) {
                        // Control bytes may come from here on, being the sequence's own. The $ is
                        // left out, since after a parameter it can be the final byte, as in ESC
                        // [3$, and what follows would be typed.
                        const char c = pick("0123456789;:?<- !\"\x7f\xe9\r\x03");
                        bytes += c;
                    }
                    // A final byte, or CAN or SUB to cancel. One of them must come, or the
                    // sequence would swallow the next text.
                    bytes += pick("ABCDR~cqm\x18\x1a");
                    break;
                }
                case 1: {  // a string, ended, cancelled or cut off by the next
                    bytes += "\x1b";
                    bytes += pick("]PX^_");
                    // At least one byte of body: an introducer with an ESC right behind it is Alt
                    // with a key, not a string.
                    for (std::size_t n = 1 + random() % 8; n > 0; --n) {
                        char c = static_cast<char>(random() % 256);
                        // These bytes would end the string early and let the rest be typed. 0x9c
                        // does so only where bytes are not UTF-8, but is replaced in both modes.
                        if (c == '\x1b' || c == '\a' || c == '\x18' || c == '\x1a' || c == '\x9c') c = 'q';
                        bytes += c;
                    }
                    const int end = static_cast<int>(random() % 5);
                    // BEL, ST, CAN, or a new sequence or string that cuts this one off. Those last
                    // two are complete themselves, so nothing is left open before the next text.
                    bytes += end == 0 ? "\a" : end == 1 ? "\x1b\\" : end == 2 ? "\x18" : end == 3 ? "\x1b[A" : "\x1b]x\a";
                    break;
                }
                case 2:  // SS3
                    bytes += "\x1bO";
                    if (random() % 2) bytes += pick("0123456789");
                    bytes += pick("ABPQRSxyM ");
                    break;
                default:  // Alt with a key
                    bytes += "\x1b";
                    // No introducer among them, as it would open a sequence or string, and no
                    // Ctrl+C or Enter, which after ESC come out as Esc and a typed byte.
                    bytes += pick("abcxyz-= \x01\x7f");
                    break;
            }
        }
        std::vector<std::string> pieces;
        for (std::size_t at = 0; at < bytes.size();) {
            // Pieces of 1 to 9 bytes, the last no longer than what is left.
            const std::size_t piece = std::min<std::size_t>(1 + random() % 9, bytes.size() - at);
            pieces.push_back(bytes.substr(at, piece));
            at += piece;
        }
        std::string typed;
        for (const InputEvent& event : Parse(pieces, utf8))
            if (event.kind == InputEventKind::Text) typed += static_cast<char>(event.final_byte);
        // Compared in visible form so that a failure can be read; as different bytes never look
        // alike there, the check is as strict as on the bytes.
        ASSERT_EQ(Visible(typed), Visible(text)) << Visible(bytes);
    }
}

}  // namespace
}  // namespace quorvex
