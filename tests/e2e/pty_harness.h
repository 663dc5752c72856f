#pragma once
// The end-to-end harness: a real binary on a pseudo-terminal whose output is
// fed to a terminal emulator (libvterm) and read back as a screen, and a real
// binary on plain pipes for byte-exact checks.
//
//   PtySession term(25, 80);                  // rows, columns
//   term.Feed("\x1b[5;1H");                   // the screen before the run: cursor on row 5
//   term.Start({.binary = QUORVEX_BINARY, .cwd = dir.Path()});
//   ASSERT_TRUE(term.WaitForText("Hit any key"));
//   ASSERT_TRUE(term.PressUntilExit("x"));    // a key, again until it is taken
//   EXPECT_EQ(term.Exit().code, 53);
//   EXPECT_EQ(term.RowText(5).substr(0, 26), "Opening Configuration File");
//   EXPECT_EQ(term.CellAt(5, 1).fg, 11);
//   EXPECT_TRUE(SameModes(term.ModesBefore(), term.ModesNow()));
//
//   PipeRun run = RunWithPipes({.binary = QUORVEX_BINARY, .cwd = dir.Path()}, "1\r\n");
//   EXPECT_EQ(run.out, "...");
//   PipeRun from_file = RunWithInputFile({.binary = QUORVEX_BINARY}, dir.Path() + "/answer");
//
// Rows and columns count from 1. The emulator answers the program's queries
// (the cursor position report) as a real terminal does. Every wait has a
// timeout and returns false when it runs out; nothing sleeps a fixed time.
// The session keeps the terminal's slave side open, so its modes can be read
// after the program has ended.
#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/programs_under_test.h"

namespace quorvex::test {

struct Program {
    std::string binary{};
    std::vector<std::string> args{};
    // Set (or replace) in the environment the test runs in. The pty session
    // first sets TERM=xterm and LC_ALL=C.UTF-8 and removes NO_COLOR and the
    // variables by which terminals name themselves (COLORTERM,
    // XTERM_VERSION, TMUX and the like).
    std::vector<std::pair<std::string, std::string>> env{};
    std::vector<std::string> unset{};
    std::string cwd{};  // empty: the test's own working directory
    // Runs in the child just before exec, after the signals are set to their
    // defaults: a descriptor closed, a signal ignored, a limit set, as a
    // shell or another parent could leave them.
    std::function<void()> before_exec{};
};

struct ExitStatus {
    bool exited = false;  // ended by exit(): code is valid
    int code = -1;
    int signal = 0;  // killed by this signal
};

struct ScreenCell {
    std::string text;  // the glyph as UTF-8; a blank for an empty cell
    // Colours as PC colour numbers (0 black, 1 blue, ... 11 light cyan, ...
    // 15 bright white), translated from the ANSI palette index the terminal
    // holds; -1 the terminal's default colour. A bold low colour (the Linux
    // console's bright) reads as the low number with bold set.
    int fg = -1;
    int bg = -1;
    // The colours as the emulator draws them (0xRRGGBB): an ANSI colour as
    // its palette holds it, a direct colour as sent (fg and bg are -2 for
    // those), a default colour as SetDefaultColours() made it.
    std::uint32_t fg_rgb = 0;
    std::uint32_t bg_rgb = 0;
    bool bold = false;
    bool blink = false;
};

class PtySession {
public:
    explicit PtySession(int rows = 25, int columns = 80);
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Bytes drawn on the emulated screen as if some earlier program had
    // written them (a prompt, a cursor placement). Before or after a run.
    void Feed(std::string_view bytes);
    // The emulator's own colours (0xRRGGBB), those of its theme: a light
    // theme is SetDefaultColours(0x000000, 0xFFFFFF). Before anything is
    // fed. The default is light grey on black.
    void SetDefaultColours(std::uint32_t fg, std::uint32_t bg);

    void Start(const Program& program);
    // Starts the program as a job of a shell with job control: in a process
    // group of its own, given the terminal as its foreground; the shell
    // takes the terminal back when the job stops. Kill() then signals the
    // job, and Exit() is the job's.
    void StartJob(const Program& program);
    // The shell's "fg": the terminal given to the job again, then SIGCONT.
    void Foreground();
    // Waits until the job has stopped.
    bool WaitForStop(int timeout_ms = 5000);
    // Bytes typed at the keyboard.
    void Send(std::string_view bytes);
    void Kill(int signal);
    // The terminal window changes size, as when the user drags its corner.
    void Resize(int rows, int columns);
    // While held, the emulator's answers (the cursor position report) are
    // kept back, as from a terminal that is slow to answer or never does;
    // releasing sends what was kept.
    void HoldAnswers() { hold_answers_ = true; }
    void ReleaseAnswers();
    // The answers kept back so far, taken: for a test that sends them itself,
    // in pieces or changed.
    std::string TakeHeldAnswers();
    // The emulator answers a query of its cursor colour (OSC 12 ; ?) with
    // this colour ("rgb:0000/0000/0000"), ended by terminator (BEL or ST),
    // as terminals do whatever the query used. Without it, as some
    // terminals, it does not answer.
    void AnswerCursorColour(std::string colour, std::string terminator = "\a");
    // The emulator does not answer a query of its cursor style (DECRQSS),
    // as some terminals.
    void IgnoreStyleQuery() { ignore_style_query_ = true; }
    // Every cursor colour set (OSC 12 with a colour), in order; a reset
    // (OSC 112) as the colour the emulator answers with ("default" when it
    // does not answer).
    const std::vector<std::string>& CursorColoursSet() const { return cursor_colours_set_; }
    // How many of those were resets.
    int CursorColourResets() const { return cursor_colour_resets_; }
    // Keys typed before the program is started: sent, and waited for until
    // the terminal has taken them in (their echo has come back).
    void TypeAhead(std::string_view bytes);
    // Lets time pass, drawing what the program writes meanwhile.
    void PumpFor(int ms);

