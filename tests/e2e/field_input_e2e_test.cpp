// The questions of the real program: on a pseudo-terminal read back through
// a terminal emulator, what the operator sees while typing; with redirected
// standard input and output, the bytes written around the answer.
#include <gtest/gtest.h>
#include <vterm.h>

#include <string>

#include "e2e/pty_harness.h"

namespace {

using quorvex::test::IsReportLine;
using quorvex::test::PipeRun;
using quorvex::test::Program;
using quorvex::test::PtySession;
using quorvex::test::RunWithInputFile;
using quorvex::test::ScratchDir;

constexpr std::string_view kStatusPrompt = "What is your status, SysOp? ";

// Runs the program in a folder mapped as drive C:, holding a configuration
// file that names a display file inside it, with `input` as standard input
// (a file) and standard output into a pipe.
PipeRun RunOnBoard(const std::string& input) {
    ScratchDir board;
    board.Write("QUORVEX.CFG", "C:\\QUORVEX.DAT\r\n");
    board.Write("answer", input);
    return RunWithInputFile(
        Program{.binary = QUORVEX_BINARY, .env = {{"QUORVEX_DRIVE_C", board.Path()}}, .cwd = board.Path()},
        board.Path() + "/answer");
}

// What the run wrote from the status prompt on (empty when it wrote none).
std::string FromPrompt(const std::string& out) {
    const std::size_t at = out.find(kStatusPrompt);
    return at == std::string::npos ? std::string() : out.substr(at);
}

// Whether the output ends with the report line of a run-time error, on a
// line of its own.
bool EndsWithReport(const std::string& out, std::string_view message) {
    const std::size_t at = out.rfind("\r\n" + std::string(message) + " in module ");
    return at != std::string::npos && IsReportLine(std::string_view(out).substr(at + 2), message);
}

TEST(FieldInputEndToEnd, RedirectedCommaAnswerThenAGoodLine) {
    const PipeRun run = RunOnBoard(",\r\nGone fishing\r\n");
    const std::string prompt(kStatusPrompt);
    const std::string expected = prompt + ",\r\n\r\nRedo from start\r\n" + prompt + "Gone fishing\r\n";
    EXPECT_EQ(FromPrompt(run.out).substr(0, expected.size()), expected) << run.out;
    EXPECT_EQ(run.status.code, 0) << run.out;
}

TEST(FieldInputEndToEnd, RedirectedCommaAnswerAndNothingAfterIt) {
    const PipeRun run = RunOnBoard(",\r\n");
    const std::string prompt(kStatusPrompt);
    // The prompt comes again before the input is found to have ended.
    const std::string head = prompt + ",\r\n\r\nRedo from start\r\n" + prompt;
    const std::string from_prompt = FromPrompt(run.out);
    EXPECT_TRUE(from_prompt.starts_with(head)) << run.out;
    EXPECT_TRUE(EndsWithReport(from_prompt, "Input past end of file")) << run.out;
    EXPECT_EQ(from_prompt.size(), head.size() + 2 + 22 + 31 + 9 + 2) << run.out;
    EXPECT_EQ(run.status.code, 62);
}

TEST(FieldInputEndToEnd, RedirectedEmptyInputEndsRightAfterThePrompt) {
    const PipeRun run = RunOnBoard("");
    EXPECT_TRUE(FromPrompt(run.out).starts_with(std::string(kStatusPrompt) + "\r\nInput past end of file"))
        << run.out;
    EXPECT_TRUE(run.out.starts_with("Opening Configuration File\r\n")) << run.out;
    EXPECT_TRUE(EndsWithReport(run.out, "Input past end of file")) << run.out;
    EXPECT_EQ(run.status.code, 62);
}

TEST(FieldInputEndToEnd, RedirectedByte3Breaks) {
    const PipeRun run = RunOnBoard("ab\x03" "cd\r\n");
    std::string expected(kStatusPrompt);
    expected += "*Break*";
    EXPECT_EQ(FromPrompt(run.out), expected) << run.out;
    EXPECT_EQ(run.status.code, 130);
}

// Waits until the terminal shows its cursor at (row, column), as it does
// while a key is awaited: the echo can be on the screen a moment before the
// cursor move and the showing of the cursor that follow it.
::testing::AssertionResult CursorAt(PtySession& term, int row, int column, int timeout_ms = 5000) {
    constexpr int kStep = 20;
    for (int waited = 0;; waited += kStep) {
        if (term.CursorVisible() && term.CursorRow() == row && term.CursorColumn() == column)
            return ::testing::AssertionSuccess();
        if (waited >= timeout_ms)
            return ::testing::AssertionFailure()
                   << "the cursor is " << (term.CursorVisible() ? "shown" : "hidden") << " at " << term.CursorRow()
                   << "," << term.CursorColumn() << ", not shown at " << row << "," << column << "\n"
                   << term.ScreenText();
        term.WaitForText("\x01no such text\x01", kStep);  // takes in what the program writes meanwhile
    }
}

// The program on an 80 by 25 terminal, in normal mode, with a board set
// up in a scratch folder, waiting at the status question.
class StatusQuestion : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.Write("QUORVEX.CFG", "C:\\QUORVEX.DAT\r\n");
        term_.Start(Program{.binary = QUORVEX_BINARY, .env = {{"QUORVEX_DRIVE_C", dir_.Path()}}, .cwd = dir_.Path()});
        ASSERT_TRUE(term_.WaitForText(kStatusPrompt)) << term_.ScreenText();
        for (int row = 1; row <= term_.Rows(); ++row)
            if (term_.RowText(row).starts_with(kStatusPrompt)) row_ = row;
        ASSERT_GT(row_, 0) << term_.ScreenText();
    }
    // Types bytes and waits until the prompt's row shows `shown` after the
    // prompt.
    void TypeAndSee(std::string_view bytes, std::string_view shown) {
        term_.Send(bytes);
        ASSERT_TRUE(term_.WaitForText(std::string(kStatusPrompt) + std::string(shown))) << term_.ScreenText();
    }

    ScratchDir dir_;
    PtySession term_{25, 80};
    int row_ = 0;  // the row of the status prompt
};

