// Faults from outside while the program runs: signals while an answer is
// typed, a window resized while typing, keys typed before the error prompt, a
// standard output nobody reads, and what a hostile parent can leave behind
// (closed standard streams, ignored signals, a file-size limit, a limited
// address space).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e/pty_harness.h"
#include "shared/address_sanitizer.h"
#include "shared/folder_listing.h"

namespace {

using quorvex::test::Program;
using quorvex::test::PtySession;
using quorvex::test::RunWithPipes;
using quorvex::test::SameModes;
using quorvex::test::Listing;
using quorvex::test::ScratchDir;

const char kSetupPrompt[] = "wish to use? ";
const char kOldConfiguration[] = "C:\\OLD\\STATUS.DAT\r\n";

Program SetupRun(const ScratchDir& dir) {
    return Program{.binary = QUORVEX_BINARY,
                   .args = {"SETUP"},
                   .env = {{"QUORVEX_DRIVE_C", dir.Path()}},
                   .cwd = dir.Path()};
}

void ExpectTerminalBack(const PtySession& term) {
    EXPECT_TRUE(SameModes(term.ModesBefore(), term.ModesNow()));
    EXPECT_TRUE(term.CursorVisible());
}

// Killed at the setup question, with the configuration open for output:
// the old configuration stays, no temporary file is left behind, the
// terminal is put back and the program dies of the signal. The crash signals
// take the same way out, re-raised with their default action (here with no
// core file, which would stand in the folder).
TEST(Faults, SignalWhileAnAnswerIsTyped) {
    for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        SCOPED_TRACE(strsignal(signo));
        ScratchDir dir;
        dir.Write("QUORVEX.CFG", kOldConfiguration);
        PtySession term(25, 80);
        Program program = SetupRun(dir);
        program.before_exec = [] {
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
        };
        term.Start(program);
        ASSERT_TRUE(term.WaitForText(kSetupPrompt));
        term.Send("C:\\NEW");
        ASSERT_TRUE(term.WaitForText("C:\\NEW"));
        term.Kill(signo);
        ASSERT_TRUE(term.WaitForExit());
        EXPECT_FALSE(term.Exit().exited);
        EXPECT_EQ(term.Exit().signal, signo);
        EXPECT_EQ(dir.Read("QUORVEX.CFG"), kOldConfiguration);
        EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"QUORVEX.CFG"});
        ExpectTerminalBack(term);
    }
}

// A signal ignored by whoever started the program (nohup's SIGHUP, SIGINT
// and SIGQUIT of a background job) stays ignored: the run goes on and the
// answer is stored.
TEST(Faults, SignalIgnoredAtStartStaysIgnored) {
    for (int signo : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signo));
        ScratchDir dir;
        dir.Write("QUORVEX.CFG", kOldConfiguration);
        PtySession term(25, 80);
        Program program = SetupRun(dir);
        program.before_exec = [signo] { ::signal(signo, SIG_IGN); };
        term.Start(program);
        ASSERT_TRUE(term.WaitForText(kSetupPrompt));
        term.Send("C:\\NEW");
        ASSERT_TRUE(term.WaitForText("C:\\NEW"));
        term.Kill(signo);
        term.Send("\\X");
        ASSERT_TRUE(term.WaitForText("C:\\NEW\\X")) << "ended by the signal";
        term.Send("\r");
        ASSERT_TRUE(term.WaitForExit());
        EXPECT_TRUE(term.Exit().exited) << "killed by signal " << term.Exit().signal;
        EXPECT_EQ(term.Exit().code, 0);
        EXPECT_EQ(dir.Read("QUORVEX.CFG"), "C:\\NEW\\X\r\n");
        ExpectTerminalBack(term);
    }
}

TEST(Faults, SignalAtTheFirstSetupLeavesNoConfiguration) {
    ScratchDir dir;
    PtySession term(25, 80);
    term.Start(SetupRun(dir));
    ASSERT_TRUE(term.WaitForText(kSetupPrompt));
    term.Kill(SIGTERM);
    ASSERT_TRUE(term.WaitForExit());
    EXPECT_EQ(term.Exit().signal, SIGTERM);
    EXPECT_TRUE(Listing(dir.Path()).empty());
}

