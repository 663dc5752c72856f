// The screen's placing, wrapping, zones, action bytes, scrolling and
// clearing against the in-memory cell display, and the bytes a redirected
// standard output receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "console/screen_output.h"
#include "platform/screen/display.h"

namespace quorvex {
namespace {

struct Position {
    int row;
    int column;
    friend bool operator==(const Position&, const Position&) = default;
};

std::ostream& operator<<(std::ostream& os, const Position& p) {
    return os << "(" << p.row << "," << p.column << ")";
}

class ScreenFixture {
public:
    explicit ScreenFixture(int width = 80, int height = 25, int row = 1, int column = 1,
                           bool redirected = false)
        : display(width, height, row, column), screen(display, out, redirected) {}

    Position At() const { return {screen.Row(), screen.Column()}; }
    std::string Row(int row) const { return display.RowText(row); }

    CellDisplay display;
    StringSink out;
    ScreenOutput screen;
};

using Step = std::function<void(ScreenOutput&)>;

struct PlacingCase {
    const char* name;
    Position start;
    std::vector<Step> steps;
    Position end;
    // Expected text at the start of given rows (row, text).
    std::vector<std::pair<int, std::string>> rows;
};

// Listed and reported by its name rather than as raw bytes, which hold
// pointers that change from build to build.
void PrintTo(const PlacingCase& c, std::ostream* os) { *os << c.name; }

Step Text(std::string s) {
    return [s](ScreenOutput& o) { o.PrintText(s); };
}
Step Line(std::string s) {
    return [s](ScreenOutput& o) { o.PrintLine(s); };
}
Step Zoned(std::string s) {
    return [s](ScreenOutput& o) { o.PrintZoned(s); };
}

class Placing : public ::testing::TestWithParam<PlacingCase> {};

TEST_P(Placing, LandsWhereExpected) {
    const PlacingCase& c = GetParam();
    ScreenFixture f(80, 25, c.start.row, c.start.column);
    for (const Step& step : c.steps) step(f.screen);
    EXPECT_EQ(f.At(), c.end);
    for (const auto& [row, text] : c.rows) EXPECT_EQ(f.Row(row).substr(0, text.size()), text) << "row " << row;
}

const std::string k80(80, 'x');
const std::string k100 = std::string(80, 'a') + std::string(20, 'b');

INSTANTIATE_TEST_SUITE_P(
    Screen, Placing,
    ::testing::Values(
        PlacingCase{"FullRowThenLineEnd", {1, 1}, {Line(k80), Text("n")}, {2, 2}, {{1, k80}, {2, "n"}}},
        PlacingCase{"FullRowLeavesFullLine", {1, 1}, {Text(k80)}, {1, 81}, {{1, k80}}},
        PlacingCase{"FullLineWrapsOnNextByte", {1, 1}, {Text(k80), Text("z")}, {2, 2}, {{2, "z"}}},
        PlacingCase{"TextThatDoesNotFitStartsNewRow", {3, 75}, {Text("0123456789")}, {4, 11}, {{4, "0123456789"}}},
        PlacingCase{"ExactFitGetsNoLineEnd", {3, 71}, {Text("0123456789")}, {3, 81}, {}},
        PlacingCase{"LongTextFromColumnOneWraps", {1, 1}, {Text(k100)}, {2, 21}, {{1, std::string(80, 'a')}, {2, std::string(20, 'b')}}},
        PlacingCase{"LongTextFromMidRowStartsNewRow", {1, 5}, {Text(k100)}, {3, 21}, {{2, std::string(80, 'a')}}},
        PlacingCase{"EmptyTextAtFullLineWritesNothing", {1, 1}, {Text(k80), Text("")}, {1, 81}, {}},
        PlacingCase{"EmptyLineAfterTextEndsThatLine", {1, 1}, {Text("ab"), Line("")}, {2, 1}, {}},
        PlacingCase{"ConfirmationFitsFromColumn43", {1, 1},
                    {Zoned(std::string(39, 'c')), Line(std::string(38, 'p'))}, {2, 1},
                    {{1, std::string(39, 'c') + "   " + std::string(38, 'p')}}},
        PlacingCase{"LongPathGoesToNextRow", {1, 1},
                    {Zoned(std::string(39, 'c')), Line(std::string(39, 'p'))}, {3, 1},
                    {{2, std::string(39, 'p')}}},
        PlacingCase{"OverwritesOnlyItsOwnCells", {1, 1}, {Line("long old text"), Text("\x0b"), Line("new")}, {2, 1},
                    {{1, "newg old text"}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ScreenZones, FromEveryInterestingColumn) {
    struct ZoneCase {
        int column;
        Position end;
    };
    for (const ZoneCase& c : {ZoneCase{1, {5, 15}}, ZoneCase{2, {5, 15}}, ZoneCase{14, {5, 15}},
                              ZoneCase{15, {5, 29}}, ZoneCase{40, {5, 43}}, ZoneCase{43, {5, 57}},
                              ZoneCase{56, {5, 57}}, ZoneCase{57, {6, 1}}, ZoneCase{70, {6, 1}},
                              ZoneCase{80, {6, 1}}, ZoneCase{81, {6, 1}}}) {
        ScreenFixture f(80, 25, 5, 1);
        f.screen.SetPosition(5, c.column);
        f.screen.PrintZoned("");
        EXPECT_EQ(f.At(), c.end) << "from column " << c.column;
    }
}

// The next zone is taken only when it fits whole in the row. At 80 columns
// no zone ends exactly on the last column, so the widths where one does
// (42, 56, 70, 84) are where an off-by-one at the limit shows; the same rule
// holds for the screen and for a redirected output.
TEST(ScreenZones, OnOtherWidthsTheNextZoneMustFitWhole) {
    struct WidthCase {
        int width;
        int column;   // where the zoned text leaves the position
        int lands;    // the zone start reached, or 0 for a line end
    };
    for (const WidthCase& c : {
             WidthCase{40, 1, 15}, WidthCase{40, 14, 15}, WidthCase{40, 15, 0},
             WidthCase{42, 15, 29}, WidthCase{42, 28, 29}, WidthCase{42, 29, 0},
             WidthCase{56, 29, 43}, WidthCase{56, 42, 43}, WidthCase{56, 43, 0},
             WidthCase{70, 43, 57}, WidthCase{70, 57, 0},
             WidthCase{84, 57, 71}, WidthCase{84, 70, 71}, WidthCase{84, 71, 0},
             WidthCase{132, 100, 113}, WidthCase{132, 113, 0},
         }) {
        const std::string text(static_cast<std::size_t>(c.column - 1), 'z');
        const std::string at = "width " + std::to_string(c.width) + ", column " + std::to_string(c.column);

        ScreenFixture screen(c.width, 25, 3, 1);
        screen.screen.PrintZoned(text);
        EXPECT_EQ(screen.At(), (c.lands ? Position{3, c.lands} : Position{4, 1})) << at;

        ScreenFixture redirected(c.width, 25, 1, 1, /*redirected=*/true);
        redirected.screen.PrintZoned(text);
        redirected.screen.FlushBeforeInput();
        const std::string after = c.lands ? std::string(static_cast<std::size_t>(c.lands - c.column), ' ') : "\r\n";
        EXPECT_EQ(redirected.out.data, text + after) << at << ", redirected";
    }
}

TEST(ScreenZones, BlanksAreWrittenInTheCurrentColour) {
    ScreenFixture f;
    f.screen.SetColour(9);
    f.screen.PrintZoned("abc");
    for (int column = 4; column <= 14; ++column) {
        EXPECT_EQ(f.display.At(1, column).byte, ' ');
        EXPECT_EQ(f.display.At(1, column).attr, 0x09);
    }
    EXPECT_FALSE(f.display.At(1, 15).known);
}

TEST(ScreenActionBytes, MoveBeepTabAndClear) {
    struct ActionCase {
        const char* name;
        Position start;
        std::string bytes;
        Position end;
    };
    for (const ActionCase& c : {
             ActionCase{"tab at 1", {2, 1}, "\t", {2, 9}},
             ActionCase{"tab at 9 writes eight", {2, 9}, "\t", {2, 17}},
             ActionCase{"tab at 78 stops at full line", {2, 78}, "\t", {2, 81}},
             ActionCase{"tab at full line wraps", {2, 81}, "\t", {3, 9}},
             ActionCase{"bell does not move", {2, 5}, "\a", {2, 5}},
             ActionCase{"LF is a line end", {2, 5}, "\n", {3, 1}},
             ActionCase{"CR is a line end", {2, 5}, "\r", {3, 1}},
             ActionCase{"11 homes", {7, 9}, "\x0b", {1, 1}},
             ActionCase{"28 right", {2, 5}, "\x1c", {2, 6}},
             ActionCase{"28 from W to next row", {2, 80}, "\x1c", {3, 1}},
             ActionCase{"28 from full line to next row", {2, 81}, "\x1c", {3, 1}},
             ActionCase{"28 on last window row at W stays", {24, 80}, "\x1c", {24, 80}},
             ActionCase{"29 left", {2, 5}, "\x1d", {2, 4}},
             ActionCase{"29 from column 1 to row above", {2, 1}, "\x1d", {1, 80}},
             ActionCase{"29 at top left stays", {1, 1}, "\x1d", {1, 1}},
             ActionCase{"30 up", {2, 5}, "\x1e", {1, 5}},
             ActionCase{"30 on row 1 stays", {1, 5}, "\x1e", {1, 5}},
             ActionCase{"31 down", {2, 5}, "\x1f", {3, 5}},
             ActionCase{"31 on last window row stays", {24, 5}, "\x1f", {24, 5}},
             ActionCase{"8 is printable", {2, 5}, "\x08", {2, 6}},
         }) {
        ScreenFixture f;
        f.screen.SetPosition(c.start.row, c.start.column);
        f.screen.WriteBytes(c.bytes);
        EXPECT_EQ(f.At(), c.end) << c.name;
    }
}

TEST(ScreenActionBytes, BellSoundsAndControlGlyphsAreCells) {
    ScreenFixture f;
    f.screen.PrintText(std::string("a\a\x08\xC4\xE1\xFE", 6));
    EXPECT_EQ(f.display.Beeps(), 1);
    EXPECT_EQ(f.Row(1).substr(0, 5), "a\x08\xC4\xE1\xFE");
}

TEST(ScreenActionBytes, TwelveClearsLikeClearScreen) {
    ScreenFixture f(80, 25, 10, 1);
    f.screen.PrintText("abc\x0cz");
    EXPECT_EQ(f.Row(1).substr(0, 2), "z ");
    EXPECT_EQ(f.Row(10).substr(0, 3), "   ");
}

TEST(ScreenScroll, LineEndOnLastWindowRowKeepsTheBottomRow) {
    ScreenFixture f(80, 25, 1, 1);
    f.display.Put(25, 1, 'B', 0x07);
    f.screen.SetColour(12);
    for (int i = 1; i <= 24; ++i) f.screen.PrintLine("row" + std::to_string(i));
    EXPECT_EQ(f.At(), (Position{24, 1}));
    EXPECT_EQ(f.Row(1).substr(0, 4), "row2");
    EXPECT_EQ(f.Row(23).substr(0, 5), "row24");
    EXPECT_EQ(f.Row(24), std::string(80, ' '));
    EXPECT_EQ(f.display.At(24, 1).attr, 0x0C) << "the new row is blank in the current colour";
    EXPECT_EQ(f.display.At(25, 1).byte, 'B');
}

TEST(ScreenScroll, StartedOnBottomRowScrollsOnceBeforeFirstOutput) {
    ScreenFixture f(80, 25, 25, 1);
    f.display.Put(24, 1, 'P', 0x07);  // the shell's line above the cursor
    f.display.Put(25, 1, 'B', 0x07);
    EXPECT_EQ(f.At(), (Position{24, 1}));
    f.screen.PrintText("first");
    EXPECT_EQ(f.display.At(23, 1).byte, 'P');
    EXPECT_EQ(f.Row(24).substr(0, 5), "first");
    EXPECT_EQ(f.display.At(25, 1).byte, 'B');
    f.screen.PrintLine("");
    f.screen.PrintText("second");
    EXPECT_EQ(f.display.At(22, 1).byte, 'P') << "later line ends scroll as usual, once each";
    EXPECT_EQ(f.Row(23).substr(0, 5), "first");
}

TEST(ScreenClear, EveryCellBlankInCurrentColourAndPositionHome) {
    ScreenFixture f(40, 25, 12, 7);
    f.screen.PrintText("text");
    f.screen.SetColour(12);
    f.screen.ClearScreen();
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 40; ++column) {
            ASSERT_EQ(f.display.At(row, column).byte, ' ');
            ASSERT_EQ(f.display.At(row, column).attr, 0x0C) << row << "," << column;
        }
    EXPECT_EQ(f.At(), (Position{1, 1}));
    EXPECT_EQ(f.screen.Colour(), 12);
}

TEST(ScreenClear, RedrawsTheLabelRowWhenShown) {
    ScreenFixture f;
    f.screen.SetLabelRowShown(true);
    f.screen.ClearScreen();
    EXPECT_EQ(f.Row(25).substr(0, 10), "1       2 ");
    EXPECT_EQ(f.Row(25).substr(72, 3), "10 ");
}

// One field of eight columns per function key, as many as the width holds,
// and never more than the ten keys that have a number.
TEST(LabelRow, AsManyFieldsAsFitUpToTen) {
    struct Case {
        int width;
        int fields;
    };
    for (const Case& c : {Case{40, 5}, Case{47, 5}, Case{80, 10}, Case{88, 10}, Case{132, 10}, Case{200, 10}}) {
        SCOPED_TRACE(c.width);
        ScreenFixture f(c.width, 25);
        f.screen.SetLabelRowShown(true);
        std::string labels(static_cast<std::size_t>(c.width), ' ');
        for (int key = 1; key <= c.fields; ++key)
            labels.replace(static_cast<std::size_t>((key - 1) * 8), key < 10 ? 1 : 2, std::to_string(key));
        EXPECT_EQ(f.Row(25), labels);
    }
}

// A new size of the window, as the display learns it at a flush: the rows
// that end with the last text are kept, as many as the new window holds
// (moved up if need be to keep the print position), each cut at the new
// width; a window that grows keeps every row where it was.
TEST(ScreenResize, KeepsTheRowsEndingWithTheTextAndThePrintPosition) {
    struct Case {
        const char* name;
        std::vector<Step> before;  // on a 40 by 10 screen from row 1
        ScreenSize size;
        std::vector<Step> after;
        Position end;
        std::vector<std::string> rows;  // the new screen's first rows, blanks after them
    };
    std::vector<Step> six_lines;
    for (int i = 1; i <= 6; ++i) six_lines.push_back(Line("line " + std::to_string(i)));
    auto then = [&six_lines](std::string bytes) {
        std::vector<Step> steps = six_lines;
        steps.push_back([bytes](ScreenOutput& o) { o.WriteBytes(bytes); });
        return steps;
    };
    const std::vector<Case> cases = {
        {"the empty rows below the print position go first", six_lines, {30, 5}, {}, {4, 1},
         {"line 4", "line 5", "line 6", ""}},
        {"text below the print position stays", then("\x1e\x1e\x1e"), {30, 5}, {}, {2, 1},
         {"line 3", "line 4", "line 5", "line 6"}},
        {"the print position stays in the window", then("\x0b"), {30, 5}, {}, {1, 1},
         {"line 1", "line 2", "line 3", "line 4"}},
        {"a taller and wider window keeps every row in place", six_lines, {60, 20}, {Text("x")}, {7, 2},
         {"line 1", "line 2", "line 3", "line 4", "line 5", "line 6", "x"}},
        {"rows are cut at the new width, and a full row stays full", {Text(std::string(40, 'a'))}, {30, 10},
         {Text("b")}, {2, 2}, {std::string(30, 'a'), "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenFixture f(40, 10);
        for (const Step& step : c.before) step(f.screen);
        f.display.AnnounceSize(c.size);
        f.screen.Flush();
        ASSERT_EQ(f.display.Width(), c.size.columns);
        ASSERT_EQ(f.display.Height(), c.size.rows);
        for (const Step& step : c.after) step(f.screen);
        EXPECT_EQ(f.At(), c.end);
        for (int row = 1; row < c.size.rows; ++row) {
            std::string text = row <= static_cast<int>(c.rows.size()) ? c.rows[row - 1] : "";
            text.resize(static_cast<std::size_t>(c.size.columns), ' ');
            EXPECT_EQ(f.Row(row), text) << "row " << row;
        }
    }
}

// After the change everything printed follows the new size: zones, the
// wrap of a long text, the scroll of the window above the bottom row, and
// the label row drawn at the new width, on the new bottom row.
TEST(ScreenResize, PrintingGoesOnAtTheNewSize) {
    ScreenFixture f(80, 25, 20, 1);
    f.screen.SetLabelRowShown(true);
    f.screen.PrintLine("before");
    f.display.AnnounceSize({30, 6});
    f.screen.Flush();
    EXPECT_EQ(f.At(), (Position{5, 1}));
    EXPECT_EQ(f.Row(4), "before" + std::string(24, ' '));
    EXPECT_EQ(f.Row(6), "1       2       3             ");
    f.screen.PrintZoned("abc");
    EXPECT_EQ(f.At(), (Position{5, 15}));
    f.screen.PrintZoned("def");  // a whole zone more no longer fits
    EXPECT_EQ(f.At(), (Position{5, 1}));
    EXPECT_EQ(f.Row(3), "before" + std::string(24, ' ')) << "the window scrolled once";
    f.screen.PrintLine(std::string(35, 'w'));
    EXPECT_EQ(f.Row(3), std::string(30, 'w'));
    EXPECT_EQ(f.Row(4), std::string(5, 'w') + std::string(25, ' '));
    EXPECT_EQ(f.Row(5), std::string(30, ' '));
    EXPECT_EQ(f.Row(6), "1       2       3             ") << "the bottom row does not scroll";
}

TEST(ScreenColour, SixteenAndUpBlink) {
    ScreenFixture f;
    f.screen.SetColour(31);
    f.screen.PrintText("x");
    EXPECT_EQ(f.display.At(1, 1).attr, 0x8F);
}

TEST(ScreenFinish, PutsColourBottomRowAndCursorBack) {
    ScreenFixture f;
    f.screen.SetColour(12);
    f.screen.SetLabelRowShown(true);
    f.screen.PrintText("abc");
    f.screen.Finish();
    EXPECT_EQ(f.screen.Colour(), 7);
    EXPECT_EQ(f.Row(25), std::string(80, ' '));
    EXPECT_EQ(f.display.At(25, 1).attr, 0x07);
    EXPECT_TRUE(f.display.Restored());
    EXPECT_TRUE(f.display.CursorVisible());
    EXPECT_EQ(f.display.CursorRow(), 1);
    EXPECT_EQ(f.display.CursorColumn(), 4);
}

// A new size that came after the last flush is taken in before the end puts
// the cursor at the print position, which has moved with its row.
TEST(ScreenFinish, TakesInANewSizeFirst) {
    ScreenFixture f;
    for (int i = 1; i <= 20; ++i) f.screen.PrintLine("row " + std::to_string(i));
    f.display.AnnounceSize({40, 10});
    f.screen.Finish();
    EXPECT_EQ(f.display.Width(), 40);
    EXPECT_EQ(f.Row(8), "row 20" + std::string(34, ' '));
    EXPECT_EQ(f.display.CursorRow(), 9);
    EXPECT_EQ(f.display.CursorColumn(), 1);
    EXPECT_TRUE(f.display.Restored());
}

TEST(ScreenFinish, LeavesAnUntouchedScreenAlone) {
    ScreenFixture f(80, 25, 5, 1, /*redirected=*/true);
    f.screen.PrintLine("to the file");
    f.screen.Finish();
    EXPECT_FALSE(f.display.At(25, 1).known);
    EXPECT_TRUE(f.display.Restored());
}

// With standard output redirected, the print services send bytes, CR LF for
// line ends, with a column of their own and no break inside a text.
TEST(RedirectedOutput, Bytes) {
    struct OutCase {
        const char* name;
        std::vector<Step> steps;
        std::string bytes;
    };
    for (const OutCase& c : {
             OutCase{"line", {Line("abc")}, "abc\r\n"},
             OutCase{"empty line", {Line("")}, "\r\n"},
             OutCase{"zoned writes real blanks", {Zoned("abc"), Line("x")}, "abc           x\r\n"},
             OutCase{"confirmation from 43", {Zoned(std::string(39, 'c')), Line("C:\\P")},
                     std::string(39, 'c') + "   C:\\P\r\n"},
             OutCase{"long path on next line", {Zoned(std::string(39, 'c')), Line(std::string(39, 'p'))},
                     std::string(39, 'c') + "   \r\n" + std::string(39, 'p') + "\r\n"},
             OutCase{"text longer than a row is not broken", {Text("ab"), Text(std::string(100, 'x'))},
                     "ab\r\n" + std::string(100, 'x')},
             OutCase{"exact fit no line end", {Text(std::string(75, 'a')), Text("12345")},
                     std::string(75, 'a') + "12345"},
             OutCase{"LF and CR become CR LF", {Text("a\nb\rc")}, "a\r\nb\r\nc"},
             OutCase{"NUL is not written", {Text(std::string("a\0b", 3))}, "ab"},
             OutCase{"action bytes unchanged", {Text("\a\x1c\x1d\x1e\x1f\x0b\x0c")}, "\a\x1c\x1d\x1e\x1f\x0b\x0c"},
             OutCase{"tab moves the column to the next stop",
                     {Text("ab\t"), Text(std::string(72, 'y')), Text("z")},
                     "ab\t" + std::string(72, 'y') + "\r\nz"},
             OutCase{"form feed resets the column", {Text(std::string(70, 'a') + "\x0c"), Text(std::string(20, 'b'))},
                     std::string(70, 'a') + "\x0c" + std::string(20, 'b')},
             OutCase{"vertical tab resets the column", {Text(std::string(70, 'a') + "\x0b"), Text(std::string(20, 'b'))},
                     std::string(70, 'a') + "\x0b" + std::string(20, 'b')},
             // The empty text past the width does not fit either, so it gets
             // its own line end, and the zone then starts from column 1.
             OutCase{"zone from past the width", {Text(std::string(100, 'q')), Zoned("")},
                     std::string(100, 'q') + "\r\n" + std::string(14, ' ')},
         }) {
        ScreenFixture f(80, 25, 1, 1, /*redirected=*/true);
        for (const Step& step : c.steps) step(f.screen);
        f.screen.FlushBeforeInput();
        EXPECT_EQ(f.out.data, c.bytes) << c.name;
        EXPECT_FALSE(f.display.At(1, 1).known) << c.name << ": nothing reaches the screen";
    }
}

// The stream is gathered before it goes to the sink: texts longer than
// what is gathered, and texts that fill it up, reach the sink whole and in
// order, and what is gathered when the stream is given up is not lost.
TEST(RedirectedOutput, LongTextsReachTheSinkWholeAndInOrder) {
    StringSink out;
    std::string expected;
    {
        RedirectedOutput redirected(out);
        for (std::size_t size : {5000, 3000, 47, 9000, 8190, 8191, 8192, 8193, 1}) {
            const std::string text(size, static_cast<char>('a' + size % 26));
            redirected.Write(text);
            redirected.LineEnd();
            expected += text + "\r\n";
        }
        redirected.Flush();
        EXPECT_EQ(out.data, expected);
        redirected.Write("unflushed");
        expected += "unflushed";
    }
    EXPECT_EQ(out.data, expected);
}

TEST(RedirectedOutput, ClearScreenStillActsOnTheScreen) {
    ScreenFixture f(80, 25, 5, 1, /*redirected=*/true);
    f.screen.SetColour(10);
    f.screen.ClearScreen();
    EXPECT_EQ(f.display.At(3, 3).attr, 0x0A);
    EXPECT_EQ(f.out.data, "");
}

}  // namespace
}  // namespace quorvex