TEST_F(StatusQuestion, PromptAndEchoInLightRedWithTheCursorAfterThem) {
    EXPECT_TRUE(CursorAt(term_, row_, 29));
    EXPECT_EQ(term_.CursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
    EXPECT_EQ(term_.CellAt(row_, 1).fg, 12);

    TypeAndSee("Gone", "Gone");
    for (int column = 29; column <= 32; ++column) EXPECT_EQ(term_.CellAt(row_, column).fg, 12) << column;
    EXPECT_TRUE(CursorAt(term_, row_, 33));

    // Insert mode in the middle of the line, with the larger cursor.
    TypeAndSee("\x1b[D\x1b[D\x1b[2~X", "GoXne");
    EXPECT_TRUE(CursorAt(term_, row_, 32));
    EXPECT_EQ(term_.CursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK);

    term_.Send("\r");
    ASSERT_TRUE(term_.WaitForExit()) << term_.ScreenText();
    EXPECT_EQ(term_.Exit().code, 0);
    EXPECT_NE(dir_.Read("QUORVEX.DAT").find("GoXne"), std::string::npos) << dir_.Read("QUORVEX.DAT");
}

TEST_F(StatusQuestion, CtrlCShowsBreakRightAfterTheTypedText) {
    TypeAndSee("ab", "ab");
    term_.Send("\x03");
    ASSERT_TRUE(term_.WaitForText("Hit any key to return to system")) << term_.ScreenText();
    EXPECT_EQ(term_.RowText(row_).substr(0, 38), std::string(kStatusPrompt) + "ab*Break* ");
    EXPECT_EQ(term_.RowText(row_ + 1).substr(0, 31), "Hit any key to return to system");
    ASSERT_TRUE(term_.PressUntilExit("x")) << term_.ScreenText();
    EXPECT_EQ(term_.Exit().code, 130);
    EXPECT_FALSE(dir_.Exists("QUORVEX.DAT"));
}

TEST_F(StatusQuestion, CtrlTShowsAndHidesTheLabelRow) {
    TypeAndSee("ab", "ab");
    term_.Send("\x14");
    std::string labels(80, ' ');
    for (int key = 1; key <= 9; ++key) labels[static_cast<std::size_t>((key - 1) * 8)] = static_cast<char>('0' + key);
    labels.replace(72, 2, "10");
    ASSERT_TRUE(term_.WaitForText("9       10")) << term_.ScreenText();
    EXPECT_EQ(term_.RowText(25), labels);
    EXPECT_TRUE(CursorAt(term_, row_, 31));

    // Hidden again; the typing goes on where it stood.
    term_.Send("\x14");
    TypeAndSee("c", "abc");
    EXPECT_TRUE(CursorAt(term_, row_, 32));
    EXPECT_EQ(term_.RowText(25), std::string(80, ' '));
}

TEST_F(StatusQuestion, RedoFromStartAsksAgainOnTheNextRows) {
    if (row_ > 20) GTEST_SKIP() << "the menu left too few rows below the prompt";
    TypeAndSee("a,b\r", "");
    ASSERT_TRUE(term_.WaitForText("Redo from start")) << term_.ScreenText();
    ASSERT_TRUE(CursorAt(term_, row_ + 3, 29));
    EXPECT_EQ(term_.RowText(row_).substr(0, 32), std::string(kStatusPrompt) + "a,b ");
    EXPECT_EQ(term_.RowText(row_ + 1), std::string(80, ' '));
    EXPECT_EQ(term_.RowText(row_ + 2).substr(0, 16), "Redo from start ");
    EXPECT_EQ(term_.RowText(row_ + 3).substr(0, 29), std::string(kStatusPrompt) + " ");
    term_.Send("3\r");
    ASSERT_TRUE(term_.WaitForExit()) << term_.ScreenText();
    EXPECT_EQ(term_.Exit().code, 0);
}

// Setup mode: the prompt with "? " ends in column 68, so the answer runs
// over the row end.
TEST(FieldInputEndToEnd, SetupAnswerContinuesOnTheNextRow) {
    ScratchDir dir;
    PtySession term(25, 80);
    term.Start(Program{.binary = QUORVEX_BINARY,
                       .args = {"SETUP"},
                       .env = {{"QUORVEX_DRIVE_C", dir.Path()}},
                       .cwd = dir.Path()});
    const std::string prompt = "What is the FULL PATH/NAME of the output file that you wish to use? ";
    ASSERT_TRUE(term.WaitForText(prompt)) << term.ScreenText();
    EXPECT_TRUE(CursorAt(term, 4, 69));
    const std::string answer = "C:\\BBS\\GEN\\AWAY.DAT";  // 19 bytes: 12 on the prompt's row
    term.Send(answer);
    ASSERT_TRUE(term.WaitForText(answer.substr(12))) << term.ScreenText();
    EXPECT_EQ(term.RowText(4), prompt + answer.substr(0, 12));
    EXPECT_EQ(term.RowText(5).substr(0, 8), answer.substr(12) + " ");
    EXPECT_TRUE(CursorAt(term, 5, 8));
    term.Send("\r");
    ASSERT_TRUE(term.WaitForExit()) << term.ScreenText();
    EXPECT_EQ(term.Exit().code, 0);
    EXPECT_EQ(dir.Read("QUORVEX.CFG"), answer + "\r\n");
}

}  // namespace
