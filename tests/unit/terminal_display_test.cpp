// The bytes the terminal display sends: only the difference, the fewest
// moves and colour changes, nothing at all under NO_COLOR's colours or on a
// dumb terminal's escapes, and the restore string that undoes exactly what
// was set. (What a terminal makes of the bytes is checked end to end, through
// a terminal emulator.)
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/screen_output.h"
#include "platform/process/byte_sink.h"
#include "platform/terminal/terminal.h"
#include "platform/screen/terminal_display.h"
#include "platform/screen/terminal_rendition.h"
#include "shared/pipe_capture.h"

namespace quorvex {
namespace {

struct DisplayFixture {
    explicit DisplayFixture(TerminalSettings settings = {}) : display(capture.WriteEnd(), settings) {}
    std::string Flush() {
        display.Flush();
        return capture.Take();
    }
    void PutText(int row, int column, std::string_view text, std::uint8_t attr = kDefaultAttr) {
        for (char c : text) display.Put(row, column++, static_cast<std::uint8_t>(c), attr);
    }

    test::PipeCapture capture;
    TerminalDisplay display;
};

TerminalSettings Settings(TerminalKind kind, bool colour = true, bool utf8 = true) {
    TerminalSettings settings;
    settings.kind = kind;
    settings.colour = colour;
    settings.utf8 = utf8;
    return settings;
}

using Step = std::function<void(DisplayFixture&)>;

struct DifferenceCase {
    const char* what;
    Step before;  // drawn and flushed first
    Step change;
    std::string expected;
};

// One change after a drawn state: the exact bytes show that nothing but the
// change is sent, with the cheapest move and no repeated colour.
TEST(TerminalDisplay, SendsOnlyTheDifference) {
    const Step nothing = [](DisplayFixture&) {};
    const std::vector<DifferenceCase> cases = {
        {"the next cell needs no move", [](auto& f) { f.PutText(1, 1, "a"); },
         [](auto& f) { f.PutText(1, 2, "b"); }, "b"},
        {"a new colour is one parameter", [](auto& f) { f.PutText(1, 1, "a"); },
         [](auto& f) { f.PutText(1, 2, "b", 12); }, "\x1b[91mb"},
        {"a skipped unknown cell is a cursor forward", [](auto& f) { f.PutText(1, 1, "a", 12); },
         [](auto& f) { f.PutText(1, 3, "c", 12); }, "\x1b[Cc"},
        {"back to the row start by carriage return and a re-sent cell",
         [](auto& f) { f.PutText(1, 1, "abcd"); }, [](auto& f) { f.PutText(1, 2, "X"); }, "\raX"},
        {"a short way back by backspaces", [](auto& f) { f.PutText(1, 1, "abcdefgh"); },
         [](auto& f) { f.PutText(1, 7, "X"); }, "\b\bX"},
        {"the next row by carriage return and line feed", [](auto& f) { f.PutText(1, 1, "ab"); },
         [](auto& f) { f.PutText(2, 1, "c"); }, "\r\nc"},
        {"far away by an absolute move", [](auto& f) { f.PutText(1, 1, "ab"); },
         [](auto& f) { f.PutText(20, 40, "c"); }, "\x1b[20;40Hc"},
        {"the same glyph in the same colour is not sent", [](auto& f) { f.PutText(1, 1, "a"); },
         [](auto& f) { f.PutText(1, 1, "a"); }, ""},
        {"a blank in another foreground looks the same", [](auto& f) { f.PutText(1, 1, " "); },
         [](auto& f) { f.PutText(1, 1, " ", 12); }, ""},
        {"a blank on another background is sent", [](auto& f) { f.PutText(1, 1, " "); },
         [](auto& f) { f.PutText(1, 1, " ", 0x17); }, "\b\x1b[44m "},
        {"from the last column the next row is a carriage return and line feed", nothing,
         [](auto& f) {
             f.PutText(1, 80, "z");
             f.PutText(2, 1, "y");
         },
         "\x1b[79C\x1b[0;37;40mz\r\ny"},
        {"back from the last column's waiting wrap: no backspace, which is unreliable there",
         [](auto& f) { f.PutText(1, 80, "z"); }, [](auto& f) { f.PutText(1, 78, "w"); }, "\r\x1b[77Cw"},
        {"a row blanked to its end is erased", [](auto& f) { f.PutText(3, 1, "hello world"); },
         [](auto& f) { f.display.ClearRows(3, 3, kDefaultAttr); }, "\r\x1b[K"},
        {"a cleared screen is one erase", [](auto& f) { f.PutText(3, 1, "hello world"); },
         [](auto& f) { f.display.ClearRows(1, 25, 0x0C); }, "\x1b[H\x1b[J"},
    };
    for (const auto& c : cases) {
        DisplayFixture f;
        c.before(f);
        f.Flush();
        c.change(f);
        EXPECT_EQ(f.Flush(), c.expected) << c.what;
    }
}

TEST(TerminalDisplay, AnUnchangedModelSendsNothingAndEachFlushIsOneWrite) {
    DisplayFixture f;
    StringSink out;
    ScreenOutput screen(f.display, out, false);
    for (int colour = 9; colour <= 15; ++colour) {
        screen.SetColour(colour);
        screen.PrintLine("A line of the menu in colour " + std::to_string(colour));
    }
    for (int i = 0; i < 30; ++i) screen.PrintLine("and enough lines to scroll the window");  // many scrolls
    const int writes = f.display.WriteCalls();
    EXPECT_FALSE(f.Flush().empty());
    EXPECT_EQ(f.display.WriteCalls(), writes + 1);
    EXPECT_EQ(f.Flush(), "");
    EXPECT_EQ(f.display.WriteCalls(), writes + 1);
}

// What the program draws before it waits for a key goes out in one write,
// with the very bytes that writing after every print would have sent.
TEST(TerminalDisplay, WhatIsDrawnBeforeAKeyWaitGoesOutInOneWrite) {
    TerminalSettings settings = Settings(TerminalKind::XtermLike);
    settings.start_row = 25;  // from the bottom row: every line end scrolls
    settings.keypad_on = "\x1b[?1h\x1b=";
    settings.keypad_off = "\x1b[?1l\x1b>";
    auto draw = [](ScreenOutput& screen, TerminalDisplay& display, bool write_each) {
        for (int line = 0; line < 30; ++line) {
            screen.SetColour(9 + line % 7);
            screen.PrintLine("A line of the menu, number " + std::to_string(line));
            if (write_each)
                display.Flush();
            else
                screen.Flush();
        }
        display.TransmitKeypad();
        screen.PrintText("What is your status, SysOp? ");
        screen.ShowCursor(CursorShape::Underline);
    };
    DisplayFixture gathered(settings);
    StringSink out;
    ScreenOutput screen(gathered.display, out, false);
    draw(screen, gathered.display, false);
    EXPECT_EQ(gathered.display.WriteCalls(), 0);
    EXPECT_EQ(gathered.capture.Take(), "");
    screen.FlushBeforeInput();
    EXPECT_EQ(gathered.display.WriteCalls(), 1);
    const std::string one_write = gathered.capture.Take();

    DisplayFixture each(settings);
    StringSink each_out;
    ScreenOutput each_screen(each.display, each_out, false);
    draw(each_screen, each.display, true);
    each_screen.FlushBeforeInput();
    EXPECT_GT(each.display.WriteCalls(), 30);
    EXPECT_EQ(one_write, each.capture.Take());
}

struct RenditionCase {
    TerminalKind kind;
    std::vector<std::pair<std::uint8_t, std::string>> steps;  // cell colour, expected sequence
    bool direct_colour = false;
};

// Each glyph in a new colour: the shorter of a reset with the full colour
// and the change alone. PC colours keep their names (1 blue is ANSI 4), and
// black is black (40), not the terminal's default background. Where the
// terminal takes RGB colours they are the PC's own values, brown (6) with
// its green halved; blink is the same in every mode.
TEST(TerminalDisplay, ColoursAsSequencesOfEachMode) {
    const std::vector<RenditionCase> cases = {
        {TerminalKind::XtermLike,
         {{0x07, "\x1b[0;37;40m"},
          {0x0F, "\x1b[97m"},
          {0x8F, "\x1b[5m"},
          {0x09, "\x1b[94;25m"},
          {0x1E, "\x1b[93;44m"},
          {0x0E, "\x1b[40m"},
          {0x06, "\x1b[33m"},
          {0x03, "\x1b[36m"}}},
        {TerminalKind::LinuxConsole,
         {{0x09, "\x1b[0;1;34;40m"}, {0x0C, "\x1b[31m"}, {0x04, "\x1b[22;31m"}, {0x0C, "\x1b[1;31m"}, {0x8B, "\x1b[36;5m"}}},
        {TerminalKind::XtermLike,
         {{0x07, "\x1b[0;38;2;170;170;170m\x1b[48;2;0;0;0m"},
          {0x09, "\x1b[38;2;85;85;255m"},
          {0x06, "\x1b[38;2;170;85;0m"},
          {0x1E, "\x1b[38;2;255;255;85;48;2;0;0;170m"},
          {0x9E, "\x1b[5m"},
          {0x4F, "\x1b[0;38;2;255;255;255m\x1b[48;2;170;0;0m"},
          {0x0D, "\x1b[38;2;255;85;255;48;2;0;0;0m"},
          {0x08, "\x1b[38;2;85;85;85m"},
          {0x0A, "\x1b[38;2;85;255;85m"},
          {0x0B, "\x1b[38;2;85;255;255m"},
          {0x0C, "\x1b[38;2;255;85;85m"},
          {0x01, "\x1b[38;2;0;0;170m"},
          {0x02, "\x1b[38;2;0;170;0m"},
          {0x03, "\x1b[38;2;0;170;170m"},
          {0x04, "\x1b[38;2;170;0;0m"},
          {0x05, "\x1b[38;2;170;0;170m"},
          {0x70, "\x1b[38;2;0;0;0;48;2;170;170;170m"}},
         /*direct_colour=*/true},
        // The Linux console's palette is the PC's already: it keeps its mode.
        {TerminalKind::LinuxConsole, {{0x09, "\x1b[0;1;34;40m"}}, /*direct_colour=*/true},
    };
    for (const auto& c : cases) {
        TerminalSettings settings = Settings(c.kind);
        settings.direct_colour = c.direct_colour;
        DisplayFixture f(settings);
        int column = 1;
        for (const auto& [attr, expected] : c.steps) {
            f.display.Put(1, column++, 'x', attr);
            EXPECT_EQ(f.Flush(), expected + "x") << "attr " << int(attr);
        }
    }
}

// The SGR sequences in bytes, each as its parameters; a byte outside a
// sequence fails the test.
std::vector<std::vector<int>> SgrSequences(std::string_view bytes) {
    std::vector<std::vector<int>> sequences;
    while (!bytes.empty()) {
        EXPECT_TRUE(bytes.starts_with("\x1b[")) << bytes;
        const std::size_t end = bytes.find('m');
        if (!bytes.starts_with("\x1b[") || end == std::string_view::npos) break;
        std::vector<int> params{0};
        for (char c : bytes.substr(2, end - 2)) {
            if (c == ';')
                params.push_back(0);
            else
                params.back() = params.back() * 10 + (c - '0');
        }
        sequences.push_back(params);
        bytes.remove_prefix(end + 1);
    }
    return sequences;
}

// Every change between two renditions, from one not known too, in RGB
// colours: no sequence holds more than ten parameters (mlterm drops the
// colour an eleventh belongs to), and the sequences together set exactly
// the colours wanted.
TEST(TerminalDisplay, RgbColoursInSequencesOfAtMostTenParameters) {
    const std::array<std::array<int, 3>, 16> pc_rgb = {{{0, 0, 0}, {0, 0, 170}, {0, 170, 0}, {0, 170, 170},
                                                        {170, 0, 0}, {170, 0, 170}, {170, 85, 0}, {170, 170, 170},
                                                        {85, 85, 85}, {85, 85, 255}, {85, 255, 85}, {85, 255, 255},
                                                        {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}}};
    auto pc_colour = [&](const std::vector<int>& p, std::size_t i) {
        const std::array<int, 3> rgb{p.at(i + 2), p.at(i + 3), p.at(i + 4)};
        EXPECT_EQ(p.at(i + 1), 2);
        for (std::size_t c = 0; c < pc_rgb.size(); ++c)
            if (pc_rgb[c] == rgb) return static_cast<int>(c);
        ADD_FAILURE() << "not a PC colour";
        return -2;
    };
    std::vector<Rendition> renditions;
    for (int fg = -1; fg < 16; ++fg)
        for (int bg = -1; bg < 8; ++bg)
            for (bool blink : {false, true}) renditions.push_back(Rendition{fg, bg, blink});
    std::vector<std::optional<Rendition>> currents{std::nullopt};
    currents.insert(currents.end(), renditions.begin(), renditions.end());
    for (const std::optional<Rendition>& current : currents) {
        for (const Rendition& wanted : renditions) {
            std::string out;
            AppendRendition(out, ColourMode::Direct, wanted, current);
            if (current == wanted) {
                EXPECT_EQ(out, "");
                continue;
            }
            Rendition shown = current.value_or(Rendition{-2, -2, false});
            const auto sequences = SgrSequences(out);
            ASSERT_FALSE(sequences.empty());
            // Where the terminal's rendition is not known, a reset comes first.
            if (!current) {
                EXPECT_EQ(sequences.front().front(), 0) << out;
            }
            for (const std::vector<int>& p : sequences) {
                EXPECT_LE(p.size(), 10u) << out;
                for (std::size_t i = 0; i < p.size(); ++i) {
                    if (p[i] == 0) {
                        shown = Rendition{};
                    } else if (p[i] == 5 || p[i] == 25) {
                        shown.blink = p[i] == 5;
                    } else if (p[i] == 38 || p[i] == 48) {
                        (p[i] == 38 ? shown.fg : shown.bg) = pc_colour(p, i);
                        i += 4;
                    } else {
                        ADD_FAILURE() << "parameter " << p[i] << " in " << out;
                    }
                }
            }
            EXPECT_EQ(shown, wanted) << out;
        }
    }
}

TEST(TerminalDisplay, CursorHiddenWhileDrawingThenPlacedShapedAndShown) {
    DisplayFixture f;
    f.display.HideCursor();
    f.PutText(1, 1, "ab");
    EXPECT_EQ(f.Flush(), "\x1b[?25l\x1b[0;37;40mab");
    f.display.MoveCursor(5, 10);
    f.display.ShowCursor(CursorShape::HalfBlock);
    EXPECT_EQ(f.Flush(), "\x1b[5;10H\x1b[2 q\x1b[?25h");
    EXPECT_EQ(f.Flush(), "");
    f.display.ShowCursor(CursorShape::Underline);
    f.display.Beep();
    EXPECT_EQ(f.Flush(), "\a\x1b[4 q");
    // Hidden while a key was handled and shown again before the flush: the
    // cell and the cursor go out in one write, with no hiding around them.
    f.display.HideCursor();
    f.PutText(5, 10, "c");
    f.display.MoveCursor(5, 11);
    f.display.ShowCursor(CursorShape::Underline);
    EXPECT_EQ(f.Flush(), "c");
}

// Where the terminal's output turns a line feed into carriage return and
// line feed, the display sends the line feed alone: never CR CR LF.
TEST(TerminalDisplay, LineFeedAloneWhereTheTerminalReturnsByItself) {
    for (TerminalKind kind : {TerminalKind::XtermLike, TerminalKind::Dumb}) {
        TerminalSettings settings = Settings(kind);
        settings.newline_returns = true;
        DisplayFixture f(settings);
        f.PutText(1, 1, "ab");
        f.PutText(2, 1, "c");
        f.PutText(4, 3, "d");
        const std::string bytes = f.Flush();
        EXPECT_EQ(bytes.find('\r'), std::string::npos) << bytes;
        EXPECT_NE(bytes.find("ab\nc"), std::string::npos) << bytes;
    }
    // The window's scroll: a line feed on its last row, from where the
    // cursor stands on it.
    TerminalSettings settings = Settings(TerminalKind::XtermLike);
    settings.newline_returns = true;
    settings.start_row = 24;
    DisplayFixture f(settings);
    f.PutText(24, 1, "last");
    f.Flush();
    f.display.ScrollUp(1, 24, kDefaultAttr);
    f.PutText(24, 1, "x");
    EXPECT_EQ(f.Flush(), "\x1b[1;24r\x1b[24H\nx");
}

TEST(TerminalDisplay, NoColourSequencesUnderNoColor) {
    DisplayFixture f(Settings(TerminalKind::XtermLike, /*colour=*/false));
    StringSink out;
    ScreenOutput screen(f.display, out, false);
    for (int colour : {9, 12, 15, 31}) {
        screen.SetColour(colour);
        screen.PrintZoned("coloured");
    }
    screen.ClearScreen();
    screen.PrintLine("after the clear");
    const std::string bytes = f.Flush();
    EXPECT_NE(bytes.find("after the clear"), std::string::npos);
    for (std::size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
        std::size_t end = bytes.find_first_not_of("0123456789;? ", at + 2);
        ASSERT_NE(end, std::string::npos);
        EXPECT_NE(bytes[end], 'm') << "a rendition sequence at " << at;
    }
    // Colours still live in the model.
    EXPECT_EQ(f.display.At(1, 1).attr, CellAttr(31, 0));
}

// A dumb terminal: a teletype that moves with carriage return, line feed and
// backspace only, starting on the line the shell left it.
TEST(TerminalDisplay, DumbTerminalGetsPlainText) {
    TerminalSettings settings = Settings(TerminalKind::Dumb);
    settings.start_row = 25;
    settings.start_known = false;
    DisplayFixture f(settings);
    StringSink out;
    ScreenOutput screen(f.display, out, false);
    screen.SetColour(12);
    screen.PrintLine("Hello");
    screen.PrintText("World");
    screen.Flush();
    screen.WriteBytes("\x1d\x1d\x1d");  // three columns back
    screen.PrintText("L");
    screen.PrintLine("");
    screen.Beep();
    f.display.Put(1, 1, 'U', kDefaultAttr);  // above the teletype's line: never sent
    screen.Finish();
    EXPECT_EQ(f.capture.Take(), "Hello\r\nWorld\b\b\bL\a\r\n");
}

TEST(TerminalDisplay, DumbTerminalStartsANewPageForAClearScreen) {
    TerminalSettings settings = Settings(TerminalKind::Dumb);
    settings.start_row = 25;
    DisplayFixture f(settings);
    StringSink out;
    ScreenOutput screen(f.display, out, false);
    screen.PrintLine("before");
    screen.ClearScreen();
    screen.PrintLine("Setup");
    screen.PrintLine("screen");
    screen.Finish();
    EXPECT_EQ(f.capture.Take(), "before\r\nSetup\r\nscreen\r\n");
}

// Without a UTF-8 locale every byte goes out as one byte, and no byte that
// a terminal takes as a control character ever does.
TEST(TerminalDisplay, WithoutUtf8NoDataByteIsAControlCharacter) {
    TerminalSettings settings = Settings(TerminalKind::Dumb, false, /*utf8=*/false);
    DisplayFixture f(settings);
    for (int b = 0; b < 256; ++b) f.display.Put(1 + b / 64, 1 + b % 64, static_cast<std::uint8_t>(b), 7);
    const std::string bytes = f.Flush();
    std::string cells;
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r' || c == '\n') continue;
        EXPECT_FALSE(u < 32 || u == 127 || (u >= 128 && u < 160)) << "byte " << int(u);
        cells.push_back(c);
    }
    ASSERT_EQ(cells.size(), 256u);
    EXPECT_EQ(cells[0], ' ');
    EXPECT_EQ(cells[27], '?');
    EXPECT_EQ(cells[65], 'A');
    EXPECT_EQ(static_cast<unsigned char>(cells[0xE1]), 0xE1);
}

TEST(TerminalDisplay, RestoreUndoesExactlyWhatWasSet) {
    {
        DisplayFixture f;
        f.display.Restore(0, 0);
        EXPECT_EQ(f.display.RestoreBytes(), "");
        EXPECT_EQ(f.capture.Take(), "");
    }
    {
        DisplayFixture f;
        f.PutText(1, 1, "only text");
        f.Flush();
        EXPECT_EQ(f.display.RestoreBytes(), "\x18\x1b[0m");
    }
    for (TerminalKind kind : {TerminalKind::XtermLike, TerminalKind::LinuxConsole}) {
        DisplayFixture f(Settings(kind));
        StringSink out;
    ScreenOutput screen(f.display, out, false);
        screen.PrintLine("text");
        f.display.ScrollUp(1, 24, 7);
        f.display.ShowCursor(CursorShape::HalfBlock);
        f.Flush();
        // Where the terminal did not report its style: the steady block.
        const std::string shape = kind == TerminalKind::XtermLike ? "\x1b[2 q" : "\x1b[?0c";
        EXPECT_EQ(f.display.RestoreBytes(), "\x18\x1b[0m\x1b" "7\x1b[r\x1b" "8\x1b[?25h" + shape);
    }
    {
        DisplayFixture f(Settings(TerminalKind::Dumb));
        StringSink out;
    ScreenOutput screen(f.display, out, false);
        screen.PrintLine("text");
        screen.Finish();
        EXPECT_EQ(f.display.RestoreBytes(), "");
    }
}

// The cursor as the terminal reported it at start: its style put back
// exactly, its colour sent again. A reported colour makes the cursor light
// grey while the program shows it, and again after a stop; under NO_COLOR,
// and where the colour was not reported, the cursor colour is never touched.
TEST(TerminalDisplay, CursorStyleAndColourPutBackAsReported) {
    struct Case {
        const char* what;
        bool colour;
        std::string reported_colour;
        int reported_style;
        std::string restore_tail;  // after the cursor shown again
        bool light_cursor;
    };
    const std::vector<Case> cases = {
        {"both reported", true, "rgb:0000/0000/0000", 4, "\x1b[4 q\x1b]12;rgb:0000/0000/0000\x1b\\", true},
        {"style 0 as VTE reports it", true, "rgb:ffff/ffff/ffff", 0, "\x1b[0 q\x1b]12;rgb:ffff/ffff/ffff\x1b\\", true},
        {"colour not reported", true, "", 1, "\x1b[1 q", false},
        {"nothing reported", true, "", -1, "\x1b[2 q", false},
        {"no colour", false, "rgb:0000/0000/0000", 2, "\x1b[2 q", false},
    };
    for (const Case& c : cases) {
        TerminalSettings settings = Settings(TerminalKind::XtermLike, c.colour);
        settings.cursor_colour = c.reported_colour;
        settings.cursor_style = c.reported_style;
        DisplayFixture f(settings);
        f.display.HideCursor();
        f.PutText(1, 1, "prompt");
        EXPECT_EQ(f.Flush().find("\x1b]12;"), std::string::npos) << c.what << ": not before it is shown";
        f.display.MoveCursor(1, 7);
        f.display.ShowCursor(CursorShape::Underline);
        const std::string shown = f.Flush();
        EXPECT_EQ(shown.find("\x1b]12;rgb:aaaa/aaaa/aaaa\x1b\\") != std::string::npos, c.light_cursor)
            << c.what << ": " << testing::PrintToString(shown);
        EXPECT_EQ(f.display.RestoreBytes().ends_with("\x1b[?25h" + c.restore_tail), true)
            << c.what << ": " << testing::PrintToString(f.display.RestoreBytes());
        // Given back for a stop and taken again: light once more.
        f.display.Redraw();
        f.display.ShowCursor(CursorShape::Underline);
        EXPECT_EQ(f.Flush().find("\x1b]12;rgb:aaaa/aaaa/aaaa\x1b\\") != std::string::npos, c.light_cursor) << c.what;
    }
    // The Linux console is not asked and keeps its own cursor sizes.
    TerminalSettings settings = Settings(TerminalKind::LinuxConsole);
    settings.cursor_colour = "rgb:0000/0000/0000";
    settings.cursor_style = 4;
    DisplayFixture f(settings);
    f.display.ShowCursor(CursorShape::Underline);
    f.display.MoveCursor(1, 1);
    EXPECT_EQ(f.Flush().find("\x1b]"), std::string::npos);
    EXPECT_TRUE(f.display.RestoreBytes().ends_with("\x1b[?0c"));
}

// The end blanks the bottom row in the terminal's own colours (the reset,
// then the erase), also where the program had made it black; the text above
// keeps its black. Without colour the rendition was never touched and the
// end sends what it always did.
TEST(TerminalDisplay, TheEndsBottomRowIsInTheTerminalsOwnColours) {
    struct Case {
        const char* what;
        bool colour;
        bool clear_first;  // the screen cleared (black) before the end
        std::string expected_tail;
    };
    const std::vector<Case> cases = {
        {"printed lines", true, false, "\x1b[25H\x1b[0m\x1b[K\x1b[3H"},
        {"a cleared screen", true, true, "\x1b[25H\x1b[0m\x1b[K\x1b[3H"},
        {"no colour", false, false, "\x1b[25H\x1b[K\x1b[3H"},
    };
    for (const auto& c : cases) {
        DisplayFixture f(Settings(TerminalKind::XtermLike, c.colour));
        StringSink out;
        ScreenOutput screen(f.display, out, false);
        if (c.clear_first) screen.ClearScreen();
        screen.SetColour(14);
        screen.PrintLine("one");
        screen.PrintLine("two");
        screen.FlushBeforeInput();
        f.capture.Take();
        screen.Finish();
        const std::string bytes = f.capture.Take();
        EXPECT_TRUE(bytes.starts_with(c.expected_tail)) << c.what << ": " << testing::PrintToString(bytes);
        EXPECT_EQ(bytes.find("40m"), std::string::npos) << c.what;
    }
}

// The end's own line end, on the window's last row, scrolls in a row in the
// terminal's own colours: the reset before the line feed. In a window of
// one row, which the terminal's scrolling region cannot scroll, the row is
// drawn again: what the program had there is erased in those colours.
TEST(TerminalDisplay, TheEndsLineEndBringsInARowInTheTerminalsOwnColours) {
    struct Case {
        const char* what;
        int height;
        bool colour;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"scrolled by the terminal", 25, true, "\x1b[1;24r\x1b[0m\x1b[24H\n"},
        {"no colour", 25, false, "\x1b[1;24r\x1b[24H\n"},
        {"drawn again", 2, true, "\r\x1b[0m\x1b[K"},
    };
    for (const Case& c : cases) {
        TerminalSettings settings = Settings(TerminalKind::XtermLike, c.colour);
        settings.height = c.height;
        settings.start_row = c.height - 1;
        DisplayFixture f(settings);
        StringSink out;
        ScreenOutput screen(f.display, out, false);
        screen.SetColour(12);
        screen.PrintText("Hit any key");
        screen.FlushBeforeInput();
        f.capture.Take();
        screen.FinalLineEnd();
        EXPECT_EQ(f.Flush(), c.expected) << c.what;
        EXPECT_FALSE(f.display.At(c.height - 1, 1).known) << c.what;
        EXPECT_EQ(screen.Row(), c.height - 1) << c.what;
        EXPECT_EQ(screen.Column(), 1) << c.what;
    }
}