    // Waits until the screen shows text (anywhere), or the program has ended
    // without showing it.
    // A trailing blank of text also matches a cell not yet written.
    bool WaitForText(std::string_view text, int timeout_ms = 5000);
    bool WaitForCursor(int row, int column, int timeout_ms = 5000);
    // Waits until the program has written these bytes (RawOutput()).
    bool WaitForOutput(std::string_view bytes, int timeout_ms = 5000);
    // Waits until condition() holds, checked after each arrival of output.
    bool WaitUntil(const std::function<bool()>& condition, int timeout_ms = 5000);
    bool WaitForExit(int timeout_ms = 5000);
    // Sends bytes, and again every interval_ms, until the program ends.
    bool PressUntilExit(std::string_view bytes, int timeout_ms = 5000, int interval_ms = 300);

    bool Running();
    ExitStatus Exit() const { return exit_; }

    std::string RowText(int row) const;  // all columns, glyphs as UTF-8
    std::string ScreenText() const;      // every row, each ended by '\n'
    ScreenCell CellAt(int row, int column) const;
    int CursorRow() const;
    int CursorColumn() const;
    bool CursorVisible() const { return cursor_visible_; }
    int CursorShape() const { return cursor_shape_; }  // a VTERM_PROP_CURSORSHAPE_ value
    bool CursorBlinks() const { return cursor_blinks_; }
    int Bells() const { return bells_; }
    // Lines scrolled off the top of the screen, by the whole screen or by a
    // scrolling region that starts on row 1 (the emulator keeps both, as
    // terminals do).
    int LinesScrolledOff() const { return scrolled_off_; }
    // The bytes the terminal would send for a key now; they show its cursor
    // key and keypad modes (ESC O A or ESC [ A for Up, ESC O q or 1 for the
    // keypad's 1).
    std::string KeySends(VTermKey key);
    // Everything the program wrote, as it wrote it.
    const std::string& RawOutput() const { return raw_; }

    // Bytes typed or answered that wait in the terminal's input, unread
    // (whole lines or not).
    int PendingInput() const;
    // The terminal's modes when the program started, and now.
    const struct termios& ModesBefore() const { return modes_before_; }
    struct termios ModesNow() const;

    int Rows() const { return rows_; }
    int Columns() const { return columns_; }

private:
    static int OnSetTermProp(int prop, void* value, void* user);
    static int OnBell(void* user);
    static int OnPushLine(int cols, const void* cells, void* user);
    static int OnPopLine(int cols, void* cells, void* user);
    static int OnOsc(const char* command, std::size_t length, void* user);
    void CollectAnswers();
    bool Pump(int timeout_ms);
    void Drain();
    void Reap(bool wait);
    void Answer();

    int rows_;
    int columns_;
    int master_ = -1;
    int slave_ = -1;
    pid_t child_ = -1;
    pid_t job_ = -1;  // the program, when child_ is the shell running it as a job
    ExitStatus exit_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    struct termios modes_before_ {};
    std::string raw_;
    bool hold_answers_ = false;
    std::string held_;
    std::string answers_;  // the emulator's answers, in order, not yet sent
    std::string cursor_colour_answer_;
    std::string cursor_colour_terminator_;
    bool ignore_style_query_ = false;
    std::vector<std::string> cursor_colours_set_;
    int cursor_colour_resets_ = 0;
    bool cursor_visible_ = true;
    int cursor_shape_ = 1;
    bool cursor_blinks_ = true;
    int bells_ = 0;
    int scrolled_off_ = 0;
    std::uint32_t default_fg_ = 0xC0C0C0;
    std::uint32_t default_bg_ = 0x000000;
    // The lines scrolled off the top, each as its cells (VTermScreenCell).
    std::vector<std::vector<VTermScreenCell>> scrollback_;
};

// The first row of the screen that starts with text; 0 when none does.
int RowStartingWith(const PtySession& term, std::string_view text);

// Whether two sets of terminal modes are the same (flags and control characters).
bool SameModes(const struct termios& a, const struct termios& b);

struct PipeRun {
    std::string out;  // standard output, byte for byte
    std::string err;
    ExitStatus status;
    bool timed_out = false;  // killed after timeout_ms
};

// Runs a program with standard input from the bytes given (then its end) and
// standard output and error captured; no terminal anywhere.
PipeRun RunWithPipes(const Program& program, std::string_view input, int timeout_ms = 10000);
// The same with standard input from a file, as from `program < input_file`
// (a regular file or a device such as /dev/null rather than a pipe).
PipeRun RunWithInputFile(const Program& program, const std::string& input_file, int timeout_ms = 10000);

// Whether line is exactly the program's report of a run-time error: the
// message, " in module QUORVEXB at address ", two groups of four upper-case
// hexadecimal digits joined by ':', then CR LF.
bool IsReportLine(std::string_view line, std::string_view message);

// A folder of its own for one test, removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& Path() const { return path_; }
    // Writes a file in the folder (name relative to it).
    void Write(const std::string& name, std::string_view bytes) const;
    // The content of a file in it; empty when there is none.
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;

private:
    std::string path_;
};

// The UTF-8 text of a line of code page 437 bytes, for comparing rows.
std::string Cp437Text(std::string_view bytes);

}  // namespace quorvex::test
