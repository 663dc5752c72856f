// The line on standard error, with the real program: outside data in it
// (folder names, the working directory, drive variables, the configuration
// line, the answer) shown so that nothing in it acts on the terminal and it
// reads back in a shell as the bytes it names; a long configuration line
// shown only in part.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/pty_harness.h"
#include "shared/shell_word.h"

namespace {

using quorvex::test::IsReportLine;
using quorvex::test::PipeRun;
using quorvex::test::PtySession;
using quorvex::test::SameModes;
using quorvex::test::Program;
using quorvex::test::ReadShellWord;
using quorvex::test::RunWithInputFile;
using quorvex::test::RunWithPipes;
using quorvex::test::ScratchDir;

// The program in a folder, standard input from a file (or /dev/null); only
// the drives given are mapped (C: stays "/").
PipeRun RunIn(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& environment,
            const std::vector<std::string>& arguments = {}, const std::string& input_file = "/dev/null") {
    Program program{.binary = QUORVEX_BINARY, .args = arguments, .env = environment, .cwd = folder};
    for (char letter = 'A'; letter <= 'Z'; ++letter) program.unset.push_back(std::string("QUORVEX_DRIVE_") + letter);
    return RunWithInputFile(program, input_file);
}

// One line, ended by its line feed, and nothing in it that a terminal acts
// on: printable ASCII, and beyond it only whole UTF-8 sequences of
// printable characters (the glyph of a refused byte, say), no C1 control.
void ExpectOneHarmlessLine(const std::string& err) {
    ASSERT_TRUE(err.ends_with("\n")) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    const std::string_view line = std::string_view(err).substr(0, err.size() - 1);
    for (std::size_t i = 0; i < line.size();) {
        const auto lead = static_cast<std::uint8_t>(line[i]);
        const std::size_t size = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        ASSERT_TRUE(size > 0 && i + size <= line.size()) << "byte " << int(lead) << " in: " << err;
        std::uint32_t point = size == 1 ? lead : lead & (0x7F >> size);
        for (std::size_t k = 1; k < size; ++k) {
            const auto next = static_cast<std::uint8_t>(line[i + k]);
            ASSERT_EQ(next & 0xC0, 0x80) << "byte " << int(next) << " in: " << err;
            point = (point << 6) | (next & 0x3F);
        }
        EXPECT_TRUE(point >= 0x20 && !(point >= 0x7F && point < 0xA0)) << "U+" << point << " in: " << err;
        i += size;
    }
}

// The shell word between two texts of the line, read back as a shell reads it.
std::optional<std::string> WordBetween(const std::string& err, std::string_view before, std::string_view after) {
    const std::size_t start = err.find(before);
    if (start == std::string::npos) return std::nullopt;
    const std::size_t from = start + before.size();
    const std::size_t end = err.find(after, from);
    if (end == std::string::npos) return std::nullopt;
    return ReadShellWord(std::string_view(err).substr(from, end - from));
}

// A terminal title sequence (OSC 2 ... BEL) followed by text it would hide.
const std::string kTitle = "\x1b]2;owned\a\x1b[8m";

TEST(StandardErrorLine, OutsideBytesAreQuotedNotSentToTheTerminal) {
    // The working directory: a folder whose name holds the sequence, on no
    // mapped drive.
    {
        SCOPED_TRACE("the working directory");
        ScratchDir drive_c;
        ScratchDir parent;
        const std::string cwd = parent.Path() + "/board " + kTitle;
        ASSERT_EQ(::mkdir(cwd.c_str(), 0755), 0);
        PipeRun run = RunIn(cwd, {{"QUORVEX_DRIVE_C", drive_c.Path()}});
        EXPECT_EQ(run.status.code, 68);
        ExpectOneHarmlessLine(run.err);
        EXPECT_EQ(WordBetween(run.err, "the working directory ", " is on no mapped drive"), cwd) << run.err;
    }
    // A drive variable naming such a folder, and a missing folder below it.
    {
        SCOPED_TRACE("a drive variable");
        ScratchDir board;
        ScratchDir parent;
        const std::string root = parent.Path() + "/d" + kTitle;
        ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
        board.Write("QUORVEX.CFG", "D:\\PCB\\STATUS.DAT\r\n");
        board.Write("answer", "1\r");
        PipeRun run = RunIn(board.Path(), {{"QUORVEX_DRIVE_C", board.Path()}, {"QUORVEX_DRIVE_D", root}}, {},
                          board.Path() + "/answer");
        EXPECT_EQ(run.status.code, 76);
        ExpectOneHarmlessLine(run.err);
        EXPECT_EQ(WordBetween(run.err, "the folder ", " does not exist"), root + "/PCB") << run.err;
    }
    // The configuration line: a control byte is refused by the name rules,
    // and the name is shown as the shell would take it.
    {
        SCOPED_TRACE("the configuration line");
        ScratchDir board;
        const std::string line = "C:\\PCB\\" + kTitle + ".DAT";
        board.Write("QUORVEX.CFG", line + "\r\n");
        board.Write("answer", "1\r");
        PipeRun run = RunIn(board.Path(), {{"QUORVEX_DRIVE_C", board.Path()}}, {}, board.Path() + "/answer");
        EXPECT_EQ(run.status.code, 64);
        ExpectOneHarmlessLine(run.err);
        EXPECT_EQ(WordBetween(run.err, "quorvex: ", ": not a name"), line) << run.err;
        // The screen's report is the program's own, as ever.
        const std::size_t report = run.out.rfind("\r\nBad file name");
        ASSERT_NE(report, std::string::npos) << run.out;
        EXPECT_TRUE(IsReportLine(std::string_view(run.out).substr(report + 2), "Bad file name")) << run.out;
    }
    // The answer to setup: Ctrl+A is a character key, stored as typed, and
    // the warning shows it quoted.
    {
        SCOPED_TRACE("the answer");
        ScratchDir board;
        const std::string answer = "C:\\PCB\\A\x01" "B.DAT";
        board.Write("answer", answer + "\r");
        PipeRun run = RunIn(board.Path(), {{"QUORVEX_DRIVE_C", board.Path()}}, {"SETUP"}, board.Path() + "/answer");
        EXPECT_EQ(run.status.code, 0);
        EXPECT_EQ(board.Read("QUORVEX.CFG"), answer + "\r\n");
        ExpectOneHarmlessLine(run.err);
        EXPECT_EQ(WordBetween(run.err, "quorvex: warning: ", ": not a name"), answer) << run.err;
    }
}

// A configuration line that is a whole file with no carriage return (a
// link to another file, say) shows its first 64 bytes, then "..." and its
// length: the rest of it never reaches standard error.
TEST(StandardErrorLine, ALongConfigurationLineShowsOnlyItsStart) {
    ScratchDir board;
    std::string line = "C:\\";
    for (int i = 0; line.size() < 300; ++i) line += "SECRET" + std::to_string(i) + "\\";
    board.Write("QUORVEX.CFG", line);
    board.Write("answer", "1\r");
    PipeRun run = RunIn(board.Path(), {{"QUORVEX_DRIVE_C", board.Path()}}, {}, board.Path() + "/answer");
    EXPECT_EQ(run.status.code, 64);
    ExpectOneHarmlessLine(run.err);
    const std::string shown = "quorvex: '" + line.substr(0, 64) + "'... (" + std::to_string(line.size()) + " bytes): ";
    EXPECT_TRUE(run.err.starts_with(shown)) << run.err;
    EXPECT_EQ(run.err.find(line.substr(64, 10)), std::string::npos) << run.err;
}

}  // namespace