// The window grows and shrinks while the answer is typed: the answer being
// typed follows the width, and it is whole.
TEST(Faults, ResizeWhileTyping) {
    ScratchDir dir;
    PtySession term(25, 80);
    term.Start(SetupRun(dir));
    ASSERT_TRUE(term.WaitForText(kSetupPrompt));
    term.Send("C:\\PCB");
    ASSERT_TRUE(term.WaitForText("C:\\PCB"));
    term.Resize(30, 100);
    term.Send("\\GEN\\STATUS");
    ASSERT_TRUE(term.WaitForText("C:\\PCB\\GEN\\STATUS")) << term.ScreenText();
    term.Resize(25, 80);
    ASSERT_TRUE(term.WaitUntil([&] { return term.RowText(5).starts_with("TATUS "); })) << term.ScreenText();
    term.Send("\r");
    ASSERT_TRUE(term.WaitForExit());
    EXPECT_EQ(term.Exit().code, 0);
    EXPECT_EQ(dir.Read("QUORVEX.CFG"), "C:\\PCB\\GEN\\STATUS\r\n");
    EXPECT_EQ(term.RowText(4).substr(68, 12), "C:\\PCB\\GEN\\S");
    EXPECT_EQ(term.RowText(5).substr(0, 6), "TATUS ");
    ExpectTerminalBack(term);
}

// Keys typed before the error report do not dismiss the key prompt; only a
// key pressed after it does.
TEST(Faults, KeysTypedAheadDoNotDismissTheKeyPrompt) {
    ScratchDir dir;
    PtySession term(25, 80);
    term.Send("xyz\r");
    term.Start(Program{.binary = QUORVEX_BINARY, .cwd = dir.Path()});
    ASSERT_TRUE(term.WaitForText("Hit any key to return to system"));
    EXPECT_FALSE(term.WaitForExit(1000)) << "the keys typed ahead were thrown away";
    term.Send("k");
    ASSERT_TRUE(term.WaitForExit());
    EXPECT_EQ(term.Exit().code, 53);
    ExpectTerminalBack(term);
}

// The prompt's pause: a key already on its way as the prompt shows (sent
// the moment it is seen) is thrown away with the rest, while one pressed
// half a second later ends the run at once.
TEST(Faults, TheKeyPromptPausesAQuarterSecondBeforeItTakesAKey) {
    ScratchDir dir;
    PtySession term(25, 80);
    term.Start(Program{.binary = QUORVEX_BINARY, .cwd = dir.Path()});
    ASSERT_TRUE(term.WaitForText("Hit any key to return to system"));
    term.Send("a");
    EXPECT_FALSE(term.WaitForExit(500)) << "a key sent as the prompt showed dismissed it";
    term.Send("k");
    EXPECT_TRUE(term.WaitForExit(1000)) << "a key half a second after the prompt was not taken";
    ASSERT_TRUE(term.PressUntilExit("k"));
    EXPECT_EQ(term.Exit().code, 53);
    ExpectTerminalBack(term);
}