// Keypad-transmit mode goes out with the next flush, which comes before
// any wait for a key, the first time keys are awaited only, and the restore
// takes it back out; a terminal with no way out of it (an entry without
// rmkx, a dumb terminal) is never put in it.
TEST(TerminalDisplay, KeypadTransmitOnceAndUndoneByTheRestore) {
    TerminalSettings settings = Settings(TerminalKind::XtermLike);
    settings.keypad_on = "\x1b[?1h\x1b=";
    settings.keypad_off = "\x1b[?1l\x1b>";
    {
        DisplayFixture f(settings);
        f.display.TransmitKeypad();
        EXPECT_EQ(f.capture.Take(), "");
        EXPECT_EQ(f.Flush(), "\x1b[?1h\x1b=");
        EXPECT_EQ(f.display.RestoreBytes(), "\x18\x1b[?1l\x1b>");
        f.PutText(1, 1, "a");
        f.display.TransmitKeypad();
        const std::string drawn = f.Flush();
        EXPECT_EQ(drawn.find("\x1b[?1h"), std::string::npos) << drawn;
        EXPECT_TRUE(drawn.ends_with("a")) << drawn;
        // Still undone when the restore grows.
        EXPECT_TRUE(f.display.RestoreBytes().ends_with("\x1b[?1l\x1b>")) << f.display.RestoreBytes();
    }
    for (TerminalKind kind : {TerminalKind::XtermLike, TerminalKind::Dumb}) {
        TerminalSettings without = Settings(kind);
        without.keypad_on = kind == TerminalKind::XtermLike ? settings.keypad_on : "";
        DisplayFixture f(without);
        f.display.TransmitKeypad();
        EXPECT_EQ(f.capture.Take(), "");
        EXPECT_EQ(f.display.RestoreBytes(), "");
    }
}

