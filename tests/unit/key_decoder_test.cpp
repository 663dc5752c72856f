// The key decoder over the byte sequences terminals send, and the terminal
// keyboard built on it, over a pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/keys/key_decoder.h"
#include "platform/keys/terminal_keyboard.h"
#include "platform/process/signal_cleanup.h"

namespace quorvex {

// Keys in failure messages as their three numbers: the code (its place in
// KeyCode), the byte and the modifier bits.
void PrintTo(const Key& key, std::ostream* out) {
    *out << "Key{" << int(key.code) << ", " << int(key.byte) << ", " << int(key.modifiers) << "}";
}

namespace {

using Keys = std::vector<Key>;

constexpr Key kUp = NamedKey(KeyCode::Up);
constexpr Key kDown = NamedKey(KeyCode::Down);
constexpr Key kRight = NamedKey(KeyCode::Right);
constexpr Key kLeft = NamedKey(KeyCode::Left);
constexpr Key kHome = NamedKey(KeyCode::Home);
constexpr Key kEnd = NamedKey(KeyCode::End);
constexpr Key kIns = NamedKey(KeyCode::Insert);
constexpr Key kDel = NamedKey(KeyCode::Delete);
constexpr Key kPgUp = NamedKey(KeyCode::PageUp);
constexpr Key kPgDn = NamedKey(KeyCode::PageDown);
constexpr Key kBackspace = NamedKey(KeyCode::Backspace);
constexpr Key kShiftTab = NamedKey(KeyCode::ShiftTab);
constexpr Key kUnknown = NamedKey(KeyCode::Unknown);
constexpr Key kUnmappable = NamedKey(KeyCode::Unmappable);
constexpr Key kEscKey = ByteKey(27);

constexpr Key With(Key key, std::uint8_t modifiers) {
    key.modifiers = static_cast<std::uint8_t>(key.modifiers | modifiers);
    return key;
}
constexpr Key Ch(char c, std::uint8_t modifiers = kNoModifier) {
    return ByteKey(static_cast<std::uint8_t>(c), modifiers);
}

struct Row {
    const char* what;
    std::string bytes;
    Keys keys;
    // The last key only comes out once the wait for more bytes is over.
    bool needs_timeout = false;
    bool utf8 = false;
};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        // Cursor keys, Home, End, the editing keypad.
        {"CSI cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D", {kUp, kDown, kRight, kLeft}},
        {"SS3 cursor keys", "\x1bOA\x1bOB\x1bOC\x1bOD", {kUp, kDown, kRight, kLeft}},
        {"Home and End, CSI and SS3", "\x1b[H\x1b[F\x1bOH\x1bOF", {kHome, kEnd, kHome, kEnd}},
        {"Home and End, VT220 and rxvt", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {kHome, kEnd, kHome, kEnd}},
        {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {kIns, kDel, kPgUp, kPgDn}},
        // Function keys in every form.
        {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {FunctionKey(1), FunctionKey(2), FunctionKey(3), FunctionKey(4)}},
        {"F1-F5 CSI n~", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
         {FunctionKey(1), FunctionKey(2), FunctionKey(3), FunctionKey(4), FunctionKey(5)}},
        {"F6-F12 CSI n~", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
         {FunctionKey(6), FunctionKey(7), FunctionKey(8), FunctionKey(9), FunctionKey(10), FunctionKey(11),
          FunctionKey(12)}},
        {"F1-F5 Linux console", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
         {FunctionKey(1), FunctionKey(2), FunctionKey(3), FunctionKey(4), FunctionKey(5)}},
        {"F13-F20 as Shift+F3..F10", "\x1b[25~\x1b[34~", {FunctionKey(3, kShift), FunctionKey(10, kShift)}},
        // Modifiers: the parameter is 1 plus the bits Shift 1, Alt 2, Ctrl 4.
        {"Ctrl+Left Ctrl+Right", "\x1b[1;5D\x1b[1;5C", {With(kLeft, kCtrl), With(kRight, kCtrl)}},
        {"Shift+Up Alt+Down", "\x1b[1;2A\x1b[1;3B", {With(kUp, kShift), With(kDown, kAlt)}},
        {"all three and Meta", "\x1b[1;8A\x1b[1;9A", {With(kUp, kShift | kAlt | kCtrl), With(kUp, kAlt)}},
        {"Ctrl+Home Ctrl+End", "\x1b[1;5H\x1b[1;5F", {With(kHome, kCtrl), With(kEnd, kCtrl)}},
        {"Ctrl+Del Ctrl+PgUp Ctrl+PgDn", "\x1b[3;5~\x1b[5;5~\x1b[6;5~",
         {With(kDel, kCtrl), With(kPgUp, kCtrl), With(kPgDn, kCtrl)}},
        {"modified function keys", "\x1b[1;2P\x1b[15;5~\x1b[24;7~\x1b[1;3S",
         {FunctionKey(1, kShift), FunctionKey(5, kCtrl), FunctionKey(12, kAlt | kCtrl), FunctionKey(4, kAlt)}},
        {"xterm's modified F3 is CSI 1;m R", "\x1b[1;2R\x1b[1;5R\x1b[1;3R\x1b[1;9R\x1b[1;16R",
         {FunctionKey(3, kShift), FunctionKey(3, kCtrl), FunctionKey(3, kAlt), FunctionKey(3, kAlt),
          FunctionKey(3, kShift | kAlt | kCtrl)}},
        {"older short modifier forms", "\x1b[5D\x1bO5C\x1bO2P\x1bO2R",
         {With(kLeft, kCtrl), With(kRight, kCtrl), FunctionKey(1, kShift), FunctionKey(3, kShift)}},
        {"sub-parameters dropped", "\x1b[1;5:1D", {With(kLeft, kCtrl)}},
        {"rxvt modified arrows", "\x1b[a\x1b[d\x1bOb\x1bOc",
         {With(kUp, kShift), With(kLeft, kShift), With(kDown, kCtrl), With(kRight, kCtrl)}},
        {"rxvt ^ $ @ endings", "\x1b[3^\x1b[3$\x1b[5@\x1b[11^\x1b[23$",
         {With(kDel, kCtrl), With(kDel, kShift), With(kPgUp, kCtrl | kShift), FunctionKey(1, kCtrl),
          FunctionKey(11, kShift)}},
        {"Shift+Tab", "\x1b[Z", {kShiftTab}},
        {"keypad in application mode", "\x1bOM\x1bOo\x1bOq\x1bOk", {Ch('\r'), Ch('/'), Ch('1'), Ch('+')}},
        // Alt as an ESC prefix.
        {"Alt with letters and digits", "\x1bx\x1bQ\x1b" "5\x1b-", {Ch('x', kAlt), Ch('Q', kAlt), Ch('5', kAlt), Ch('-', kAlt)}},
        {"Alt with Backspace, 127 and 8", "\x1b\x7f\x1b\b", {With(kBackspace, kAlt), With(kBackspace, kAlt)}},
        {"Alt with a sequence", "\x1b\x1b[A\x1b\x1bOD", {With(kUp, kAlt), With(kLeft, kAlt)}},
        {"Esc just before Ctrl+C or Enter", "\x1b\x1bx\x1b\x03\x1b\r", {kEscKey, Ch('x', kAlt), kEscKey, Ch(3), kEscKey, Ch('\r')}},
        {"Alt with a control byte", std::string("\x1b\x01\x1b\x15\x1b\t\x1b\n\x1b\x1d\x1b\0", 12),
         {Ch(1, kAlt), Ch(21, kAlt), Ch('\t', kAlt), Ch('\n', kAlt), Ch(29, kAlt), Ch(0, kAlt)}},
        // Plain bytes.
        {"Backspace as 127 and as 8", "\x7f\b", {kBackspace, kBackspace}},
        {"control bytes stay bytes", std::string("\x03\r\t\x01\x1a\n\0", 7),
         {Ch(3), Ch('\r'), Ch('\t'), Ch(1), Ch(26), Ch('\n'), Ch(0)}},
        {"typing around a sequence", "ab\x1b[Acd", {Ch('a'), Ch('b'), kUp, Ch('c'), Ch('d')}},
        // What only the end of the wait settles.
        {"lone Esc", "\x1b", {kEscKey}, true},
        {"typing then a lone Esc", "a\x1b", {Ch('a'), kEscKey}, true},
        {"Esc twice", "\x1b\x1b", {kEscKey, kEscKey}, true},
        {"Alt+[", "\x1b[", {Ch('[', kAlt)}, true},
        {"Alt+O", "\x1bO", {Ch('O', kAlt)}, true},
        {"sequence cut short", "\x1b[1;5", {kUnknown}, true},
        {"Linux prefix cut short", "\x1b[[", {kUnknown}, true},
        {"Alt+P and Alt+], not strings", "\x1bP", {Ch('P', kAlt)}, true},
        {"Alt+] before a key", "\x1b]\x1b[A", {Ch(']', kAlt), kUp}},
        // Unknown but well-formed: consumed whole, the next byte is typed.
        {"bracketed paste marks", "\x1b[200~x\x1b[201~", {kUnknown, Ch('x'), kUnknown}},
        {"device attributes answer", "\x1b[?1;2cz", {kUnknown, Ch('z')}},
        {"cursor position answers", "\x1b[12;40R\x1b[1;1R\x1b[1;17R\x1b[2;5R\x1b[5R\x1b[1;2;3Rz",
         {kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, Ch('z')}},
        {"mouse report", "\x1b[<0;10;5Mz", {kUnknown, Ch('z')}},
        {"modifyOtherKeys form", "\x1b[27;5;13~z", {kUnknown, Ch('z')}},
        {"unknown numbers and finals", "\x1b[99~\x1b[0~\x1b[E\x1bOzq", {kUnknown, kUnknown, kUnknown, kUnknown, Ch('q')}},
        {"intermediate bytes", "\x1b[1 qz", {kUnknown, Ch('z')}},
        {"too many parameters", "\x1b[1;5;7;9Az", {kUnknown, Ch('z')}},
        {"Linux form with parameters", "\x1b[[1Az", {kUnknown, Ch('z')}},
        {"OSC to BEL", "\x1b]11;rgb:0000/0000/0000\x07z", {kUnknown, Ch('z')}},
        {"DCS to ST", "\x1bP1$r0m\x1b\\z", {kUnknown, Ch('z')}},
        {"APC to ST", "\x1b_Gi=1;OK\x1b\\z", {kUnknown, Ch('z')}},
        // Broken off by a byte that cannot go on: what came first is dropped.
        {"ESC cuts a sequence", "\x1b[1\x1b[A", {kUnknown, kUp}},
        {"ESC cuts a string", "\x1b]abc\x1b[A", {kUnknown, kUp}},
        {"CAN and SUB cancel", "\x1b[1;\x18" "5\x1b]ab\x1a" "c", {kUnknown, Ch('5'), kUnknown, Ch('c')}},
        // A control byte right after ESC [ follows Alt+[; further in, it is
        // the sequence's, which goes on to its final byte.
        {"control byte after CSI", "\x1b[\x03", {Ch('[', kAlt), Ch(3)}},
        {"control byte in parameters", "\x1b[12\rx", {kUnknown}},
        // Malformed: consumed to the end, nothing of it typed.
        {"an intermediate byte before parameter bytes", "\x1b[-5;3Rz", {kUnknown, Ch('z')}},
        {"a colour reply that never ends, then the next reply", "\x1b]12;rgb:1111/2222/3333\x1b[?6cz",
         {kUnknown, kUnknown, Ch('z')}},
        {"a high byte inside", "\x1b[1\xc3\xa9" "Az", {kUnknown, Ch('z')}, false, true},
        {"8-bit ST where bytes are not UTF-8", "\x1b]12;x\x9cz", {kUnknown, Ch('z')}},
        // Terminals that are not UTF-8: high bytes as they come.
        {"high bytes as they come", "\xe1\xc3\x9f\x80\xff", {Ch('\xe1'), Ch('\xc3'), Ch('\x9f'), Ch('\x80'), Ch('\xff')}},
        {"Alt with a high byte", "\x1b\xe1", {Ch('\xe1', kAlt)}},
        // UTF-8 terminals.
        {"UTF-8 to code page 437", "\xc3\x9f\xc3\xa9\xe2\x94\x80\xe2\x96\xa0\xe2\x96\x91\xc2\xa0",
         {Ch('\xe1'), Ch('\x82'), Ch('\xc4'), Ch('\xfe'), Ch('\xb0'), Ch('\xff')}, false, true},
        {"ASCII on a UTF-8 terminal", "a\x7f\x1b[A", {Ch('a'), kBackspace, kUp}, false, true},
        {"not in code page 437", "a\xe2\x82\xac" "b\xf0\x9f\x98\x80", {Ch('a'), kUnmappable, Ch('b'), kUnmappable}, false, true},
        {"glyphs of control bytes as Glyph keys",
         "\xe2\x99\xaa\xe2\x86\x90\xe2\x98\xba\xe2\x8c\x82\xe2\x97\x8b\xe2\x99\xa5\xe2\x86\x92",
         {GlyphKey(13), GlyphKey(27), GlyphKey(1), GlyphKey(127), GlyphKey(9), GlyphKey(3), GlyphKey(26)}, false,
         true},
        {"Alt with a glyph", "\x1b\xe2\x99\xaa", {GlyphKey(13, kAlt)}, false, true},
        {"Alt with UTF-8", "\x1b\xc3\x9f", {Ch('\xe1', kAlt)}, false, true},
        {"invalid UTF-8", "\x80x\xffx\xc3x", {kUnmappable, Ch('x'), kUnmappable, Ch('x'), kUnmappable, Ch('x')}, false, true},
        {"overlong and out of range", "\xc0\xaf\xe0\x80\xaf\xed\xa0\x80\xf4\x90\x80\x80z",
         {kUnmappable, kUnmappable, kUnmappable, kUnmappable, Ch('z')}, false, true},
        {"UTF-8 cut short", "\xe2\x94", {kUnmappable}, true, true},
    };
    return rows;
}

