// InputField on the in-memory display with a scripted keyboard: what the
// operator sees while typing, and the bytes a redirected run writes.
#include "console/field_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/services.h"
#include "scripted_keyboard.h"

namespace quorvex {
namespace {

using testing::ScriptedKeyboard;

constexpr std::string_view kStatusPrompt = "What is your status, SysOp? ";
constexpr std::string_view kSetupPrompt = "What is the FULL PATH/NAME of the output file that you wish to use";

const Key kLeft = NamedKey(KeyCode::Left);
const Key kHome = NamedKey(KeyCode::Home);
const Key kIns = NamedKey(KeyCode::Insert);
const Key kBackspace = NamedKey(KeyCode::Backspace);
constexpr std::uint8_t kCtrlC = 3;
constexpr std::uint8_t kCtrlT = 20;
constexpr std::uint8_t kEsc = 27;

// How the read ended when it did not return.
struct Raised {
    int number;
    int row;
    int column;
    int end_field_calls;
};
struct Broken {
    int row;
    int column;
    int end_field_calls;
};

class ThrowingErrors : public ErrorSink {
public:
    ThrowingErrors(const ScreenOutput& screen, const ScriptedKeyboard& keys) : screen_(screen), keys_(keys) {}
    [[noreturn]] void RaiseError(int number, std::string) override {
        throw Raised{number, screen_.Row(), screen_.Column(), keys_.EndFieldCalls()};
    }
    [[noreturn]] void BreakProgram() override {
        throw Broken{screen_.Row(), screen_.Column(), keys_.EndFieldCalls()};
    }

private:
    const ScreenOutput& screen_;
    const ScriptedKeyboard& keys_;
};

// The cursor as the operator sees it while the editor waits for a key.
struct CursorSeen {
    bool visible;
    int row;
    int column;
    CursorShape shape;
    friend bool operator==(const CursorSeen&, const CursorSeen&) = default;
};
std::ostream& operator<<(std::ostream& os, const CursorSeen& c) {
    return os << (c.visible ? "shown" : "hidden") << " at " << c.row << "," << c.column
              << (c.shape == CursorShape::Underline ? " underline" : " half block");
}

struct Rig {
    Rig(bool input_console, bool output_console, int start_row = 5, int start_column = 1)
        : display(80, 25, start_row, start_column),
          screen(display, out, !output_console),
          errors(screen, keys),
          input(screen, keys, errors, input_console, output_console) {
        keys.OnWait([this] {
            seen.push_back({display.CursorVisible(), display.CursorRow(), display.CursorColumn(), display.Shape()});
            bottom_rows.push_back(display.RowText(25));
        });
    }

    std::string Status() { return input.Read(kStatusPrompt, WithQuestionMark::No); }
    std::string Text(int row, int column, std::size_t length) const {
        return display.RowText(row).substr(static_cast<std::size_t>(column - 1), length);
    }
    bool BlankCell(int row, int column) const {
        const Cell& cell = display.At(row, column);
        return cell.known && cell.byte == ' ';
    }