TEST(TerminalDisplay, RestorePutsTheCursorAtThePrintPosition) {
    DisplayFixture f;
    f.PutText(3, 1, "abc");
    f.Flush();
    f.display.Restore(4, 1);
    EXPECT_EQ(f.capture.Take(), "\r\n");
    EXPECT_TRUE(f.display.Model().Restored());
}

// At a new size the model is drawn anew: the window cleared in the
// terminal's own colours (the scrolling region first set back, the terminal
// having moved it), the cells the model knows drawn at the new size, the
// black blanks of its scrolls and its bottom row included, while the cells
// it never wrote (the rest of the rows printed on) stay the terminal's; and
// the window's scroll is the terminal's scrolling region again, above the
// new bottom row.
TEST(TerminalDisplay, ANewSizeIsDrawnAnewAndScrollsAboveTheNewBottomRow) {
    DisplayFixture f;
    StringSink out;
    ScreenOutput screen(f.display, out, false);
    for (int i = 1; i <= 25; ++i) screen.PrintLine("row " + std::to_string(i));
    f.Flush();
    f.display.Resize({40, 15}, 11);
    EXPECT_EQ(f.Flush(), "\x1b[?25l\x1b[r\x1b[0m\x1b[H\x1b[J\x1b[37;40mrow 13\r\nrow 14\r\nrow 15\r\nrow 16\r\nrow 17\r\n"
                         "row 18\r\nrow 19\r\nrow 20\r\nrow 21\r\nrow 22\r\nrow 23\r\nrow 24\r\nrow 25\x1b[K\r\n\x1b[K");
    f.display.ScrollUp(1, 14, kDefaultAttr);
    f.PutText(14, 1, "next");
    EXPECT_EQ(f.Flush(), "\x1b[1;14r\x1b[14H\nnext");
}