Keys Drain(KeyDecoder& decoder) {
    Keys keys;
    while (std::optional<Key> key = decoder.Next()) keys.push_back(*key);
    return keys;
}

// Feeds the bytes in the given pieces, then lets the wait run out.
Keys DecodeInPieces(const Row& row, const std::vector<std::string>& pieces) {
    KeyDecoder decoder(row.utf8);
    Keys keys;
    for (const std::string& piece : pieces) {
        decoder.Feed(piece);
        const Keys got = Drain(decoder);
        keys.insert(keys.end(), got.begin(), got.end());
    }
    decoder.Timeout();
    const Keys rest = Drain(decoder);
    keys.insert(keys.end(), rest.begin(), rest.end());
    EXPECT_FALSE(decoder.Pending()) << row.what;
    return keys;
}

TEST(KeyDecoder, TerminalSequencesBecomeKeys) {
    for (const Row& row : Rows()) {
        KeyDecoder decoder(row.utf8);
        decoder.Feed(row.bytes);
        Keys keys = Drain(decoder);
        if (row.needs_timeout) {
            EXPECT_TRUE(decoder.Pending()) << row.what;
            ASSERT_FALSE(row.keys.empty());
            EXPECT_LT(keys.size(), row.keys.size()) << row.what;
            decoder.Timeout();
            const Keys rest = Drain(decoder);
            keys.insert(keys.end(), rest.begin(), rest.end());
        } else {
            EXPECT_FALSE(decoder.Pending()) << row.what;
        }
        EXPECT_EQ(keys, row.keys) << row.what;
        EXPECT_FALSE(decoder.Pending()) << row.what;
    }
}

