// The real program with redirected standard input and output: the error
// report byte for byte, a file given up at an error end, and a real full
// disk that leaves the old display file whole.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "e2e/pty_harness.h"
#include "shared/folder_listing.h"

namespace {

using quorvex::test::IsReportLine;
using quorvex::test::PipeRun;
using quorvex::test::Program;
using quorvex::test::RunWithInputFile;
using quorvex::test::Listing;
using quorvex::test::ScratchDir;

// The program in a folder with standard input from a file (or /dev/null).
// Only the drives given are mapped (C: stays "/").
Program InFolder(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& environment,
                 const std::vector<std::string>& arguments = {}) {
    Program program{.binary = QUORVEX_BINARY, .args = arguments, .env = environment, .cwd = folder};
    for (char letter = 'A'; letter <= 'Z'; ++letter) program.unset.push_back(std::string("QUORVEX_DRIVE_") + letter);
    return program;
}

PipeRun RunProgram(const std::string& folder, const std::string& input_file,
                   const std::vector<std::pair<std::string, std::string>>& environment,
                   const std::vector<std::string>& arguments = {}) {
    return RunWithInputFile(InFolder(folder, environment, arguments), input_file.empty() ? "/dev/null" : input_file);
}

TEST(FilesEndToEnd, NoConfigurationFileGivesTheReportLineAndExitStatus53) {
    ScratchDir folder;
    PipeRun run = RunProgram(folder.Path(), "", {});
    const std::string head = "Opening Configuration File\r\n\r\n";
    ASSERT_TRUE(run.out.starts_with(head)) << run.out;
    EXPECT_TRUE(IsReportLine(std::string_view(run.out).substr(head.size()), "File not found")) << run.out;
    EXPECT_EQ(run.status.code, 53);
    EXPECT_TRUE(Listing(folder.Path()).empty());
}

// Each failing call of the utility reports the place it has always had:
// the address in the report is part of standard output, so an edit that
// moves a call of the utility (to another line or column) must not change
// it. One call of each step that can fail this way, with their places as
// released.
TEST(FilesEndToEnd, EachFailingCallReportsItsOwnFixedPlace) {
    struct Case {
        const char* what;
        std::optional<std::string> configuration;  // nullopt: no QUORVEX.CFG
        bool file_size_limit_zero;
        int status;
        std::string report;
    };
    const std::vector<Case> cases = {
        {"the configuration's open", std::nullopt, false, 53, "File not found in module QUORVEXB at address 1F3A:02C6"},
        {"the configuration's line", "C:\\" + std::string(40000, 'A') + "\r\n", false, 5,
         "Illegal function call in module QUORVEXB at address 1F3A:1B96"},
        {"the display file's open", "C:\\MISSING\\QUORVEX.DAT\r\n", false, 76,
         "Path not found in module QUORVEXB at address 1F3A:3FD2"},
        {"the display file's close", "C:\\QUORVEX.DAT\r\n", true, 61, "Disk full in module QUORVEXB at address 1F3A:37CA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir drive_c;
        if (c.configuration) drive_c.Write("QUORVEX.CFG", *c.configuration);
        drive_c.Write("answer", "1\r\n");
        Program program = InFolder(drive_c.Path(), {{"QUORVEX_DRIVE_C", drive_c.Path()}});
        if (c.file_size_limit_zero)
            program.before_exec = [] {
                const struct rlimit none {0, 0};
                ::setrlimit(RLIMIT_FSIZE, &none);
            };
        PipeRun run = RunWithInputFile(program, drive_c.Path() + "/answer");
        EXPECT_EQ(run.status.code, c.status) << run.out;
        EXPECT_TRUE(run.out.ends_with("\r\n\r\n" + c.report + "\r\n")) << run.out;
    }
}

// Setup mode opens the configuration file before its question; the end of
// input at the question is an error end, which leaves the old file as it was.
TEST(FilesEndToEnd, AnErrorEndLeavesTheOldConfigurationFile) {
    ScratchDir folder;
    folder.Write("QUORVEX.CFG", "C:\\OLD\\PATH.DAT\r\n");
    PipeRun run = RunProgram(folder.Path(), "", {}, {"SETUP"});
    EXPECT_EQ(run.status.code, 62) << run.out;
    EXPECT_NE(run.out.find("\r\nInput past end of file in module QUORVEXB at address "), std::string::npos) << run.out;
    EXPECT_EQ(folder.Read("QUORVEX.CFG"), "C:\\OLD\\PATH.DAT\r\n");
    EXPECT_EQ(Listing(folder.Path()), std::vector<std::string>{"QUORVEX.CFG"});
}

// After an error end, standard error names the DOS name, the host path it
// was mapped to and what to do, in one line; standard output keeps its
// report. The board's drive C: is the scratch folder, and the program runs
// in its folder BOARD.
TEST(FilesEndToEnd, StandardErrorNamesTheFileAndWhatToDo) {
    struct Case {
        const char* what;
        std::optional<std::string> configuration;  // in C:\BOARD; nullopt for none
        int exit_status;
        std::vector<std::string> err_holds;  // "%C" stands for the host folder of C:
    };
    const Case cases[] = {
        {"no configuration file", std::nullopt, 53,
         {"QUORVEX.CFG ('C:\\BOARD\\QUORVEX.CFG'): there is no file %C/BOARD/QUORVEX.CFG",
          "run `quorvex setup` in 'C:\\BOARD' to make it"}},
        {"a missing folder: the first one missing", "C:\\NOSUCH\\DEEPER\\STATUS.DAT\r\n", 76,
         {"'C:\\NOSUCH\\DEEPER\\STATUS.DAT': the folder %C/NOSUCH does not exist"}},
        {"an unmapped drive", "D:\\PCB\\STATUS.DAT\r\n", 68,
         {"'D:\\PCB\\STATUS.DAT': drive D: is mapped to no host folder; set QUORVEX_DRIVE_D"}},
        {"a refused character", "C:\\PCB\\A+B.DAT\r\n", 64, {"'C:\\PCB\\A+B.DAT': ", "'+' is refused"}},
        {"two dots", "C:\\PCB\\A.B.C\r\n", 64, {"two dots"}},
        {"a line ended by LF alone", "C:\\PCB\\STATUS.DAT\n", 64,
         {"'C:\\PCB\\STATUS.DAT'$'\\n': not a name this host can open: it holds a line feed (0x0A)",
          "ends with CR LF, not with LF alone"}},
        {"a wildcard", "C:\\PCB\\*.DAT\r\n", 64, {"wildcard"}},
        {"too long", "C:\\" + std::string(130, 'A') + "\r\n", 64, {"longer than 129 characters"}},
        {"access refused", "C:\\PCB\\READONLY.DAT\r\n", 75,
         {"'C:\\PCB\\READONLY.DAT': access to %C/PCB/READONLY.DAT is refused"}},
        {"a folder of that name", "C:\\PCB\r\n", 75, {"'C:\\PCB': %C/PCB is a folder, not a file"}},
        // These runs have no controlling terminal, so CON cannot be had.
        {"the terminal, without one", "C:\\PCB\\CON\r\n", 68,
         {"'C:\\PCB\\CON': CON is the terminal, and the program runs without one (/dev/tty cannot be opened)"}},
        {"a device this host lacks", "C:\\PCB\\AUX\r\n", 68, {"'C:\\PCB\\AUX': this host has no such device"}},
        {"a built-in device name", "lpt1:x\r\n", 68,
         {"lpt1:x: not a name this host can open: lpt1: names a built-in device, which this host does not offer"}},
        {"an empty configuration", "", 62,
         {"QUORVEX.CFG ('C:\\BOARD\\QUORVEX.CFG'): %C/BOARD/QUORVEX.CFG holds no line", "run `quorvex setup`"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir drive_c;
        for (const char* folder : {"/BOARD", "/PCB"}) ASSERT_EQ(::mkdir((drive_c.Path() + folder).c_str(), 0755), 0);
        drive_c.Write("PCB/READONLY.DAT", "old\r\n");
        ASSERT_EQ(::chmod((drive_c.Path() + "/PCB/READONLY.DAT").c_str(), 0444), 0);
        if (c.configuration) drive_c.Write("BOARD/QUORVEX.CFG", *c.configuration);
        drive_c.Write("answer", "1\r");
        PipeRun run = RunWithInputFile(InFolder(drive_c.Path() + "/BOARD", {{"QUORVEX_DRIVE_C", drive_c.Path()}}),
                                       drive_c.Path() + "/answer");
        EXPECT_EQ(run.status.code, c.exit_status) << run.out;
        EXPECT_TRUE(run.err.starts_with("quorvex: ")) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(run.err.ends_with("\n")) << run.err;
        for (std::string part : c.err_holds) {
            for (std::size_t at; (at = part.find("%C")) != std::string::npos;) part.replace(at, 2, drive_c.Path());
            EXPECT_NE(run.err.find(part), std::string::npos) << "wanted: " << part << "\nerr: " << run.err;
        }
        EXPECT_EQ(run.out.find("quorvex: "), std::string::npos) << run.out;
    }
}

// Where a link with an absolute target is on the way, the line names the
// host path the failure is at, in the target's folder ("%E", outside the
// drive), not a path below the link.
TEST(FilesEndToEnd, StandardErrorNamesThePathALinksAbsoluteTargetLeadsTo) {
    struct Case {
        const char* what;
        const char* link;    // below C:'s root
        const char* target;  // below %E
        const char* configuration;
        int exit_status;
        const char* err_holds;
    };
    const Case cases[] = {
        {"a folder missing in the linked folder", "LINKED", "real", "C:\\LINKED\\DEEPER\\STATUS.DAT\r\n", 76,
         "'C:\\LINKED\\DEEPER\\STATUS.DAT': the folder %E/real/DEEPER does not exist"},
        {"a link to a folder that is not there", "GONE", "gone", "C:\\GONE\\STATUS.DAT\r\n", 76,
         "'C:\\GONE\\STATUS.DAT': the folder %E/gone does not exist"},
        {"a target through \"..\" to a folder that is not there", "UPWARD", "real/../other",
         "C:\\UPWARD\\STATUS.DAT\r\n", 76, "'C:\\UPWARD\\STATUS.DAT': the folder %E/other does not exist"},
        {"a file in the linked folder where a folder must be", "LINKED", "real", "C:\\LINKED\\FILE\\X.DAT\r\n", 76,
         "'C:\\LINKED\\FILE\\X.DAT': %E/real/FILE is no folder"},
        {"the display file linked to a file it may not write", "PCB/LINK.DAT", "READONLY.DAT",
         "C:\\PCB\\LINK.DAT\r\n", 75, "'C:\\PCB\\LINK.DAT': access to %E/READONLY.DAT is refused"},
        {"the display file linked to a folder", "PCB/FOLDER.DAT", "real", "C:\\PCB\\FOLDER.DAT\r\n", 75,
         "'C:\\PCB\\FOLDER.DAT': %E/real is a folder, not a file"},
        {"the configuration linked to a file that is not there", "BOARD/QUORVEX.CFG", "real/missing.cfg", nullptr,
         53,
         "QUORVEX.CFG ('C:\\BOARD\\QUORVEX.CFG'): there is no file %E/real/missing.cfg; run `quorvex setup` in "
         "'C:\\BOARD' to make it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir drive_c;
        ScratchDir elsewhere;
        const std::string& e = elsewhere.Path();
        for (const char* folder : {"/BOARD", "/PCB"}) ASSERT_EQ(::mkdir((drive_c.Path() + folder).c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((e + "/real").c_str(), 0755), 0);
        elsewhere.Write("real/FILE", "a file\r\n");
        elsewhere.Write("READONLY.DAT", "old\r\n");
        ASSERT_EQ(::chmod((e + "/READONLY.DAT").c_str(), 0444), 0);
        ASSERT_EQ(::symlink((e + "/" + c.target).c_str(), (drive_c.Path() + "/" + c.link).c_str()), 0);
        if (c.configuration != nullptr) drive_c.Write("BOARD/QUORVEX.CFG", c.configuration);
        drive_c.Write("answer", "1\r");
        PipeRun run = RunWithInputFile(InFolder(drive_c.Path() + "/BOARD", {{"QUORVEX_DRIVE_C", drive_c.Path()}}),
                                       drive_c.Path() + "/answer");
        EXPECT_EQ(run.status.code, c.exit_status) << run.err;
        std::string part = c.err_holds;
        part.replace(part.find("%E"), 2, e);
        EXPECT_TRUE(run.err.starts_with("quorvex: " + part)) << "wanted: " << part << "\nerr: " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// Setup stores any answer; where the stored path leads to no file yet (its
// folder missing, its drive unmapped, a name the rules refuse), a warning
// goes to standard error after the end, and the exit status stays 0. An
// empty answer is checked as the default path it stands for.
TEST(FilesEndToEnd, SetupWarnsOfAPathThatLeadsNowhere) {
    struct Case {
        const char* what;
        std::string answer;
        std::string err_holds;  // "" for no warning; "%C" for the host folder of C:
    };
    const Case cases[] = {
        {"an existing folder", "C:\\PCB\\STATUS.DAT", ""},
        {"an existing folder in other case", "c:\\pcb\\status.dat", ""},
        {"the default path, its folder there", "", ""},
        {"a missing folder", "C:\\PCB\\NOSUCH\\STATUS.DAT",
         "'C:\\PCB\\NOSUCH\\STATUS.DAT': the folder %C/PCB/NOSUCH does not exist"},
        {"an unmapped drive", "E:\\STATUS.DAT",
         "'E:\\STATUS.DAT': drive E: is mapped to no host folder; set QUORVEX_DRIVE_E"},
        {"a refused name", "C:\\PCB\\A+B", "'C:\\PCB\\A+B': not a name this host can open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir drive_c;
        ASSERT_EQ(::mkdir((drive_c.Path() + "/PCB").c_str(), 0755), 0);
        drive_c.Write("answer", c.answer + "\r");
        PipeRun run = RunProgram(drive_c.Path(), drive_c.Path() + "/answer", {{"QUORVEX_DRIVE_C", drive_c.Path()}},
                                 {"SETUP"});
        EXPECT_EQ(run.status.code, 0) << run.out;
        EXPECT_EQ(drive_c.Read("QUORVEX.CFG"), c.answer + "\r\n");
        if (c.err_holds.empty()) {
            EXPECT_EQ(run.err, "");
            continue;
        }
        std::string part = c.err_holds;
        if (std::size_t at = part.find("%C"); at != std::string::npos) part.replace(at, 2, drive_c.Path());
        EXPECT_TRUE(run.err.starts_with("quorvex: warning: ")) << run.err;
        EXPECT_NE(run.err.find(part), std::string::npos) << "wanted: " << part << "\nerr: " << run.err;
        EXPECT_TRUE(run.err.ends_with("; the path was stored as typed\n")) << run.err;
    }
}

// An empty answer stands for the default path: with that path's folder
// missing, the warning comes and names the folder (the host folder of
// C:\PCB), though the stored line stays empty.
TEST(FilesEndToEnd, SetupWithAnEmptyAnswerWarnsOfTheDefaultPathsMissingFolder) {
    ScratchDir drive_c;
    drive_c.Write("answer", "\r");
    PipeRun run =
        RunProgram(drive_c.Path(), drive_c.Path() + "/answer", {{"QUORVEX_DRIVE_C", drive_c.Path()}}, {"SETUP"});
    EXPECT_EQ(run.status.code, 0) << run.out;
    EXPECT_EQ(drive_c.Read("QUORVEX.CFG"), "\r\n");
    EXPECT_TRUE(run.err.starts_with("quorvex: ")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(drive_c.Path() + "/PCB"), std::string::npos) << run.err;
    EXPECT_EQ(Listing(drive_c.Path()), (std::vector<std::string>{"QUORVEX.CFG", "answer"})) << "no folder is made";
}

// Setup under a umask that leaves the group's write bit (002, usual where
// each user has a group of their own) makes a configuration that the next
// run reads: a new QUORVEX.CFG is writable by its owner alone, since one that
// others may write is refused. The display file keeps the umask's bits.
TEST(FilesEndToEnd, SetupUnderAGroupWritableUmaskMakesAConfigurationTheNextRunReads) {
    ScratchDir drive_c;
    ASSERT_EQ(::mkdir((drive_c.Path() + "/PCB").c_str(), 0755), 0);
    drive_c.Write("answer", "C:\\PCB\\S.DAT\r");
    drive_c.Write("menu", "3\r");
    const mode_t old_mask = ::umask(002);
    PipeRun setup =
        RunProgram(drive_c.Path(), drive_c.Path() + "/answer", {{"QUORVEX_DRIVE_C", drive_c.Path()}}, {"SETUP"});
    PipeRun run = RunProgram(drive_c.Path(), drive_c.Path() + "/menu", {{"QUORVEX_DRIVE_C", drive_c.Path()}});
    ::umask(old_mask);
    EXPECT_EQ(setup.status.code, 0) << setup.err;
    struct stat st {};
    ASSERT_EQ(::stat((drive_c.Path() + "/QUORVEX.CFG").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(run.status.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(::stat((drive_c.Path() + "/PCB/S.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// With the working directory outside every mapped drive, or removed, the
// current directory of the current drive cannot be had: a bare name ends
// with 68 "Device unavailable", in either mode, and no "QUORVEX.CFG" is read
// or written anywhere else (here in the root of C:, which holds one).
TEST(FilesEndToEnd, AWorkingDirectoryOnNoDriveGivesDeviceUnavailable) {
    ScratchDir drive_c;
    ScratchDir board;
    const std::string root_configuration = "C:\\ROOT.DAT\r\n";
    drive_c.Write("QUORVEX.CFG", root_configuration);
    board.Write("answer", "C:\\NEW.DAT\r");
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        bool removed;  // the working directory removed before the start
    };
    const Case cases[] = {
        {"normal mode outside the drives", {}, false},
        {"setup outside the drives", {"SETUP"}, false},
        {"normal mode in a removed folder", {}, true},
        {"setup in a removed folder", {"SETUP"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir parent;
        const std::string cwd = c.removed ? parent.Path() + "/gone" : board.Path();
        if (c.removed) {
            ASSERT_EQ(::mkdir(cwd.c_str(), 0755), 0);
        }
        Program program = InFolder(cwd, {{"QUORVEX_DRIVE_C", drive_c.Path()}}, c.arguments);
        if (c.removed) program.before_exec = [cwd] { ::rmdir(cwd.c_str()); };
        PipeRun run = RunWithInputFile(program, board.Path() + "/answer");
        EXPECT_EQ(run.status.code, 68) << run.out;
        EXPECT_NE(run.err.find("QUORVEX_DRIVE_C"), std::string::npos) << run.err;
        if (!c.removed) {
            EXPECT_NE(run.err.find("QUORVEX.CFG: the working directory " + board.Path() + " is on no mapped drive"),
                      std::string::npos)
                << run.err;
        }
        std::size_t report = run.out.rfind("\r\nDevice unavailable");
        ASSERT_NE(report, std::string::npos) << run.out;
        EXPECT_TRUE(IsReportLine(std::string_view(run.out).substr(report + 2), "Device unavailable")) << run.out;
        EXPECT_EQ(drive_c.Read("QUORVEX.CFG"), root_configuration);
        EXPECT_EQ(Listing(drive_c.Path()), std::vector<std::string>{"QUORVEX.CFG"});
        EXPECT_EQ(Listing(board.Path()), std::vector<std::string>{"answer"});
    }

    // A sibling of the drive's root whose name starts with the root's
    // (".../board2" beside C: at ".../board") is outside the drive too.
    ScratchDir parent;
    const std::string root = parent.Path() + "/board";
    const std::string sibling = parent.Path() + "/board2";
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(sibling.c_str(), 0755), 0);
    parent.Write("board2/QUORVEX.CFG", root_configuration);
    PipeRun run = RunWithInputFile(InFolder(sibling, {{"QUORVEX_DRIVE_C", root}}), board.Path() + "/answer");
    EXPECT_EQ(run.status.code, 68) << run.out;
    EXPECT_NE(run.err.find("the working directory " + sibling + " is on no mapped drive"), std::string::npos)
        << run.err;
    EXPECT_EQ(Listing(root), std::vector<std::string>{});
}

// A blank at the end of a name names the same file, as DOS pads its names:
// the board's file is replaced, no second file is made beside it, and the
// confirmation shows the path as it was configured.
TEST(FilesEndToEnd, TrailingBlanksNameTheSameFile) {
    ScratchDir drive_c;
    ASSERT_EQ(::mkdir((drive_c.Path() + "/PCB").c_str(), 0755), 0);
    drive_c.Write("PCB/QUORVEX.DAT", "old\r\n");
    drive_c.Write("QUORVEX.CFG", "C:\\PCB \\QUORVEX.DAT \r\n");
    drive_c.Write("answer", "2\r");
    PipeRun run = RunProgram(drive_c.Path(), drive_c.Path() + "/answer", {{"QUORVEX_DRIVE_C", drive_c.Path()}});
    EXPECT_EQ(run.status.code, 0) << run.out;
    EXPECT_TRUE(run.out.ends_with("Quorvex info successfully exported to:    C:\\PCB \\QUORVEX.DAT \r\n")) << run.out;
    EXPECT_NE(drive_c.Read("PCB/QUORVEX.DAT").find("\r\nAround.\r\n"), std::string::npos);
    EXPECT_EQ(Listing(drive_c.Path()), (std::vector<std::string>{"PCB", "QUORVEX.CFG", "answer"}));
    EXPECT_EQ(Listing(drive_c.Path() + "/PCB"), std::vector<std::string>{"QUORVEX.DAT"});
}

// Every byte taken for a line counts toward its limit, NULs too: a
// configuration of nothing but NUL bytes, far more than any line may hold,
// ends at once with 5.
TEST(FilesEndToEnd, AnEndlessRunOfNulsEndsWithIllegalFunctionCall) {
    ScratchDir folder;
    // A gigabyte of NUL bytes and nothing else (a sparse file: no room
    // taken); only a regular file is read under a file name.
    folder.Write("QUORVEX.CFG", "");
    ASSERT_EQ(::truncate((folder.Path() + "/QUORVEX.CFG").c_str(), off_t{1} << 30), 0);
    PipeRun run = RunWithInputFile(InFolder(folder.Path(), {}), "/dev/null", 5000);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status.code, 5) << run.out;
    EXPECT_NE(run.out.find("\r\nIllegal function call in module QUORVEXB at address "), std::string::npos) << run.out;
}

// A small tmpfs as drive D:, filled up, holding an old display file. The
// program's write-out at the close meets the full disk.
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        if (::mount("tmpfs", disk_.Path().c_str(), "tmpfs", 0, "size=16k") != 0) {
            std::string reason = std::strerror(errno);
            GTEST_SKIP() << "mounting a small tmpfs was refused (" << reason
                         << "); run as root with mount rights to test a real full disk";
        }
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) ::umount2(disk_.Path().c_str(), MNT_DETACH);
    }

    ScratchDir work_;
    ScratchDir disk_;
    bool mounted_ = false;
};

TEST_F(FullDisk, DiskFullAtTheCloseKeepsTheOldDisplayFileWhole) {
    const std::string old_file = "@X09OLD DISPLAY FILE\r\nSleeping.\r\n";
    disk_.Write("QUORVEX.DAT", old_file);
    int fill = ::open((disk_.Path() + "/FILL").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fill, 0);
    std::string block(1024, 'f');
    while (::write(fill, block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(errno, ENOSPC);
    ::close(fill);

    work_.Write("QUORVEX.CFG", "D:\\QUORVEX.DAT\r\n");
    work_.Write("answer", "3\r\n");
    PipeRun run = RunProgram(work_.Path(), work_.Path() + "/answer", {{"QUORVEX_DRIVE_D", disk_.Path()}});

    EXPECT_EQ(run.status.code, 61) << run.out;
    std::size_t report = run.out.rfind("\r\nDisk full");
    ASSERT_NE(report, std::string::npos) << run.out;
    EXPECT_TRUE(IsReportLine(std::string_view(run.out).substr(report + 2), "Disk full")) << run.out;
    EXPECT_EQ(run.out.find("successfully exported"), std::string::npos) << run.out;
    EXPECT_EQ(disk_.Read("QUORVEX.DAT"), old_file);
    EXPECT_EQ(Listing(disk_.Path()), (std::vector<std::string>{"FILL", "QUORVEX.DAT"}));
    EXPECT_NE(run.err.find("'D:\\QUORVEX.DAT': the disk that holds " + disk_.Path() + "/QUORVEX.DAT is full"),
              std::string::npos)
        << run.err;
}

}  // namespace