// The character set from the locale's name alone: the first variable set
// decides.
TEST(LocaleName, SaysWhetherTheTerminalTakesUtf8) {
    EXPECT_TRUE(LocaleIsUtf8("", "", "en_GB.UTF-8"));
    EXPECT_TRUE(LocaleIsUtf8("C.utf8", "", ""));
    EXPECT_TRUE(LocaleIsUtf8("", "de_DE.UTF-8@euro", "C"));
    EXPECT_FALSE(LocaleIsUtf8("C", "", "en_GB.UTF-8"));  // LC_ALL first
    EXPECT_FALSE(LocaleIsUtf8("", "", "en_US.ISO-8859-1"));
    EXPECT_FALSE(LocaleIsUtf8("", "", ""));
}

TEST(ScreenSize, UnknownAndOutlandishSizes) {
    EXPECT_EQ(ScreenColumns(0), 80);
    EXPECT_EQ(ScreenRows(0), 25);
    EXPECT_EQ(ScreenColumns(132), 132);
    EXPECT_EQ(ScreenRows(50), 50);
    EXPECT_EQ(ScreenRows(1), 2);
    EXPECT_GE(ScreenColumns(3), 8);
    // Tall and wide terminals keep their size, up to 10,000 each way.
    EXPECT_EQ(ScreenRows(600), 600);
    EXPECT_EQ(ScreenColumns(10000), 10000);
    EXPECT_EQ(ScreenRows(10000), 10000);
    EXPECT_EQ(ScreenColumns(65535), 10000);
    EXPECT_EQ(ScreenRows(65535), 10000);
}

}  // namespace
}  // namespace quorvex