TEST(KeyDecoder, SplitReadsDecodeAsWhole) {
    for (const Row& row : Rows()) {
        for (std::size_t split = 1; split < row.bytes.size(); ++split) {
            EXPECT_EQ(DecodeInPieces(row, {row.bytes.substr(0, split), row.bytes.substr(split)}), row.keys)
                << row.what << ", split at " << split;
        }
        std::vector<std::string> single_bytes;
        for (char byte : row.bytes) single_bytes.emplace_back(1, byte);
        EXPECT_EQ(DecodeInPieces(row, single_bytes), row.keys) << row.what << ", byte by byte";
    }
}

// Whatever the bytes, how the reads cut them never changes the keys: random
// streams made mostly of sequence bytes, some long enough to pass the limits
// on sequence length, fed whole and in random pieces.
TEST(KeyDecoder, AnyStreamDecodesTheSameInPieces) {
    std::mt19937 random(4);
    const std::string alphabet = "\x1b\x1b\x1b[[O;0123456789~ABCDHFPQRSZ^$@a]\\\x07\xc3\x9f\xe2\x82\xacx\r\x7f";
    for (int round = 0; round < 5000; ++round) {
        const bool long_run = round % 10 == 0;
        const std::size_t length = long_run ? 200 + random() % 400 : random() % 20;
        std::string bytes = long_run ? "\x1b[" : "";
        while (bytes.size() < length) {
            if (long_run && random() % 50 != 0) bytes += static_cast<char>('0' + random() % 10);
            else if (random() % 4 == 0) bytes += static_cast<char>(random() % 256);
            else bytes += alphabet[random() % alphabet.size()];
        }
        for (const bool utf8 : {false, true}) {
            const Row row{"random", bytes, {}, false, utf8};
            std::vector<std::string> pieces;
            for (std::size_t at = 0; at < bytes.size();) {
                const std::size_t piece = std::min<std::size_t>(1 + random() % 7, bytes.size() - at);
                pieces.push_back(bytes.substr(at, piece));
                at += piece;
            }
            ASSERT_EQ(DecodeInPieces(row, pieces), DecodeInPieces(row, {bytes})) << ::testing::PrintToString(bytes);
        }
    }
}