// Standard output is a pipe whose reader has gone: the writes fail and are
// ignored, and the display file is written all the same.
TEST(Faults, ClosedOutputPipeDoesNotStopTheDisplayFile) {
    ScratchDir dir;
    dir.Write("QUORVEX.CFG", "C:\\STATUS.DAT\r\n");
    dir.Write("ANSWER", "3\r\n");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int in = ::open((dir.Path() + "/ANSWER").c_str(), O_RDONLY);
        if (in < 0 || ::chdir(dir.Path().c_str()) != 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(fds[1], 1);
        ::setenv("QUORVEX_DRIVE_C", dir.Path().c_str(), 1);
        ::execl(QUORVEX_BINARY, QUORVEX_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(dir.Read("STATUS.DAT").find("Your SysOp is: \r\nAt work.\r\n"), std::string::npos);
}

// A program that answers through pipes, waiting for the question first:
// the prompt reaches it before anything is read.
TEST(Faults, PromptReachesAPipeBeforeTheAnswerIsRead) {
    ScratchDir dir;
    dir.Write("QUORVEX.CFG", "C:\\STATUS.DAT\r\n");
    int to_program[2];
    int from_program[2];
    ASSERT_EQ(::pipe(to_program), 0);
    ASSERT_EQ(::pipe(from_program), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::chdir(dir.Path().c_str()) != 0) ::_exit(126);
        ::dup2(to_program[0], 0);
        ::dup2(from_program[1], 1);
        ::close(to_program[1]);
        ::close(from_program[0]);
        ::setenv("QUORVEX_DRIVE_C", dir.Path().c_str(), 1);
        ::execl(QUORVEX_BINARY, QUORVEX_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(to_program[0]);
    ::close(from_program[1]);
    std::string out;
    bool asked = false;
    for (int waited = 0; !asked && waited < 100; ++waited) {
        pollfd ready{from_program[0], POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        char block[512];
        const ssize_t n = ::read(from_program[0], block, sizeof block);
        if (n <= 0) break;
        out.append(block, static_cast<std::size_t>(n));
        asked = out.ends_with("What is your status, SysOp? ");
    }
    EXPECT_TRUE(asked) << out;
    ASSERT_EQ(::write(to_program[1], "4\r\n", 3), 3);
    ::close(to_program[1]);
    char rest[512];
    while (::read(from_program[0], rest, sizeof rest) > 0) {
    }
    ::close(from_program[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(dir.Read("STATUS.DAT").find("Available for chat."), std::string::npos);
}

// Started with standard streams closed (`quorvex setup >&-` and the like):
// no file the program opens takes their place, closed input reads as empty
// input and closed output swallows the screen text.
TEST(Faults, ClosedStandardStreams) {
    struct Case {
        const char* name;
        std::vector<int> closed;
        std::vector<std::string> args;
        const char* input;
        const char* configuration;  // before the run; null: none
        int exit_code;
        const char* configuration_after;
    };
    const Case cases[] = {
        {"output closed, first setup", {1}, {"SETUP"}, "C:\\NEW.DAT\r", nullptr, 0, "C:\\NEW.DAT\r\n"},
        {"input closed, setup", {0}, {"SETUP"}, "", kOldConfiguration, 62, kOldConfiguration},
        {"all three closed, setup", {0, 1, 2}, {"SETUP"}, "", kOldConfiguration, 62, kOldConfiguration},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        if (c.configuration != nullptr) dir.Write("QUORVEX.CFG", c.configuration);
        Program program = SetupRun(dir);
        program.args = c.args;
        const std::vector<int> closed = c.closed;
        program.before_exec = [closed] {
            for (int fd : closed) ::close(fd);
        };
        const auto run = RunWithPipes(program, c.input);
        ASSERT_FALSE(run.timed_out);
        ASSERT_TRUE(run.status.exited) << "killed by signal " << run.status.signal;
        EXPECT_EQ(run.status.code, c.exit_code);
        EXPECT_EQ(dir.Read("QUORVEX.CFG"), c.configuration_after);
        EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"QUORVEX.CFG"});
    }
}

// `quorvex <&-` on a terminal: the terminal opened again must not become the
// keyboard; the run ends at once as with empty input, the terminal put back.
TEST(Faults, ClosedInputOnATerminalDoesNotHang) {
    ScratchDir dir;
    dir.Write("QUORVEX.CFG", "C:\\STATUS.DAT\r\n");
    PtySession term(25, 80);
    Program program{.binary = QUORVEX_BINARY, .env = {{"QUORVEX_DRIVE_C", dir.Path()}}, .cwd = dir.Path()};
    program.before_exec = [] { ::close(0); };
    term.Start(program);
    ASSERT_TRUE(term.WaitForExit()) << term.ScreenText();
    EXPECT_EQ(term.Exit().code, 62);
    EXPECT_NE(term.ScreenText().find("Input past end of file"), std::string::npos) << term.ScreenText();
    EXPECT_FALSE(dir.Exists("STATUS.DAT"));
    ExpectTerminalBack(term);
}

// A write past the file-size limit (`ulimit -f`) is a full disk: "Disk
// full" (61) after the key prompt, the old display file whole, the new one
// removed, the terminal put back; the program is not killed by SIGXFSZ.
TEST(Faults, FileSizeLimitEndsAsDiskFull) {
    ScratchDir dir;
    const std::string old_display = "Your SysOp was: \r\nAway.\r\n";
    dir.Write("QUORVEX.CFG", "C:\\STATUS.DAT\r\n");
    dir.Write("STATUS.DAT", old_display);
    PtySession term(25, 80);
    Program program{.binary = QUORVEX_BINARY, .env = {{"QUORVEX_DRIVE_C", dir.Path()}}, .cwd = dir.Path()};
    program.before_exec = [] {
        const rlimit small{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &small);
    };
    term.Start(program);
    ASSERT_TRUE(term.WaitForText("What is your status, SysOp? "));
    term.Send("3\r");
    ASSERT_TRUE(term.WaitForText("Hit any key to return to system")) << term.ScreenText();
    EXPECT_NE(term.ScreenText().find("Disk full"), std::string::npos) << term.ScreenText();
    ASSERT_TRUE(term.PressUntilExit("k"));
    ASSERT_TRUE(term.Exit().exited) << "killed by signal " << term.Exit().signal;
    EXPECT_EQ(term.Exit().code, 61);
    EXPECT_EQ(dir.Read("STATUS.DAT"), old_display);
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"QUORVEX.CFG", "STATUS.DAT"}));
    ExpectTerminalBack(term);
}

// Memory running out before the run has begun, under a limited address
// space (`ulimit -v`): here a command line so long that joining it into
// the command tail takes more than the limit leaves. The run ends with 7
// and main's own line, nothing else said, nothing written, the terminal
// put back. The limit is found for the build under test: the least (to
// 64 KiB) at which the same run reaches its question, less what the command
// line takes on the stack and half again, which the joining then lacks.
TEST(Faults, OutOfMemoryBeforeTheRunEndsWithSeven) {
    if (quorvex::test::kAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
    ScratchDir dir;
    dir.Write("QUORVEX.CFG", "C:\\STATUS.DAT\r\n");
    constexpr rlim_t kArgument = 100000;
    constexpr rlim_t kArguments = 15;
    auto start = [&](PtySession& term, rlim_t limit) {
        Program program{.binary = QUORVEX_BINARY,
                        .args = std::vector<std::string>(kArguments, std::string(kArgument, 'A')),
                        .env = {{"QUORVEX_DRIVE_C", dir.Path()}},
                        .cwd = dir.Path()};
        program.before_exec = [limit] {
            const rlimit space{limit, limit};
            ::setrlimit(RLIMIT_AS, &space);
        };
        term.Start(program);
    };
    auto asks = [&](rlim_t limit) {
        PtySession term(25, 80);
        start(term, limit);
        // Short of memory later on, the run ends at the key prompt.
        auto shown = [&](const char* text) { return term.ScreenText().find(text) != std::string::npos; };
        term.WaitUntil([&] { return shown("What is your status, SysOp? ") || shown("Hit any key"); });
        const bool asked = shown("What is your status, SysOp? ");
        if (asked) term.Send("3\r");
        EXPECT_TRUE(asked ? term.WaitForExit() : term.PressUntilExit("x")) << term.ScreenText();
        return asked;
    };
    rlim_t enough = rlim_t{1} << 30;
    ASSERT_TRUE(asks(enough));
    for (rlim_t too_little = 0; enough - too_little > (rlim_t{64} << 10);) {
        const rlim_t limit = too_little + (enough - too_little) / 2;
        (asks(limit) ? enough : too_little) = limit;
    }
    ::unlink((dir.Path() + "/STATUS.DAT").c_str());
    const rlim_t limit = enough - kArguments * kArgument * 3 / 2;
    SCOPED_TRACE(testing::Message() << "least to run " << (enough >> 10) << " KiB, limit " << (limit >> 10) << " KiB");

    PtySession term(25, 80);
    start(term, limit);
    ASSERT_TRUE(term.WaitForExit(10000));
    ASSERT_TRUE(term.Exit().exited) << "killed by signal " << term.Exit().signal;
    EXPECT_EQ(term.Exit().code, 7) << term.RawOutput();
    const std::string& out = term.RawOutput();
    const std::size_t line = out.find(
        "quorvex: Out of memory (run-time error 7): the host gave the program no more memory; a higher limit "
        "(ulimit -v) lets it run");
    ASSERT_NE(line, std::string::npos) << out;
    EXPECT_EQ(out.find("quorvex:", line + 1), std::string::npos) << out;
    EXPECT_EQ(out.find("terminate called"), std::string::npos) << out;
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"QUORVEX.CFG"});
    ExpectTerminalBack(term);
}

}  // namespace