    CellDisplay display;
    StringSink out;
    ScreenOutput screen;
    ScriptedKeyboard keys;
    ThrowingErrors errors;
    FieldInput input;
    std::vector<CursorSeen> seen;
    std::vector<std::string> bottom_rows;
};

CursorSeen Shown(int row, int column, CursorShape shape = CursorShape::Underline) {
    return {true, row, column, shape};
}

TEST(FieldInput, EchoesInTheCurrentColourAndEndsTheRow) {
    Rig rig(true, true);
    rig.screen.SetColour(12);
    rig.keys.Type("3\r");
    EXPECT_EQ(rig.Status(), "3");
    EXPECT_EQ(rig.Text(5, 1, 30), std::string(kStatusPrompt) + "3 ");
    for (int column = 1; column <= 29; ++column) EXPECT_EQ(rig.display.At(5, column).attr, CellAttr(12, 0));
    EXPECT_EQ(rig.screen.Row(), 6);
    EXPECT_EQ(rig.screen.Column(), 1);
    EXPECT_FALSE(rig.display.CursorVisible());
    EXPECT_EQ(rig.keys.BeginFieldCalls(), 1);
    EXPECT_EQ(rig.keys.EndFieldCalls(), 1);
    EXPECT_TRUE(rig.out.data.empty());
}

TEST(FieldInput, CursorShownAtTheEditPositionInTheShapeOfTheMode) {
    Rig rig(true, true);
    rig.keys.Type("ab").Press(kIns).Type("c").Press(kLeft).Type("\r");
    EXPECT_EQ(rig.Status(), "abc");
    using enum CursorShape;
    EXPECT_EQ(rig.seen, (std::vector<CursorSeen>{Shown(5, 29), Shown(5, 30), Shown(5, 31), Shown(5, 31, HalfBlock),
                                                 Shown(5, 32, HalfBlock), Shown(5, 31)}));
    EXPECT_FALSE(rig.display.CursorVisible());
}

TEST(FieldInput, SetupPromptAndALineOverTwoRows) {
    Rig rig(true, true, 3);
    const std::string path = "C:\\BBS\\GEN\\AWAY.DAT";  // 19 bytes: 12 on the prompt's row, 7 below
    rig.keys.Type(path);
    for (int i = 0; i < 8; ++i) rig.keys.Press(kLeft);
    rig.keys.Type("\r");
    EXPECT_EQ(rig.input.Read(kSetupPrompt, WithQuestionMark::Yes), path);
    EXPECT_EQ(rig.display.RowText(3), std::string(kSetupPrompt) + "? " + path.substr(0, 12));
    EXPECT_EQ(rig.Text(4, 1, 8), path.substr(12) + " ");
    EXPECT_EQ(rig.seen[0], Shown(3, 69));
    EXPECT_EQ(rig.seen[19], Shown(4, 8));   // after the last character
    EXPECT_EQ(rig.seen[26], Shown(4, 1));   // seven Lefts: the first byte of the row
    EXPECT_EQ(rig.seen[27], Shown(3, 80));  // one more: the last column of the row above
    // The line end is taken from the end of the line, not from the cursor.
    EXPECT_EQ(rig.screen.Row(), 5);
    EXPECT_EQ(rig.screen.Column(), 1);
}

TEST(FieldInput, PromptEndingInTheLastColumnStartsTheTypingOnTheNextRow) {
    Rig rig(true, true, 2);
    const std::string prompt(80, 'P');
    rig.keys.Type("x\r");
    EXPECT_EQ(rig.input.Read(prompt, WithQuestionMark::No), "x");
    EXPECT_EQ(rig.display.RowText(2), prompt);
    EXPECT_EQ(rig.Text(3, 1, 2), "x ");
    EXPECT_EQ(rig.seen[0], Shown(3, 1));
    EXPECT_EQ(rig.screen.Row(), 4);

    // An empty answer still leaves the row the cursor moved to.
    rig.keys.Type("\r");
    EXPECT_EQ(rig.input.Read(prompt, WithQuestionMark::No), "");
    EXPECT_EQ(rig.seen[2], Shown(5, 1));
    EXPECT_EQ(rig.screen.Row(), 6);
    EXPECT_EQ(rig.screen.Column(), 1);
}

TEST(FieldInput, LinePastTheWindowScrollsItAndEditsFollowTheLine) {
    Rig rig(true, true, 24);  // the window's last row
    rig.keys.Paste(std::string(60, 'a')).Press(kHome).Type("Z\r");
    EXPECT_EQ(rig.Status(), "Z" + std::string(59, 'a'));
    // Two scrolls: one when the typing ran off row 24, one for the line end.
    EXPECT_EQ(rig.display.RowText(22), std::string(kStatusPrompt) + "Z" + std::string(51, 'a'));
    EXPECT_EQ(rig.Text(23, 1, 9), std::string(8, 'a') + " ");
    EXPECT_EQ(rig.display.RowText(24), std::string(80, ' '));
    EXPECT_EQ(rig.display.RowText(25), std::string(80, ' '));  // the bottom row never moves
    EXPECT_EQ(rig.seen[1], Shown(24, 9));                       // the end of the line, after the first scroll
    EXPECT_EQ(rig.seen[2], Shown(23, 29));                      // Home
    EXPECT_EQ(rig.screen.Row(), 24);
    EXPECT_EQ(rig.screen.Column(), 1);
}

// The screen shows the line after every step: an edit in the middle moves
// the rest, and the positions a longer line left become blanks.
TEST(FieldInput, ShowsTheLineAfterEachStepAndBlanksWhatALongerLineLeft) {
    Rig rig(true, true);
    rig.keys.Type("abcdefghij");
    rig.keys.Press(kLeft).Press(kLeft).Press(kLeft).Press(kBackspace);
    rig.keys.Paste(std::string(60, 'x')).Press(kEsc).Type("ok\r");

    int waits = 0;
    rig.keys.OnWait([&] {
        if (++waits == 15) {  // after Backspace
            EXPECT_EQ(rig.Text(5, 29, 11), "abcdefhij  ");
            EXPECT_TRUE(rig.BlankCell(5, 38));
        }
        if (waits == 16) {  // after the paste, over the row's end
            EXPECT_EQ(rig.Text(5, 29, 52), "abcdef" + std::string(46, 'x'));
            EXPECT_EQ(rig.Text(6, 1, 14), std::string(14, 'x'));
        }
    });
    EXPECT_EQ(rig.Status(), "ok");
    // Esc blanked the 66-byte line over both its rows.
    EXPECT_EQ(rig.display.RowText(5), std::string(kStatusPrompt) + "ok" + std::string(50, ' '));
    for (int column = 1; column <= 14; ++column) EXPECT_TRUE(rig.BlankCell(6, column)) << column;
    EXPECT_FALSE(rig.display.At(6, 15).known);
}

TEST(FieldInput, CtrlTShowsAndHidesTheLabelRow) {
    Rig rig(true, true);
    rig.keys.Type("ab").Press(kLeft).Press(kCtrlT).Press(kCtrlT).Type("\r");
    EXPECT_EQ(rig.Status(), "ab");
    std::string labels(80, ' ');
    for (int key = 1; key <= 9; ++key) labels[static_cast<std::size_t>((key - 1) * 8)] = static_cast<char>('0' + key);
    labels.replace(72, 2, "10");
    EXPECT_EQ(rig.bottom_rows[4], labels);                 // after the first Ctrl+T
    EXPECT_EQ(rig.bottom_rows[5], std::string(80, ' '));   // after the second
    EXPECT_TRUE(rig.BlankCell(25, 1));
    EXPECT_EQ(rig.seen[3], Shown(5, 30));
    EXPECT_EQ(rig.seen[4], Shown(5, 30));
    EXPECT_EQ(rig.Text(5, 29, 3), "ab ");
}

TEST(FieldInput, RedoFromStartThenAQuotedAnswer) {
    Rig rig(true, true);
    rig.keys.Type("Out, back at 5\r").Type("\"Out, back at 5\"\r");
    EXPECT_EQ(rig.Status(), "Out, back at 5");
    EXPECT_EQ(rig.display.RowText(5), (std::string(kStatusPrompt) + "Out, back at 5").append(38, ' '));
    EXPECT_EQ(rig.display.RowText(6), std::string(80, ' '));
    EXPECT_EQ(rig.Text(7, 1, 16), "Redo from start ");
    EXPECT_EQ(rig.Text(8, 1, 45), std::string(kStatusPrompt) + "\"Out, back at 5\" ");
    EXPECT_EQ(rig.seen[15], Shown(8, 29));  // the new read starts empty, after the prompt
    EXPECT_EQ(rig.screen.Row(), 9);
}

TEST(FieldInput, BreakPutsThePendingBatchInAndStopsAfterIt) {
    Rig rig(true, true);
    rig.keys.Type("ab").Paste("cd").Press(kCtrlC, true).Press('x', true);
    try {
        rig.Status();
        FAIL() << "the read returned";
    } catch (const Broken& broken) {
        EXPECT_EQ(broken.row, 5);
        EXPECT_EQ(broken.column, 33);  // right after "abcd"
        EXPECT_EQ(broken.end_field_calls, 1);
    }
    EXPECT_EQ(rig.Text(5, 29, 5), "abcd ");
    EXPECT_EQ(rig.keys.Remaining(), 1u);  // nothing read after the break, which discards the rest
    EXPECT_EQ(rig.keys.EndFieldCalls(), 1);
}

TEST(FieldInput, FullLineRingsTheBellOnce) {
    Rig rig(true, true);
    rig.keys.Paste(std::string(255, 'a')).Type("b\r");
    EXPECT_EQ(rig.Status(), std::string(255, 'a'));
    EXPECT_EQ(rig.display.Beeps(), 1);
    EXPECT_TRUE(rig.out.data.empty());
}

TEST(FieldInput, OutputRedirectedInputConsole) {
    Rig rig(true, false);
    rig.keys.Type("hi").Press(NamedKey(KeyCode::Up)).Type("\r");
    EXPECT_EQ(rig.Status(), "hi");
    // The prompt, the bell and the finished line go to standard output...
    rig.screen.FlushBeforeInput();
    EXPECT_EQ(rig.out.data, std::string(kStatusPrompt) + "\ahi\r\n");
    // ...and the typing is echoed where the screen's print position stood.
    EXPECT_EQ(rig.Text(5, 1, 3), "hi ");
    EXPECT_EQ(rig.seen[0], Shown(5, 1));
    EXPECT_EQ(rig.screen.Row(), 6);
    EXPECT_EQ(rig.screen.Column(), 1);
    EXPECT_EQ(rig.display.Beeps(), 0);
}

TEST(FieldInput, InputRedirectedOutputConsole) {
    Rig rig(false, true);
    rig.keys.Type("hi\r");
    EXPECT_EQ(rig.Status(), "hi");
    EXPECT_EQ(rig.Text(5, 1, 31), std::string(kStatusPrompt) + "hi ");
    EXPECT_EQ(rig.screen.Row(), 6);
    EXPECT_TRUE(rig.out.data.empty());
}

TEST(FieldInput, EndOfRedirectedInputMidLine) {
    Rig rig(false, true);
    rig.keys.Type("abc");
    try {
        rig.Status();
        FAIL() << "the read returned";
    } catch (const Raised& raised) {
        EXPECT_EQ(raised.number, error::kInputPastEnd);
        EXPECT_EQ(raised.row, 5);
        EXPECT_EQ(raised.end_field_calls, 1);
    }
}

// The whole services over redirected standard input and output: the bytes
// written, the error report and the exit status.
class NoFiles : public HostFiles {
public:
    char CurrentDrive() override { return 'C'; }
    HostDirectory CurrentDirectory(char) override { return {}; }
    HostOpen OpenInput(std::string_view) override { return {{HostFailure::Missing, HostOperation::OpenInput}}; }
    HostOpen OpenOutput(std::string_view) override { return {{HostFailure::AccessRefused, HostOperation::OpenOutput}}; }
    HostError FindFolder(std::string_view) override { return {}; }
    HostTransfer Read(int, char*, std::size_t) override { return {}; }
    HostTransfer Write(int, const char*, std::size_t size) override { return {{}, size}; }
    HostError Close(int) override { return {}; }
    void Abandon(int) override {}
};

struct ServicesRun {
    std::string field;
    std::string out;
    int exit_status = -1;  // -1: the read returned
    std::string report;    // the error report the run should have written
};

ServicesRun RunStatusQuestion(std::string_view input, bool input_console = false, bool output_console = false,
                              CellDisplay* shown = nullptr) {
    CellDisplay own_display(80, 25, 5, 1);
    CellDisplay& display = shown != nullptr ? *shown : own_display;
    StringSink out;
    StringSink err;
    ScriptedKeyboard keys;
    keys.Type(input);
    NoFiles files;
    Services services({display, keys, out, err, files, input_console, output_console});
    ServicesRun run;
    run.report = "\r\nInput past end of file in module QUORVEXB at address 1F3A:3842\r\n";
    const int status = services.Run([&] {
        run.field = services.InputField(kStatusPrompt, WithQuestionMark::No, ServiceCallPlace(0x3842));
    });
    if (status != 0) run.exit_status = status;
    run.out = out.data;
    return run;
}

TEST(FieldInput, RedirectedInputAndOutputByteExact) {
    const std::string prompt(kStatusPrompt);
    {
        SCOPED_TRACE("a comma answer, then a good line");
        const ServicesRun run = RunStatusQuestion(",\r\nok\r\n");
        EXPECT_EQ(run.exit_status, -1);
        EXPECT_EQ(run.field, "ok");
        EXPECT_EQ(run.out, prompt + ",\r\n\r\nRedo from start\r\n" + prompt + "ok\r\n");
    }
    {
        SCOPED_TRACE("a comma answer and nothing after it");
        const ServicesRun run = RunStatusQuestion(",\r\n");
        EXPECT_EQ(run.exit_status, error::kInputPastEnd);
        EXPECT_EQ(run.out, prompt + ",\r\n\r\nRedo from start\r\n" + prompt + run.report);
    }
    {
        SCOPED_TRACE("empty input: the prompt, then the report");
        const ServicesRun run = RunStatusQuestion("");
        EXPECT_EQ(run.exit_status, error::kInputPastEnd);
        EXPECT_EQ(run.out, prompt + run.report);
    }
    {
        SCOPED_TRACE("byte 3 breaks");
        const ServicesRun run = RunStatusQuestion("ab\x03more\r\n");
        EXPECT_EQ(run.exit_status, kBreakExitStatus);
        EXPECT_EQ(run.out, prompt + "*Break*");
    }
    {
        SCOPED_TRACE("control bytes act as their keys");
        const ServicesRun run = RunStatusQuestion("x\x1B" "a\tb\x08" "c\r\n");
        const std::string line = "a" + std::string(7, ' ') + "c";
        EXPECT_EQ(run.field, line);
        EXPECT_EQ(run.out, prompt + line + "\r\n");
    }
    {
        // No moment without a waiting key: 254 characters leave 14 pending,
        // "bc" makes 16, and that batch no longer fits at Enter.
        SCOPED_TRACE("a batch refused whole at the length limit");
        const ServicesRun run = RunStatusQuestion(std::string(254, 'a') + "bc\r");
        EXPECT_EQ(run.field, std::string(240, 'a'));
        EXPECT_EQ(run.out, prompt + "\a" + std::string(240, 'a') + "\r\n");
    }
}

// The window changes size while a key is awaited, as the terminal's
// keyboard lets the display catch up during its wait.
void ResizeWhileWaiting(Rig& rig, ScreenSize size) {
    rig.display.AnnounceSize(size);
    rig.display.Flush();
}

// The rows from `row` on, each cut at the screen's width, as one text.
std::string Rows(const Rig& rig, int row, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += rig.display.RowText(row + i);
    return text;
}

// The line is laid out again from its start at each new width, with the
// cursor at its place in it; the cells of the old layout become blanks.
TEST(FieldInputResize, TheLineIsLaidOutAgainAtTheNewWidth) {
    Rig rig(true, true);  // the prompt on row 5
    std::string line;
    for (int i = 0; i < 6; ++i) line += "0123456789";
    rig.keys.Paste(line).Press(kHome).Type("Z\r");
    int waits = 0;
    rig.keys.OnWait([&] {
        ++waits;
        if (waits == 2) {  // the line typed, the cursor at its end
            ResizeWhileWaiting(rig, {40, 15});
            EXPECT_EQ(Rows(rig, 5, 3), std::string(kStatusPrompt) + line + std::string(32, ' '));
            EXPECT_EQ(rig.display.CursorRow(), 7);
            EXPECT_EQ(rig.display.CursorColumn(), 9);
            EXPECT_TRUE(rig.display.CursorVisible());
        }
        if (waits == 3) {  // after Home
            ResizeWhileWaiting(rig, {100, 15});
            EXPECT_EQ(rig.display.RowText(5), std::string(kStatusPrompt) + line + std::string(12, ' '));
            EXPECT_EQ(Rows(rig, 6, 2), std::string(200, ' '));
            EXPECT_EQ(rig.display.CursorRow(), 5);
            EXPECT_EQ(rig.display.CursorColumn(), 29);
        }
        if (waits == 4) {  // after Z, narrower than the prompt: the line starts on the next row
            ResizeWhileWaiting(rig, {20, 15});
            EXPECT_EQ(rig.display.RowText(5), std::string(kStatusPrompt.substr(0, 20)));
            EXPECT_EQ(Rows(rig, 6, 3), "Z" + line.substr(1));
            EXPECT_EQ(rig.display.CursorRow(), 6);
            EXPECT_EQ(rig.display.CursorColumn(), 2);
        }
    });
    EXPECT_EQ(rig.Status(), "Z" + line.substr(1));
    EXPECT_EQ(waits, 4);
    EXPECT_EQ(rig.screen.Row(), 9);  // the line end after the line's last row
    EXPECT_EQ(rig.screen.Column(), 1);
}

// A line longer than a low window scrolls the window until its end and the
// cursor show; once the window is tall again, the whole line shows, from
// the window's first row where its start had scrolled off.
TEST(FieldInputResize, ALowWindowShowsTheLinesEndAndATallOneAllOfIt) {
    Rig rig(true, true, 24);  // the prompt on the window's last row
    std::string line;
    for (int i = 0; i < 20; ++i) line += "abcdefghij";
    rig.keys.Paste(line).Type("\r");
    int waits = 0;
    rig.keys.OnWait([&] {
        if (++waits != 2) return;
        EXPECT_EQ(rig.display.RowText(22), std::string(kStatusPrompt) + line.substr(0, 52));
        ResizeWhileWaiting(rig, {80, 3});
        EXPECT_EQ(Rows(rig, 1, 2), line.substr(52) + std::string(12, ' '));
        EXPECT_EQ(rig.display.CursorRow(), 2);
        EXPECT_EQ(rig.display.CursorColumn(), 69);
        ResizeWhileWaiting(rig, {80, 25});
        EXPECT_EQ(Rows(rig, 1, 3), line + std::string(40, ' '));
        EXPECT_EQ(rig.display.CursorRow(), 3);
        EXPECT_EQ(rig.display.CursorColumn(), 41);
    });
    EXPECT_EQ(rig.Status(), line);
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(rig.screen.Row(), 4);
}

TEST(FieldInput, NothingOnTheScreenWithBothRedirected) {
    CellDisplay display(80, 25, 5, 1);
    RunStatusQuestion("a\x14" "b\r\n", false, false, &display);
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) EXPECT_FALSE(display.At(row, column).known) << row << "," << column;
}

TEST(FieldInput, BreakIsReportedOnceRightAfterTheTypedText) {
    CellDisplay display(80, 25, 5, 1);
    const ServicesRun run = RunStatusQuestion("ab\x03", true, true, &display);
    EXPECT_EQ(run.exit_status, kBreakExitStatus);
    EXPECT_EQ(display.RowText(5).substr(0, 38), std::string(kStatusPrompt) + "ab*Break* ");
    EXPECT_EQ(display.RowText(6).substr(0, 32), "Hit any key to return to system ");
    int breaks = 0;
    for (int row = 1; row <= 25; ++row)
        for (std::size_t at = display.RowText(row).find("*Break*"); at != std::string::npos;
             at = display.RowText(row).find("*Break*", at + 1))
            ++breaks;
    EXPECT_EQ(breaks, 1);
    EXPECT_TRUE(run.out.empty());
}

}  // namespace
}  // namespace quorvex