TEST(KeyDecoder, HeldBytesWaitForTheRest) {
    KeyDecoder decoder(true);
    decoder.Feed("\x1b");
    EXPECT_TRUE(decoder.Pending());
    EXPECT_FALSE(decoder.HasKey());
    decoder.Feed("[1;");
    EXPECT_EQ(decoder.Next(), std::nullopt);
    decoder.Feed("5D");
    EXPECT_FALSE(decoder.Pending());
    EXPECT_EQ(decoder.Next(), With(kLeft, kCtrl));
    // A timeout with nothing held changes nothing.
    decoder.Timeout();
    EXPECT_EQ(decoder.Next(), std::nullopt);
}

TEST(KeyDecoder, ClearDropsHeldBytesAndDecodedKeys) {
    KeyDecoder decoder(false);
    decoder.Feed("ab\x1b[");
    decoder.Clear();
    EXPECT_FALSE(decoder.Pending());
    EXPECT_FALSE(decoder.HasKey());
    // The dropped ESC [ does not turn the next byte into a sequence.
    decoder.Feed("A");
    EXPECT_EQ(Drain(decoder), Keys{Ch('A')});
}

// A control sequence may be as long as the limit, introducer and final byte
// counted, and still names its key, however the reads cut it. One byte more
// and it names none: what was scanned up to the limit is consumed as one
// unknown key, and the keys after it decode as usual.
TEST(KeyDecoder, ControlSequenceAtTheLengthLimit) {
    constexpr std::size_t kLimit = 256;
    // Ctrl+Left padded with leading zeros in its first parameter.
    auto padded = [](std::size_t length) { return "\x1b[" + std::string(length - 6, '0') + "1;5D"; };
    const std::string at_limit = padded(kLimit);
    const std::string past_limit = padded(kLimit + 1);
    ASSERT_EQ(at_limit.size(), kLimit);
    ASSERT_EQ(past_limit.size(), kLimit + 1);

    for (const bool byte_by_byte : {false, true}) {
        SCOPED_TRACE(byte_by_byte ? "byte by byte" : "whole");
        auto decode = [byte_by_byte](const std::string& bytes) {
            std::vector<std::string> pieces;
            if (byte_by_byte)
                for (char byte : bytes) pieces.emplace_back(1, byte);
            else
                pieces.push_back(bytes);
            return DecodeInPieces(Row{"at the limit", bytes, {}}, pieces);
        };
        EXPECT_EQ(decode(at_limit + "\x1b[A"), (Keys{With(kLeft, kCtrl), kUp}));
        const Keys past = decode(past_limit + "\x1b[A");
        ASSERT_GE(past.size(), 2u);
        EXPECT_EQ(past.front(), kUnknown);
        EXPECT_EQ(std::count(past.begin(), past.end(), With(kLeft, kCtrl)), 0);
        EXPECT_EQ(past.back(), kUp);
    }
}