// A working folder so deep below the drive's root that "QUORVEX.CFG" there
// passes the 129 characters of a DOS name: quorvex, its setup and
// quorvex-show all say to map the drive closer, since another answer to
// setup cannot mend it.
TEST(StandardErrorLine, ADeepWorkingFolderAdvisesMappingTheDriveCloser) {
    ScratchDir drive_c;
    std::string deep = drive_c.Path();
    for (int i = 0; i < 15; ++i) {
        deep += "/FOLDER" + std::to_string(i % 10);
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
    }
    drive_c.Write("answer", "1\r");
    struct Case {
        const char* what;
        std::string binary;
        std::vector<std::string> arguments;
        int exit_status;
    };
    const Case cases[] = {
        {"quorvex", QUORVEX_BINARY, {}, 64},
        {"quorvex setup", QUORVEX_BINARY, {"setup"}, 64},
        {"quorvex-show", QUORVEX_SHOW_BINARY, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program program{.binary = c.binary, .args = c.arguments, .env = {{"QUORVEX_DRIVE_C", drive_c.Path()}}, .cwd = deep};
        PipeRun run = RunWithInputFile(program, drive_c.Path() + "/answer");
        EXPECT_EQ(run.status.code, c.exit_status) << run.out;
        ExpectOneHarmlessLine(run.err);
        EXPECT_NE(run.err.find("QUORVEX.CFG: not a name this host can open"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("map drive C: closer to the working folder (QUORVEX_DRIVE_C=<a folder nearer>"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find("quorvex setup"), std::string::npos) << run.err;
    }
}

// Standard input that cannot be read (a folder, EISDIR) did not end: the
// read failed, which is a device error, and the line names the cause.
TEST(ProcessFaults, AnUnreadableStandardInputIsADeviceError) {
    ScratchDir board;
    board.Write("QUORVEX.CFG", "\r\n");
    PipeRun run = RunIn(board.Path(), {{"QUORVEX_DRIVE_C", board.Path()}}, {}, board.Path());
    EXPECT_EQ(run.status.code, 57);
    const std::size_t report = run.out.rfind("\r\nDevice I/O error");
    ASSERT_NE(report, std::string::npos) << run.out;
    EXPECT_TRUE(IsReportLine(std::string_view(run.out).substr(report + 2), "Device I/O error")) << run.out;
    ExpectOneHarmlessLine(run.err);
    EXPECT_NE(run.err.find("standard input could not be read (Is a directory)"), std::string::npos) << run.err;
    EXPECT_FALSE(board.Exists("PCB"));
}

// An answer refused for its comma, with nothing after it: the line says
// the answer was refused, not that the carriage return was missing, and
// how to keep the comma; the command it gives does keep it.
TEST(StandardErrorLine, ARefusedScriptedAnswerSaysWhy) {
    ScratchDir board;
    ASSERT_EQ(::mkdir((board.Path() + "/PCB").c_str(), 0755), 0);
    board.Write("QUORVEX.CFG", "\r\n");
    const std::vector<std::pair<std::string, std::string>> drive = {{"QUORVEX_DRIVE_C", board.Path()}};
    Program program{.binary = QUORVEX_BINARY, .env = drive, .cwd = board.Path()};
    PipeRun run = RunWithPipes(program, "Out, back at 5\r");
    EXPECT_EQ(run.status.code, 62);
    EXPECT_NE(run.out.find("\r\nRedo from start\r\n"), std::string::npos) << run.out;
    ExpectOneHarmlessLine(run.err);
    EXPECT_NE(run.err.find("the answer 'Out, back at 5' was refused for its comma"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("double quotes keep a comma"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("before a carriage return"), std::string::npos) << run.err;
    EXPECT_FALSE(board.Exists("PCB/QUORVEX.DAT"));

    // The command the line ends with, run by a shell that finds this quorvex.
    const std::size_t command = run.err.find("printf ");
    ASSERT_NE(command, std::string::npos) << run.err;
    std::string binary_folder = QUORVEX_BINARY;
    binary_folder.resize(binary_folder.rfind('/'));
    Program shell{.binary = "/bin/sh",
                  .args = {"-c", run.err.substr(command, run.err.size() - command - 1)},
                  .env = {{"QUORVEX_DRIVE_C", board.Path()}, {"PATH", binary_folder + ":/usr/bin:/bin"}},
                  .cwd = board.Path()};
    PipeRun again = RunWithPipes(shell, "");
    EXPECT_EQ(again.status.code, 0) << again.err;
    EXPECT_NE(board.Read("PCB/QUORVEX.DAT").find("\r\nOut, back at 5\r\n"), std::string::npos);
}

// Setup stores every answer as typed; where it leads nowhere, the warning
// guides: an answer that looks like a host path gets the DOS name to type,
// or the drive variable to set; a name the ninth-character rule changed,
// while the host holds it as typed, is told so; an answer that names a
// folder gets a file in it to name. The advice comes first, the folder the
// path lacks after it; a canonical name is shown with backslashes.
TEST(StandardErrorLine, SetupWarningsGuide) {
    ScratchDir drive_c;
    ScratchDir elsewhere;
    const std::string c = drive_c.Path();
    for (const char* folder : {"/PCB", "/boardfiles"}) ASSERT_EQ(::mkdir((c + folder).c_str(), 0755), 0);
    drive_c.Write("PCB/statusfile", "old\r\n");
    struct Case {
        const char* what;
        std::string answer;
        std::string holds;
    };
    const Case cases[] = {
        {"a host path on drive C:", c + "/PCB/x.dat",
         "it looks like a host path, but the answer is a DOS name: type 'C:\\PCB\\X.DAT' for " + c + "/PCB/x.dat"},
        {"a host path that DOS cannot spell", c + "/boardfiles/x.dat",
         "drive C: holds " + c + "/boardfiles/x.dat as 'C:\\BOARDFILES\\X.DAT', which is no DOS name"},
        {"a host path on no drive", elsewhere.Path() + "/status.dat",
         "no mapped drive holds " + elsewhere.Path() + "/status.dat: set QUORVEX_DRIVE_D to a folder that holds it "
         "(QUORVEX_DRIVE_D=" + elsewhere.Path() + ") and type 'D:\\STATUS.DAT' instead"},
        {"a path from the home folder", "~/status.dat",
         "no mapped drive holds " + elsewhere.Path() + "/status.dat: set QUORVEX_DRIVE_D"},
        {"a long folder name", "C:\\boardfiles\\status.dat",
         "DOS names hold eight characters before the dot, so boardfiles is looked up as BOARDFIL.ES, while the host "
         "holds the folder " + c + "/boardfiles as typed: rename the folder or give it a short name"},
        {"a long file name", "C:\\PCB\\statusfile",
         "so statusfile is looked up as STATUSFI.LE, while the host holds the file " + c +
         "/PCB/statusfile as typed: rename the file or give it a short name"},
        {"an existing folder", "C:\\PCB",
         "'C:\\PCB': the answer names the folder " + c + "/PCB, not a file; name a file in it ('C:\\PCB\\STATUS', say)"},
        {"an existing folder, with a backslash", "C:\\pcb\\",
         "'C:\\pcb\\' ('C:\\PCB\\'): the answer names the folder " + c +
         "/PCB, not a file; name a file in it ('C:\\PCB\\STATUS', say)"},
        {"a missing folder, with a backslash", "C:\\NOPE\\",
         "'C:\\NOPE\\': the answer names a folder, not a file; name a file in it ('C:\\NOPE\\STATUS', say); the "
         "folder " + c + "/NOPE does not exist"},
        {"the root folder", "C:\\", "the answer names a folder, not a file; name a file in it ('C:\\STATUS', say)"},
        {"a name with slashes", "C:/nope/x.dat", "C:/nope/x.dat ('C:\\NOPE\\X.DAT'): the folder " + c + "/NOPE does not exist"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        drive_c.Write("answer", k.answer + "\r");
        PipeRun run = RunIn(c, {{"QUORVEX_DRIVE_C", c}, {"HOME", elsewhere.Path()}}, {"SETUP"}, c + "/answer");
        EXPECT_EQ(run.status.code, 0);
        EXPECT_EQ(drive_c.Read("QUORVEX.CFG"), k.answer + "\r\n");
        ExpectOneHarmlessLine(run.err);
        EXPECT_TRUE(run.err.starts_with("quorvex: warning: ")) << run.err;
        EXPECT_NE(run.err.find(k.holds), std::string::npos) << "wanted: " << k.holds << "\nerr: " << run.err;
        EXPECT_TRUE(run.err.ends_with("; the path was stored as typed\n")) << run.err;
        // What the walk met comes after the advice, and no folder is to be
        // made where the advice mends the name.
        const std::size_t fact = run.err.find("does not exist");
        if (fact != std::string::npos && k.holds.find("does not exist") == std::string::npos) {
            EXPECT_LT(run.err.find(k.holds), fact) << run.err;
            EXPECT_EQ(run.err.find("create it"), std::string::npos) << run.err;
        }
    }

    // An empty answer stands for the default path: the warning speaks of it.
    ScratchDir bare;
    bare.Write("answer", "\r");
    PipeRun run = RunIn(bare.Path(), {{"QUORVEX_DRIVE_C", bare.Path()}}, {"SETUP"}, bare.Path() + "/answer");
    EXPECT_EQ(run.status.code, 0);
    EXPECT_EQ(bare.Read("QUORVEX.CFG"), "\r\n");
    ExpectOneHarmlessLine(run.err);
    EXPECT_EQ(run.err, "quorvex: warning: 'C:\\PCB\\QUORVEX.DAT': the folder " + bare.Path() +
                           "/PCB does not exist; create it or correct the path; the answer was empty, and an empty "
                           "line was stored: it stands for this default path\n");
}

// The error lines of a run that meets the same names, a host path stored
// by setup (to be stored anew), and a drive variable set to a folder that
// does not exist: the line says that it is set, and to what; or, for C:,
// that it is not set.
TEST(StandardErrorLine, ErrorLinesNameAChangedNameAndAMissingDriveFolder) {
    ScratchDir drive_c;
    ScratchDir parent;
    const std::string c = drive_c.Path();
    const std::string missing = parent.Path() + "/dos/c";
    ASSERT_EQ(::mkdir((c + "/boardfiles").c_str(), 0755), 0);
    drive_c.Write("answer", "1\r");
    struct Case {
        const char* what;
        std::string configuration;
        std::vector<std::pair<std::string, std::string>> drives;
        std::string cwd;
        int exit_status;
        std::string holds;
    };
    const Case cases[] = {
        {"a long folder name", "C:\\boardfiles\\status.dat\r\n", {{"QUORVEX_DRIVE_C", c}}, c, 76,
         "('C:\\BOARDFIL.ES\\STATUS.DAT'): DOS names hold eight characters before the dot, so boardfiles is looked up "
         "as BOARDFIL.ES, while the host holds the folder " + c + "/boardfiles as typed: rename the folder or give it "
         "a short name (the folder " + c + "/BOARDFIL.ES does not exist)\n"},
        {"a host path", c + "/boardfiles/x.dat\r\n", {{"QUORVEX_DRIVE_C", c}, {"QUORVEX_DRIVE_D", c + "/boardfiles"}},
         c, 76,
         "it looks like a host path, but the name in QUORVEX.CFG is a DOS name: run `quorvex setup` and type "
         "'D:\\X.DAT' for " + c + "/boardfiles/x.dat ("},
        {"drive C: unset", "C:\\QVNONE\\STATUS.DAT\r\n", {}, c, 76,
         "quorvex: 'C:\\QVNONE\\STATUS.DAT': drive C: is / because QUORVEX_DRIVE_C is unset, and the folder "
         "/QVNONE does not exist there; set QUORVEX_DRIVE_C to the folder that is drive C:'s root (export "
         "QUORVEX_DRIVE_C=/srv/bbs/c, say)\n"},
        {"drive D: set to a missing folder", "D:\\PCB\\STATUS.DAT\r\n",
         {{"QUORVEX_DRIVE_C", c}, {"QUORVEX_DRIVE_D", missing}}, c, 76,
         "'D:\\PCB\\STATUS.DAT': QUORVEX_DRIVE_D is set to " + missing +
         ", a folder that does not exist; create it, or set QUORVEX_DRIVE_D to the folder that is drive D:'s root"},
        {"drive C: set to a missing folder", "C:\\STATUS.DAT\r\n", {{"QUORVEX_DRIVE_C", missing}}, c, 68,
         "QUORVEX.CFG: the working directory " + c + " is on no mapped drive: QUORVEX_DRIVE_C is set to " + missing +
         ", a folder that does not exist"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        drive_c.Write("QUORVEX.CFG", k.configuration);
        PipeRun run = RunIn(k.cwd, k.drives, {}, c + "/answer");
        EXPECT_EQ(run.status.code, k.exit_status) << run.out;
        ExpectOneHarmlessLine(run.err);
        EXPECT_NE(run.err.find(k.holds), std::string::npos) << "wanted: " << k.holds << "\nerr: " << run.err;
    }
}

// Standard output that refuses the screen's text (a full disk) does not
// undo a run that wrote its file: the status stays 0, and one line says the
// text was lost and which file was written. A reader that closed its pipe
// has stopped on purpose: nothing is said.
TEST(StandardErrorLine, LostScreenTextIsToldAfterTheFileIsWritten) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        bool closed_pipe;
        std::string err;
    };
    const Case cases[] = {
        {"a full disk", {}, false,
         "quorvex: standard output could not be written (No space left on device), so the screen's text was lost; "
         "'C:\\PCB\\QUORVEX.DAT' was written\n"},
        {"setup, a full disk", {"setup"}, false,
         "quorvex: standard output could not be written (No space left on device), so the screen's text was lost; "
         "QUORVEX.CFG was written\n"},
        {"a closed pipe", {}, true, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ScratchDir board;
        ASSERT_EQ(::mkdir((board.Path() + "/PCB").c_str(), 0755), 0);
        board.Write("QUORVEX.CFG", "\r\n");
        board.Write("answer", k.arguments.empty() ? "3\r" : "\r");
        Program program{.binary = QUORVEX_BINARY, .args = k.arguments, .env = {{"QUORVEX_DRIVE_C", board.Path()}},
                        .cwd = board.Path()};
        const bool closed_pipe = k.closed_pipe;
        program.before_exec = [closed_pipe] {
            int fds[2] = {-1, -1};
            if (closed_pipe && ::pipe(fds) == 0) {
                ::close(fds[0]);
                ::dup2(fds[1], 1);
                ::close(fds[1]);
            } else if (!closed_pipe) {
                const int full = ::open("/dev/full", O_WRONLY);
                ::dup2(full, 1);
                ::close(full);
            }
        };
        PipeRun run = RunWithInputFile(program, board.Path() + "/answer");
        EXPECT_EQ(run.status.code, 0);
        EXPECT_EQ(run.err, k.err);
        if (k.arguments.empty()) {
            EXPECT_NE(board.Read("PCB/QUORVEX.DAT").find("\r\nAt work.\r\n"), std::string::npos);
        }
    }
}
