// The program inside GNU screen and tmux, each run by the test on a terminal
// of a fixed size: nothing but the program's own text reaches the window,
// neither the multiplexer's own window (its hardcopy, its captured pane) nor
// what it passes on to the terminal outside (GNU screen hands the content of
// a DCS string on as text), and the run ends as it does anywhere.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/pty_harness.h"
#include "shared/program_on_path.h"

namespace quorvex::test {
namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
const std::string kQuestion = "What is your status, SysOp? ";

// Each row without the blanks at its end; the blank rows at the bottom left
// out.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// The window of the program run directly on the same terminal, up to its
// question: the text the multiplexers' windows are to show.
std::vector<std::string> ProgramText(const ScratchDir& dir) {
    PtySession term(kRows, kColumns);
    term.Start(Program{.binary = QUORVEX_BINARY, .env = {{"QUORVEX_DRIVE_C", dir.Path()}}, .cwd = dir.Path()});
    EXPECT_TRUE(term.WaitForText(kQuestion)) << term.ScreenText();
    term.PumpFor(200);
    std::vector<std::string> lines = Lines(term.ScreenText());
    term.Send("3\r");
    EXPECT_TRUE(term.WaitForExit());
    return lines;
}

// A line with every glyph outside printable ASCII as '?': GNU screen's
// hardcopy writes one byte for each such glyph (its low byte), so only the
// rest can be compared. utf8: the line is UTF-8 (one '?' a character),
// else one '?' a byte.
std::string Ascii(const std::string& line, bool utf8) {
    std::string shown;
    for (unsigned char c : line) {
        if (c >= 0x20 && c < 0x7F)
            shown += static_cast<char>(c);
        else if (!utf8 || (c & 0xC0) != 0x80)
            shown += '?';
    }
    return shown;
}

std::vector<std::string> Ascii(const std::vector<std::string>& lines, bool utf8) {
    std::vector<std::string> shown;
    for (const std::string& line : lines) shown.push_back(Ascii(line, utf8));
    return shown;
}

struct Multiplexer {
    const char* name;
    // The run of the program inside it, given its binary and the scratch
    // folder.
    Program (*run)(const std::string& binary, const ScratchDir& dir);
    // The multiplexer's own window, as text.
    std::string (*capture)(const std::string& binary, const ScratchDir& dir);
    // The capture holds UTF-8 (else a byte a glyph, compared as ASCII).
    bool capture_utf8;
    // Ends the multiplexer's server, with whatever still runs in it.
    void (*quit)(const std::string& binary, const ScratchDir& dir);
};

// A multiplexer's server outlives the terminal it was started on: it is
// ended whatever the test's way out.
class QuitAtEnd {
public:
    QuitAtEnd(const Multiplexer& multiplexer, std::string binary, const ScratchDir& dir)
        : multiplexer_(multiplexer), binary_(std::move(binary)), dir_(dir) {}
    ~QuitAtEnd() { multiplexer_.quit(binary_, dir_); }
    QuitAtEnd(const QuitAtEnd&) = delete;
    QuitAtEnd& operator=(const QuitAtEnd&) = delete;

private:
    const Multiplexer& multiplexer_;
    std::string binary_;
    const ScratchDir& dir_;
};

// GNU screen with no configuration of the host's or the user's, its
// sockets in the test's folder.
Program InScreen(const std::string& binary, const ScratchDir& dir) {
    dir.Write("screenrc", "startup_message off\ndefutf8 on\n");
    ::mkdir((dir.Path() + "/screens").c_str(), 0700);
    return Program{.binary = binary,
                   .args = {"-U", "-S", "quorvex-e2e", "-c", dir.Path() + "/screenrc", QUORVEX_BINARY},
                   .env = {{"QUORVEX_DRIVE_C", dir.Path()},
                           {"SYSSCREENRC", "/dev/null"},
                           {"SCREENDIR", dir.Path() + "/screens"}},
                   .cwd = dir.Path()};
}

std::string ScreenWindow(const std::string& binary, const ScratchDir& dir) {
    const std::string file = dir.Path() + "/hardcopy";
    const PipeRun copied = RunWithPipes(Program{.binary = binary,
                                                .args = {"-S", "quorvex-e2e", "-X", "hardcopy", file},
                                                .env = {{"SCREENDIR", dir.Path() + "/screens"}}},
                                        "");
    EXPECT_EQ(copied.status.code, 0) << copied.out << copied.err;
    // The command returns before the copy is written.
    std::string copy;
    for (int tries = 0; tries < 250 && (copy = dir.Read("hardcopy")).empty(); ++tries) ::usleep(20'000);
    return copy;
}

void QuitScreen(const std::string& binary, const ScratchDir& dir) {
    RunWithPipes(Program{.binary = binary,
                         .args = {"-S", "quorvex-e2e", "-X", "quit"},
                         .env = {{"SCREENDIR", dir.Path() + "/screens"}}},
                 "");
}

// tmux with its status line off, so that the window is the whole terminal,
// on a server of the test's own.
Program InTmux(const std::string& binary, const ScratchDir& dir) {
    dir.Write("tmux.conf", "set -g status off\nset -g default-terminal tmux-256color\n");
    return Program{.binary = binary,
                   .args = {"-S", dir.Path() + "/tmux.socket", "-f", dir.Path() + "/tmux.conf", "new-session",
                            QUORVEX_BINARY},
                   .env = {{"QUORVEX_DRIVE_C", dir.Path()}},
                   .cwd = dir.Path()};
}

std::string TmuxWindow(const std::string& binary, const ScratchDir& dir) {
    const PipeRun captured =
        RunWithPipes(Program{.binary = binary, .args = {"-S", dir.Path() + "/tmux.socket", "capture-pane", "-p"}}, "");
    EXPECT_EQ(captured.status.code, 0) << captured.err;
    return captured.out;
}

void QuitTmux(const std::string& binary, const ScratchDir& dir) {
    RunWithPipes(Program{.binary = binary, .args = {"-S", dir.Path() + "/tmux.socket", "kill-server"}}, "");
}

TEST(Multiplexers, NothingButTheProgramsTextReachesTheWindow) {
    const Multiplexer multiplexers[] = {{"screen", InScreen, ScreenWindow, false, QuitScreen},
                                        {"tmux", InTmux, TmuxWindow, true, QuitTmux}};
    for (const Multiplexer& multiplexer : multiplexers) {
        SCOPED_TRACE(multiplexer.name);
        const std::string binary = OnPath(multiplexer.name);
        if (binary.empty()) {
            ADD_FAILURE() << multiplexer.name << " is not installed (tests/run installs it)";
            continue;
        }
        ScratchDir dir;
        dir.Write("QUORVEX.CFG", "C:\\STATUS.DAT\r\n");
        const std::vector<std::string> expected = ProgramText(dir);
        ASSERT_FALSE(expected.empty());

        PtySession term(kRows, kColumns);
        const QuitAtEnd quit(multiplexer, binary, dir);
        term.Start(multiplexer.run(binary, dir));
        ASSERT_TRUE(term.WaitForText(kQuestion, 10000)) << term.ScreenText();
        // Anything sent at start would have been drawn by now.
        term.PumpFor(300);
        EXPECT_EQ(Lines(term.ScreenText()), expected) << "the terminal outside:\n" << term.ScreenText();
        const std::vector<std::string> window = Lines(multiplexer.capture(binary, dir));
        if (multiplexer.capture_utf8)
            EXPECT_EQ(window, expected) << "the multiplexer's window";
        else
            EXPECT_EQ(Ascii(window, false), Ascii(expected, true)) << "the multiplexer's window";

        term.Send("3\r");
        ASSERT_TRUE(term.WaitForExit(10000)) << term.ScreenText();
        EXPECT_EQ(term.Exit().code, 0);
        EXPECT_TRUE(dir.Read("STATUS.DAT").ends_with("@X0BYour SysOp is: \r\nAt work.\r\n"))
            << testing::PrintToString(dir.Read("STATUS.DAT"));
    }
}

}  // namespace
}  // namespace quorvex::test