// A string is consumed to its end, however long it runs and however long
// its end takes to come: nothing of it is ever typed.
TEST(KeyDecoder, AStringIsConsumedToItsEnd) {
    KeyDecoder decoder(false);
    decoder.Feed("\x1b]12;");
    decoder.Timeout();
    decoder.Feed(std::string(100000, '1'));
    EXPECT_FALSE(decoder.Pending());
    decoder.Timeout();
    EXPECT_EQ(Drain(decoder), Keys{});
    decoder.Feed("\x1b\\z");
    EXPECT_EQ(Drain(decoder), (Keys{kUnknown, Ch('z')}));
}

// --- The terminal's own keys, from its terminfo entry ---

// A terminal whose keys send what the built-in table does not know (or
// knows as other keys), and entries the decoder must leave out.
std::vector<KeySequence> OwnKeys() {
    return {
        {"\x1b[>3~", kDel},
        {"\x1bOi", kIns},
        {"\x1b{", kHome},  // otherwise Alt+{
        {"\x1b[H", kEnd},  // otherwise Home: the terminal's word counts
        {"\x1b[;L", With(kLeft, kCtrl)},
        {"\x1bOx", FunctionKey(1)},       // otherwise the keypad's 8
        {"\x1bOxy", FunctionKey(2)},      // goes on where F1 ends
        {"\x1b[H", FunctionKey(12)},      // the same bytes again: the first counts
        {"\b", kLeft},                    // a control byte: left out
        {"\x1b[2", kPgUp},                // cut short: left out, Insert stays
        {"\x1b", kUp},                    // ESC alone: left out
        {"\x1b[1\x1b", kDown},            // an ESC inside: left out
        {std::string("\x1b") + std::string(40, 'x'), kDown},  // too long
    };
}

