// The line editor driven by keys through the key map, as the field reader
// drives it: a pause (no key waiting) puts the pending batch into the line.
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/key_map.h"

namespace quorvex {
namespace {

// One step of a script: a key, or a pause in which no key is waiting.
using Step = std::optional<Key>;
using Script = std::vector<Step>;

// An empty step is no key at all: Play answers it with PutBatch() instead of Handle(), which is
// how a script says that the reader found nothing waiting.
constexpr Step kPause = std::nullopt;

// Characters typed slowly: each goes in before the next arrives.
Script Typed(std::string_view text) {
    Script script;
    for (char c : text) {
        // The cast keeps bytes above 127, such as 0xE1, in the range 0 to 255 where char is
        // signed.
        script.push_back(ByteKey(static_cast<std::uint8_t>(c)));
        // The pause after every character empties the batch each time, so Typed("ab") is four
        // steps and no two of its characters ever share a batch. Tests that need the characters to
        // arrive together use Burst.
        script.push_back(kPause);
    }
    return script;
}
// Characters arriving as one burst, with no pause between or after them.
Script Burst(std::string_view text) {
    Script script;
    // With no pause, the characters stay in the batch until it overflows or another key arrives. A
    // script that ends in a burst therefore needs Pause() after it if the line is to hold
    // everything.
    for (char c : text) script.push_back(ByteKey(static_cast<std::uint8_t>(c)));
    return script;
}
// The glyphs of bytes, each typed slowly, as a UTF-8 terminal sends them.
Script Glyphs(std::string_view bytes) {
    Script script;
    for (char c : bytes) {
        // A glyph key is distinct from the byte key with the same number: ByteKey(13) is Enter,
        // while GlyphKey(13) is a character the line refuses with a bell. Building these with
        // ByteKey would test the control keys instead.
        script.push_back(GlyphKey(static_cast<std::uint8_t>(c)));
        script.push_back(std::nullopt);
    }
    return script;
}
// Adds no pauses, so these keys follow one another directly. Where a key types something, as Right
// does at the end of the line, the tests append Pause() before looking at the line.
Script Keys(std::initializer_list<Key> keys) { return Script(keys.begin(), keys.end()); }
// One raw byte as a script, mostly for control keys: B(13) is Enter, B(27) is Esc, B(3) is the
// break key. No pause follows it.
Script B(std::uint8_t byte) { return {ByteKey(byte)}; }
Script N(KeyCode code, std::uint8_t modifiers = kNoModifier) { return {NamedKey(code, modifiers)}; }
Script Pause() { return {kPause}; }
// The left side is taken by value and extended, so a shared script such as abc or full can start
// many rows without being changed by any of them.
Script operator+(Script a, const Script& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Key kLeft = NamedKey(KeyCode::Left);
const Key kRight = NamedKey(KeyCode::Right);
const Key kHome = NamedKey(KeyCode::Home);
const Key kIns = NamedKey(KeyCode::Insert);

// What a script leaves behind, read straight after its last step.
struct Outcome {
    std::string line;
    std::size_t cursor;
    EditMode mode;
    // Summed over all steps, unlike last, which holds just the final step's result.
    int bells;
    // Characters still in the batch and not yet in the line. Empty unless the script ends with
    // characters that no pause or other key has put in.
    std::string pending;
    // Flags raised by an earlier step are overwritten here, so a test that checks end_of_read,
    // break_key or toggle_labels must make that key the last step.
    EditResult last;
};

// Runs a script: each step a key, or the moment no key is waiting.
Outcome Play(const Script& script) {
    LineEditor editor;
    int bells = 0;
    EditResult last;
    for (const Step& step : script) {
        // Keys pass through EditKeyFor first, so the tests cover the key map and the editor
        // together. A wrong expectation here can come from either of them.
        last = step ? editor.Handle(EditKeyFor(*step)) : editor.PutBatch();
        // Counted for pauses as well as keys, because a batch that does not fit is refused, and
        // rings, at the moment it is put in.
        bells += last.bells;
    }
    return {editor.Line(), editor.Cursor(), editor.Mode(), bells, editor.Pending(), last};
}

// One table row, filled in by position: the fields must stay in this order or the rows below
// change meaning.
struct Case {
    const char* name;
    Script script;
    std::string line;
    std::size_t cursor;
    EditMode mode;
    int bells;
};

constexpr EditMode kOver = EditMode::Overwrite;
// The trailing underscore keeps the mode apart from kIns, which is the Insert key.
constexpr EditMode kIns_ = EditMode::Insert;

std::string Chars(std::size_t n, char c = 'a') { return std::string(n, c); }

// Checks use EXPECT, so one failing row does not hide the rows after it; the trace names the row
// that failed.
void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = Play(c.script);
        EXPECT_EQ(out.line, c.line);
        EXPECT_EQ(out.cursor, c.cursor);
        EXPECT_EQ(out.mode, c.mode);
        EXPECT_EQ(out.bells, c.bells);
        // Every row must finish with an empty batch. A row that ends in a burst without a pause or
        // an acting key fails here, even if the line itself looks right.
        EXPECT_EQ(out.pending, "");
    }
}

// Each row gives the script, then the line, cursor index, mode and bell count it should end with.
// Ctrl forms are checked beside the named keys they stand for, so a change to one key usually
// needs its twin's row changed too.
TEST(LineEditor, KeyTable) {
    // Typed with pauses, so all three characters are in the line and the cursor is at index 3
    // before the key under test.
    const Script abc = Typed("abc");
    // Tab fills up to the next multiple of 8: from index 3 it puts 5 blanks, from index 8 it puts
    // 8. In overwrite mode the blanks replace text, so from index 1 in "abcdefghij" 7 blanks cover
    // b to h and leave "ij". Word moves count bytes such as 0x82 as letters: Ctrl+B from the end
    // of "ab, cd\x82", index 7, goes to the c at index 4.
    RunCases({
        {"printable characters", Typed("Hi 5"), "Hi 5", 4, kOver, 0},
        {"control characters and high bytes are characters",
         Typed("\x01\x04\x0F\x10\x11\x13\x16\x17\x18\x19\x1A\x7F\x80\xE1\xFF"),
         "\x01\x04\x0F\x10\x11\x13\x16\x17\x18\x19\x1A\x7F\x80\xE1\xFF", 15, kOver, 0},
        {"glyphs of the control bytes that are characters",
         Glyphs("\x01\x04\x0F\x10\x11\x13\x16\x17\x18\x19\x1A\x7F"),
         "\x01\x04\x0F\x10\x11\x13\x16\x17\x18\x19\x1A\x7F", 12, kOver, 0},
        {"Ctrl+Backspace types 127", abc + N(KeyCode::Backspace, kCtrl) + Pause(), "abc\x7F", 4, kOver, 0},

        {"Enter moves to the end", abc + Keys({kHome}) + B(13), "abc", 3, kOver, 0},
        {"Enter ends insert mode", abc + Keys({kLeft, kIns}) + B(13), "abc", 3, kOver, 0},

        {"Backspace deletes before the cursor", abc + Keys({kLeft}) + N(KeyCode::Backspace), "ac", 1, kOver, 0},
        {"Ctrl+H is Backspace", abc + B(8), "ab", 2, kOver, 0},
        {"Backspace at index 0 deletes under the cursor", abc + Keys({kHome}) + N(KeyCode::Backspace), "bc", 0,
         kOver, 0},
        {"Backspace on an empty line", N(KeyCode::Backspace), "", 0, kOver, 0},

        {"Del deletes under the cursor", abc + Keys({kLeft, kLeft}) + N(KeyCode::Delete), "ac", 1, kOver, 0},
        {"Del at the end does nothing", abc + N(KeyCode::Delete), "abc", 3, kOver, 0},

        {"Left", abc + Keys({kLeft}), "abc", 2, kOver, 0},
        {"Ctrl+] is Left", abc + B(29), "abc", 2, kOver, 0},
        {"Left from index 1 to index 0", abc + Keys({kHome, kRight, kLeft}), "abc", 0, kOver, 0},
        {"Ctrl+] from index 1 to index 0", abc + Keys({kHome, kRight}) + B(29), "abc", 0, kOver, 0},
        {"Left at index 0", abc + Keys({kHome, kLeft}), "abc", 0, kOver, 0},

        {"Right", abc + Keys({kHome, kRight}), "abc", 1, kOver, 0},
        {"Ctrl+\\ is Right", abc + Keys({kHome}) + B(28), "abc", 1, kOver, 0},
        {"Right at the end types a blank", abc + Keys({kRight}) + Pause(), "abc ", 4, kOver, 0},
        {"Right twice at the end", abc + Keys({kRight, kRight}) + Pause(), "abc  ", 5, kOver, 0},

        {"Home", abc + Keys({kHome}), "abc", 0, kOver, 0},
        {"Ctrl+K is Home", abc + B(11), "abc", 0, kOver, 0},
        {"End", abc + Keys({kHome}) + N(KeyCode::End), "abc", 3, kOver, 0},
        {"Ctrl+N is End", abc + Keys({kHome}) + B(14), "abc", 3, kOver, 0},

        {"Ctrl+Left to the start of the word", Typed("one two") + N(KeyCode::Left, kCtrl), "one two", 4, kOver, 0},
        {"Ctrl+Left twice", Typed("one two") + N(KeyCode::Left, kCtrl) + N(KeyCode::Left, kCtrl), "one two", 0,
         kOver, 0},
        {"Ctrl+B over non-word bytes", Typed("ab, cd\x82") + B(2), "ab, cd\x82", 4, kOver, 0},
        {"Ctrl+B stops after a hyphen", Typed("x-12") + B(2), "x-12", 2, kOver, 0},
        {"Ctrl+B in leading non-word bytes", Typed("  ab") + Keys({kHome, kRight}) + B(2), "  ab", 0, kOver, 0},

        {"Ctrl+Right to the next word", Typed("one two") + Keys({kHome}) + N(KeyCode::Right, kCtrl), "one two", 4,
         kOver, 0},
        {"Ctrl+F to the end", Typed("one two") + Keys({kHome}) + B(6) + B(6), "one two", 7, kOver, 0},
        {"Ctrl+F over letters above 127", Typed("a\x84\x94 b") + Keys({kHome}) + B(6), "a\x84\x94 b", 4, kOver, 0},

        {"Ctrl+End deletes to the end", Typed("abcdef") + Keys({kLeft, kLeft, kLeft}) + N(KeyCode::End, kCtrl),
         "abc", 3, kOver, 0},
        {"Ctrl+E is Ctrl+End", Typed("abcdef") + Keys({kHome, kRight}) + B(5), "a", 1, kOver, 0},

        {"Esc deletes the line", abc + B(27), "", 0, kOver, 0},
        {"Ctrl+U is Esc", abc + Keys({kLeft}) + B(21), "", 0, kOver, 0},

        {"Ins inserts", abc + Keys({kHome, kIns}) + Typed("XY"), "XYabc", 2, kIns_, 0},
        {"Ctrl+R twice is overwrite again", abc + Keys({kHome}) + B(18) + B(18) + Typed("XY"), "XYc", 2, kOver, 0},

        {"Tab at index 0", B(9), Chars(8, ' '), 8, kOver, 0},
        {"Tab at index 3 puts 5 blanks", abc + B(9), "abc     ", 8, kOver, 0},
        {"Tab at index 8 puts 8 blanks", Typed("abcdefgh") + B(9), "abcdefgh        ", 16, kOver, 0},
        {"Tab in overwrite mode covers characters", Typed("abcdefghij") + Keys({kHome, kRight}) + B(9),
         "a       ij", 8, kOver, 0},
        {"Tab in insert mode inserts", abc + Keys({kHome, kRight, kIns}) + B(9), "a       bc", 8, kIns_, 0},

        {"Ctrl+J does nothing else", abc + Keys({kLeft}) + B(10), "abc", 2, kOver, 0},
        {"Ctrl+T leaves the line alone", abc + Keys({kLeft}) + B(20), "abc", 2, kOver, 0},
    });
}

TEST(LineEditor, KeysThatOnlyRingTheBell) {
    // Plain F1 is silent but Shift+F1 rings, and Alt+- rings while Alt+, does not, so the two
    // lists split keys by modifier and character, not by kind alone.
    const std::vector<Key> bell_keys = {
        NamedKey(KeyCode::Up), NamedKey(KeyCode::Down), ByteKey(30), ByteKey(31), ByteKey(7), ByteKey(12),
        ByteKey(0), NamedKey(KeyCode::Home, kCtrl), NamedKey(KeyCode::PageDown, kCtrl), NamedKey(KeyCode::PageUp),
        NamedKey(KeyCode::PageDown), NamedKey(KeyCode::PageUp, kCtrl), NamedKey(KeyCode::ShiftTab),
        ByteKey('a', kAlt), ByteKey('Z', kAlt), ByteKey('5', kAlt), ByteKey('-', kAlt), ByteKey('=', kAlt),
        FunctionKey(1, kShift), FunctionKey(12, kCtrl), FunctionKey(5, kAlt), NamedKey(KeyCode::Unmappable),
        // Glyphs whose byte the line cannot hold, never the key of that byte.
        GlyphKey(13), GlyphKey(27), GlyphKey(3), GlyphKey(9), GlyphKey(8), GlyphKey(10), GlyphKey(21),
        GlyphKey(20), GlyphKey(18), GlyphKey(29), GlyphKey(2), GlyphKey(5),
    };
    // Ignored without a bell. The Alt forms of control bytes matter most: taken as the plain key,
    // byte 21 would delete the line and byte 9 would put in blanks.
    const std::vector<Key> silent_keys = {
        FunctionKey(1), FunctionKey(10), FunctionKey(12), NamedKey(KeyCode::Unknown), ByteKey(',', kAlt),
        ByteKey(0xE1, kAlt), NamedKey(KeyCode::Left, kAlt), NamedKey(KeyCode::Insert, kCtrl),
        // Alt with a control byte (Alt+Ctrl+letter), never the control key.
        ByteKey(1, kAlt), ByteKey(21, kAlt), ByteKey(27, kAlt), ByteKey(9, kAlt), ByteKey(5, kAlt),
        ByteKey(29, kAlt), ByteKey(0, kAlt), GlyphKey(1, kAlt), GlyphKey(13, kAlt),
    };
    for (const Key& key : bell_keys) {
        // Byte and modifiers are turned into int because an 8-bit value would be printed as a
        // character, often an invisible one.
        SCOPED_TRACE(::testing::Message() << "bell key code " << int(key.code) << " byte " << int(key.byte)
                                        << " modifiers " << int(key.modifiers));
        // Left takes the cursor from 3 to 2, then Ins turns insert mode on. The order matters:
        // Left ends insert mode, so with Ins first the mode check below could not show whether the
        // tested key had changed it.
        const Outcome out = Play(Typed("abc") + Keys({kLeft, kIns, key}));
        EXPECT_EQ(out.line, "abc");
        EXPECT_EQ(out.cursor, 2u);
        EXPECT_EQ(out.mode, kIns_);
        EXPECT_EQ(out.bells, 1);
    }
    for (const Key& key : silent_keys) {
        SCOPED_TRACE(::testing::Message() << "silent key code " << int(key.code) << " byte " << int(key.byte)
                                        << " modifiers " << int(key.modifiers));
        const Outcome out = Play(Typed("abc") + Keys({kLeft, kIns, key}));
        EXPECT_EQ(out.line, "abc");
        EXPECT_EQ(out.cursor, 2u);
        EXPECT_EQ(out.mode, kIns_);
        EXPECT_EQ(out.bells, 0);
    }
}

// Editing keys such as Backspace, Del and Tab leave insert mode on, while cursor moves, Esc, Enter
// and Ctrl+J end it. Ctrl+J changes nothing else, so its effect shows up just in the mode.
TEST(LineEditor, InsertModeEndsOnlyWithTheMarkedKeys) {
    struct ModeCase {
        const char* name;
        Script key;
        EditMode mode;
    };
    const std::vector<ModeCase> cases = {
        {"Left", Keys({kLeft}), kOver},
        {"Right", Keys({kRight}), kOver},
        {"Home", Keys({kHome}), kOver},
        {"End", N(KeyCode::End), kOver},
        {"Ctrl+Left", N(KeyCode::Left, kCtrl), kOver},
        {"Ctrl+Right", N(KeyCode::Right, kCtrl), kOver},
        {"Ctrl+End", N(KeyCode::End, kCtrl), kOver},
        {"Esc", B(27), kOver},
        {"Ctrl+J", B(10), kOver},
        {"Enter", B(13), kOver},
        {"Backspace", N(KeyCode::Backspace), kIns_},
        {"Del", N(KeyCode::Delete), kIns_},
        {"Tab", B(9), kIns_},
        {"Ctrl+T", B(20), kIns_},
        {"a character", Typed("x"), kIns_},
        {"a bell key", N(KeyCode::Up), kIns_},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cursor stands at index 2 of 4, so Left and Right both have a character to move over
        // and neither meets an end of the line.
        EXPECT_EQ(Play(Typed("abcd") + Keys({kLeft, kLeft, kIns}) + c.key).mode, c.mode);
    }
}

TEST(LineEditor, LengthLimitAndBatches) {
    // The burst goes in as 15 batches of 16, which makes 240, and the pause puts in the remaining
    // 15.
    const Script full = Burst(Chars(255)) + Pause();
    // A batch goes in whole or not at all. From 239, 16 more make exactly 255, and the 17th is
    // refused alone; from 240, 16 would make 256, so they are dropped with one bell and the 17th
    // then fits, giving 241. Tab at index 250 needs 6 blanks, reaching 256, and is refused.
    // Overwriting inside a full line adds no length and is accepted. In the insert burst before
    // Left, "XY" must go in before Left ends insert mode, or it would cover the b.
    RunCases({
        {"255 characters are accepted", full, Chars(255), 255, kOver, 0},
        {"a 256th is refused", full + Typed("b"), Chars(255), 255, kOver, 1},
        {"a 256th is refused in insert mode", full + Keys({kIns}) + Typed("b"), Chars(255), 255, kIns_, 1},
        {"a 256th inserted mid-line is refused", full + Keys({kHome, kIns}) + Typed("b"), Chars(255), 0, kIns_, 1},
        {"overwrite in a full line is accepted", full + Keys({kHome}) + Typed("zz"), "zz" + Chars(253), 2, kOver,
         0},
        {"overwrite past the end of a full line is refused", full + Keys({kLeft}) + Burst("zz") + Pause(),
         Chars(255), 254, kOver, 1},
        {"the last free place takes one of two slow keys", Burst(Chars(254)) + Pause() + Typed("bc"),
         Chars(254) + "b", 255, kOver, 1},
        {"a batch that does not fit is refused whole, with one bell",
         Burst(Chars(254)) + Pause() + Keys({kHome, kIns}) + Burst("bc") + Pause(), Chars(254), 0, kIns_, 1},
        {"a Tab batch that does not fit is refused whole", Burst(Chars(250)) + Pause() + B(9), Chars(250), 250,
         kOver, 1},
        // 16 characters go in when the 17th arrives.
        {"16 fit, the 17th does not", Burst(Chars(239)) + Pause() + Burst(Chars(17, 'b')) + Pause(),
         Chars(239) + Chars(16, 'b'), 255, kOver, 1},
        {"16 do not fit, the 17th does", Burst(Chars(240)) + Pause() + Burst(Chars(17, 'b')) + Pause(),
         Chars(240) + "b", 241, kOver, 1},
        // The batch goes in before any other key acts, in the mode it was
        // typed in.
        {"a burst before Left", Burst("abc") + Keys({kLeft}), "abc", 2, kOver, 0},
        {"an insert burst before Left", Typed("ab") + Keys({kHome, kRight, kIns}) + Burst("XY") + Keys({kLeft}),
         "aXYb", 2, kOver, 0},
        {"a burst before Backspace", Burst("abc") + B(8), "ab", 2, kOver, 0},
        {"a burst before Right at the end", Burst("ab") + Keys({kRight}) + Pause(), "ab ", 3, kOver, 0},
        {"a burst before Esc", Burst("abc") + B(27), "", 0, kOver, 0},
    });
}

// The 17th character pushes the first 16 into the line, and characters 17 to 20 stay pending. This
// calls Play directly because RunCases demands an empty batch at the end.
TEST(LineEditor, PendingBatchHoldsAtMostSixteen) {
    const Outcome out = Play(Burst(Chars(20)));
    EXPECT_EQ(out.line, Chars(16));
    EXPECT_EQ(out.pending, Chars(4));
    EXPECT_EQ(out.cursor, 16u);
}

TEST(LineEditor, EnterEndsTheReadWithTheBatchIn) {
    // The x overwrites the a at index 0, which leaves the cursor at 1; Enter then moves it to the
    // end, index 2. Losing the batch would give "ab".
    const Outcome out = Play(Typed("ab") + Keys({kHome}) + Burst("x") + B(13));
    EXPECT_TRUE(out.last.end_of_read);
    EXPECT_FALSE(out.last.break_key);
    EXPECT_EQ(out.line, "xb");
    EXPECT_EQ(out.cursor, 2u);
}

TEST(LineEditor, BreakPutsTheBatchInAndMovesToTheEnd) {
    // Byte 3 arrives with "XY" still in the batch. The two characters cover "ab", leaving the
    // cursor at 2, and the break moves it on to 4. The caller tells this from Enter by break_key,
    // with end_of_read left false.
    const Outcome out = Play(Typed("abcd") + Keys({kHome}) + Burst("XY") + B(3));
    EXPECT_TRUE(out.last.break_key);
    EXPECT_FALSE(out.last.end_of_read);
    EXPECT_EQ(out.line, "XYcd");
    EXPECT_EQ(out.cursor, 4u);
}

TEST(LineEditor, CtrlTAsksForTheLabelRow) {
    // The editor just reports the request in its result; the line stays as it was. Byte 21, which
    // deletes the line, shows that another control key does not set the flag.
    EXPECT_TRUE(Play(B(20)).last.toggle_labels);
    EXPECT_FALSE(Play(B(21)).last.toggle_labels);
}

}  // namespace
}  // namespace quorvex