struct OwnRow {
    const char* what;
    std::string bytes;
    Keys keys;
    bool needs_timeout = false;
};

TEST(KeyDecoder, TheTerminalsOwnKeysBesideTheBuiltInOnes) {
    const std::vector<OwnRow> rows = {
        {"odd sequences", "\x1b[>3~\x1bOi\x1b{\x1b[;L", {kDel, kIns, kHome, With(kLeft, kCtrl)}},
        {"the terminal's own meaning wins", "\x1b[H\x1b[1;5H", {kEnd, With(kHome, kCtrl)}},
        {"the built-in table still works", "\x1b[A\x1b[2~\x1b[3;5~\x1bOq", {kUp, kIns, With(kDel, kCtrl), Ch('1')}},
        {"left out: control byte, cut short, ESC inside", "\b\x1b[2~\x1b[1\x1b[B",
         {kBackspace, kIns, kUnknown, kDown}},
        {"Alt with one of them", "\x1b\x1b{\x1b\x1b[>3~", {With(kHome, kAlt), With(kDel, kAlt)}},
        {"the longer of two", "\x1bOxy\x1bOxz", {FunctionKey(2), FunctionKey(1), Ch('z')}},
        {"the shorter once the wait is over", "\x1bOx", {FunctionKey(1)}, true},
        {"the start of one, then the wait", "\x1b[>3", {kUnknown}, true},
        {"Esc before one", "\x1b\x1b", {kEscKey, kEscKey}, true},
    };
    for (const OwnRow& row : rows) {
        auto decode = [&](const std::vector<std::string>& pieces) {
            KeyDecoder decoder(false, OwnKeys());
            Keys keys;
            for (const std::string& piece : pieces) {
                decoder.Feed(piece);
                const Keys got = Drain(decoder);
                keys.insert(keys.end(), got.begin(), got.end());
            }
            EXPECT_EQ(decoder.Pending(), row.needs_timeout) << row.what;
            decoder.Timeout();
            const Keys rest = Drain(decoder);
            keys.insert(keys.end(), rest.begin(), rest.end());
            return keys;
        };
        EXPECT_EQ(decode({row.bytes}), row.keys) << row.what;
        std::vector<std::string> single_bytes;
        for (char byte : row.bytes) single_bytes.emplace_back(1, byte);
        if (single_bytes.size() > 1) {
            EXPECT_EQ(decode(single_bytes), row.keys) << row.what << ", byte by byte";
        }
    }
}

// --- The terminal keyboard, over a pseudo-terminal ---

class RecordingModes : public TtyModes {
public:
    void SetFieldMode(bool on) override { calls.push_back(on); }
    std::vector<bool> calls;
};

class TerminalKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave_, 0);
        // What field mode does to the terminal; the keyboard leaves the
        // modes to TtyModes.
        termios raw{};
        ASSERT_EQ(::tcgetattr(slave_, &raw), 0);
        ::cfmakeraw(&raw);
        ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &raw), 0);
    }
    void TearDown() override {
        CloseMaster();
        if (slave_ >= 0) ::close(slave_);
    }
    void CloseMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    // Types bytes at the terminal and waits until all of them have reached
    // its input queue, so the test does not depend on how fast they travel.
    void Type(std::string_view bytes) {
        int queued_before = 0;
        ASSERT_EQ(::ioctl(slave_, FIONREAD, &queued_before), 0);
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int queued = 0;
        while (std::chrono::steady_clock::now() < give_up) {
            ASSERT_EQ(::ioctl(slave_, FIONREAD, &queued), 0);
            if (queued >= queued_before + static_cast<int>(bytes.size())) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FAIL() << "typed bytes did not arrive";
    }

    int master_ = -1;
    int slave_ = -1;
    RecordingModes modes_;
};

TEST_F(TerminalKeyboardTest, FieldModeAroundEachField) {
    TerminalInput input(slave_);
    TerminalKeyboard keyboard(input, true, "", modes_);
    keyboard.BeginField();
    keyboard.EndField();
    EXPECT_EQ(modes_.calls, (std::vector<bool>{true, false}));
}

TEST_F(TerminalKeyboardTest, DecodesWhatTheTerminalSends) {
    TerminalInput input(slave_);
    TerminalKeyboard keyboard(input, true, "", modes_);
    EXPECT_FALSE(keyboard.KeyWaiting());
    Type("\x1b[1;5Dx\xc3\x9f\x7f");
    EXPECT_TRUE(keyboard.KeyWaiting());
    EXPECT_EQ(keyboard.ReadKey(), With(kLeft, kCtrl));
    EXPECT_EQ(keyboard.ReadKey(), Ch('x'));
    EXPECT_EQ(keyboard.ReadKey(), Ch('\xe1'));
    EXPECT_EQ(keyboard.ReadKey(), kBackspace);
    EXPECT_FALSE(keyboard.KeyWaiting());
}

TEST_F(TerminalKeyboardTest, TypedAheadComesFirst) {
    TerminalInput input(slave_);
    TerminalKeyboard keyboard(input, false, "q\x1b[C", modes_);
    Type("z");
    EXPECT_TRUE(keyboard.KeyWaiting());
    EXPECT_EQ(keyboard.ReadKey(), Ch('q'));
    EXPECT_EQ(keyboard.ReadKey(), kRight);
    EXPECT_EQ(keyboard.ReadKey(), Ch('z'));
}

TEST_F(TerminalKeyboardTest, LoneEscIsTheEscKeyAfterTheWait) {
    TerminalInput input(slave_);
    TerminalKeyboard keyboard(input, true, "", modes_);
    Type("\x1b");
    // Read in, but not yet a key: it may be the start of a sequence.
    EXPECT_FALSE(keyboard.KeyWaiting());
    EXPECT_EQ(keyboard.ReadKey(), kEscKey);
    EXPECT_FALSE(keyboard.KeyWaiting());
}

TEST_F(TerminalKeyboardTest, EscThatHasWaitedLongEnoughCountsAsWaiting) {
    TerminalInput input(slave_);
    TerminalKeyboard keyboard(input, true, "", modes_);
    Type("\x1b");
    EXPECT_FALSE(keyboard.KeyWaiting());
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_TRUE(keyboard.KeyWaiting());
    EXPECT_EQ(keyboard.ReadKey(), kEscKey);
}

TEST_F(TerminalKeyboardTest, SequenceSplitAcrossReads) {
    TerminalInput input(slave_);
    TerminalKeyboard keyboard(input, true, "", modes_);
    Type("\x1b");
    EXPECT_FALSE(keyboard.KeyWaiting());  // the ESC is read in and held
    Type("[B");
    EXPECT_EQ(keyboard.ReadKey(), kDown);
    EXPECT_FALSE(keyboard.KeyWaiting());
}

TEST_F(TerminalKeyboardTest, PastedBurstIsFastTyping) {
    TerminalInput input(slave_);
    TerminalKeyboard keyboard(input, true, "", modes_);
    std::string pasted;
    for (int i = 0; i < 255; ++i) pasted += static_cast<char>('a' + i % 26);
    Type(pasted);
    std::string got;
    while (keyboard.KeyWaiting()) {
        const std::optional<Key> key = keyboard.ReadKey();
        ASSERT_TRUE(key);
        ASSERT_EQ(key->code, KeyCode::Byte);
        got += static_cast<char>(key->byte);
    }
    EXPECT_EQ(got, pasted);
}

TEST_F(TerminalKeyboardTest, DiscardDropsReadAndUnreadTypeAhead) {
    TerminalInput input(slave_);
    TerminalKeyboard keyboard(input, true, "", modes_);
    Type("abc");
    EXPECT_TRUE(keyboard.KeyWaiting());  // read in and decoded
    Type("de\x1b[");                     // still in the terminal
    keyboard.DiscardWaiting();
    EXPECT_FALSE(keyboard.KeyWaiting());
    Type("A");
    EXPECT_EQ(keyboard.ReadKey(), Ch('A'));
}

// Right after a read that emptied the terminal's queue the answer is that
// read's; the next question looks at the terminal again.
TEST_F(TerminalKeyboardTest, KeyWaitingAnswersFromAReadThatTookEverything) {
    TerminalInput input(slave_);
    TerminalKeyboard keyboard(input, true, "", modes_);
    Type("a");
    EXPECT_EQ(keyboard.ReadKey(), Ch('a'));
    Type("b");
    EXPECT_FALSE(keyboard.KeyWaiting());
    EXPECT_TRUE(keyboard.KeyWaiting());
    EXPECT_EQ(keyboard.ReadKey(), Ch('b'));
}

// The signals of the terminal's events are held between the waits of a
// field: one that comes while a key is handled is neither lost nor missed
// by the next wait, which takes it at once instead of waiting for a key,
// and once the field is over they act at once again. In a child process,
// which installs the program's handlers.
TEST_F(TerminalKeyboardTest, AnEventWhileAKeyIsHandledCutsTheNextWaitShort) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(5);  // a wait that never ends fails the test
        InstallTerminalSignalHandlers();
        int code = 0;
        unsigned seen = 0;
        TerminalInput input(slave_);
        TerminalKeyboard keyboard(input, true, "", modes_, [&] {
            if (!TerminalEventsPending()) return;  // the flush before each wait
            seen |= TakeTerminalEvents();
            // The display has caught up; a key then ends the wait.
            if (::write(master_, "b", 1) != 1) code = 10;
        });
        keyboard.BeginField();
        Type("a");
        if (keyboard.ReadKey() != Ch('a')) code = 11;
        ::raise(SIGWINCH);
        if (TerminalEventsPending()) code = 12;  // held while the key is handled
        if (keyboard.ReadKey() != Ch('b')) code = 13;
        if (seen != kTerminalResized) code = 14;
        keyboard.EndField();
        ::raise(SIGWINCH);
        if (TakeTerminalEvents() != kTerminalResized) code = 15;  // at once outside a field
        sigset_t mask;
        ::sigprocmask(SIG_SETMASK, nullptr, &mask);
        if (sigismember(&mask, SIGWINCH) || sigismember(&mask, SIGCONT) || sigismember(&mask, SIGTSTP)) code = 16;
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 write, 11 first key, 12 not held, 13 second key, 14 event not seen, "
                                         "15 not at once after the field, 16 mask left changed";
}

TEST_F(TerminalKeyboardTest, HangUpEndsTheInput) {
    TerminalInput input(slave_);
    TerminalKeyboard keyboard(input, true, "", modes_);
    Type("k");
    EXPECT_EQ(keyboard.ReadKey(), Ch('k'));
    CloseMaster();
    EXPECT_EQ(keyboard.ReadKey(), std::nullopt);
    EXPECT_FALSE(keyboard.KeyWaiting());
    EXPECT_EQ(keyboard.ReadKey(), std::nullopt);
}

}  // namespace
}  // namespace quorvex
