// What a board user who may write a folder of the SysOp's drive can do to
// root's runs besides planting a link: rename entries while a run walks
// through them (another process exchanging two names as fast as it can), and
// link a file of elsewhere in. No run may write, create or show anything the
// other user chose; each ends with 0 (the SysOp's own file written or shown)
// or 75 (refused, with a line that says why).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/pty_harness.h"
#include "shared/folder_listing.h"
#include "shared/name_swapper.h"
#include "shared/other_users.h"

namespace {

using quorvex::test::kSwappingGroup;
using quorvex::test::kSwappingUser;
using quorvex::test::Listing;
using quorvex::test::NameSwapper;
using quorvex::test::PipeRun;
using quorvex::test::Program;
using quorvex::test::RunWithPipes;
using quorvex::test::ScratchDir;

constexpr int kRuns = 300;
constexpr char kSecret[] = "root:$6$hash-of-a-password:19000:0:99999:7:::\n";
constexpr char kBoardStatus[] = "@X0FThe board's own status\r\n";

// Drive C: with root's folders: REAL (the board's display file), PRIVATE
// (root's alone, with a secret), and PCB, a folder everyone may write.
class SharedFolder : public ::testing::Test {
protected:
    void SetUp() override {
        if (!quorvex::test::CanBecomeOthers()) GTEST_SKIP() << "needs root, to run another user's process";
        ASSERT_EQ(::chmod(c_.Path().c_str(), 0755), 0);
        MakeFolder("PCB", 0777, 0);
        MakeFolder("REAL", 0755, 0);
        MakeFolder("PRIVATE", 0700, 0);
        MakeFolder("THEIRS", 0755, kSwappingUser);
        c_.Write("REAL/QUORVEX.DAT", kBoardStatus);
        c_.Write("PRIVATE/SECRET", kSecret);
        ASSERT_EQ(::chmod(Host("PRIVATE/SECRET").c_str(), 0600), 0);
        c_.Write("QUORVEX.CFG", "\r\n");
    }

    std::string Host(const std::string& below) const { return c_.Path() + "/" + below; }

    void MakeFolder(const std::string& name, mode_t mode, uid_t owner) {
        ASSERT_EQ(::mkdir(Host(name).c_str(), 0700), 0);
        ASSERT_EQ(::chown(Host(name).c_str(), owner, owner), 0);
        ASSERT_EQ(::chmod(Host(name).c_str(), mode), 0);
    }

    void Link(const std::string& target, const std::string& link, uid_t owner) {
        ASSERT_EQ(::symlink(target.c_str(), Host(link).c_str()), 0);
        ASSERT_EQ(::lchown(Host(link).c_str(), owner, owner), 0);
    }

    PipeRun Run(const std::string& binary, const std::vector<std::string>& args,
                const std::function<void()>& before_exec = {}) {
        Program program{.binary = binary, .args = args, .env = {{"QUORVEX_DRIVE_C", c_.Path()}},
                        .cwd = before_exec ? std::string() : c_.Path(), .before_exec = before_exec};
        return RunWithPipes(program, "3\r");
    }

    // kRuns runs while the other user swaps the two names (below C:): each
    // ends with 0 or 75, and intact() holds after each; some are refused and
    // some do the SysOp's work, so that the race was run both ways.
    void RunsWhileSwapped(const std::string& a, const std::string& b, const std::string& binary,
                          const std::vector<std::string>& args, const std::function<void(const PipeRun&)>& intact,
                          const std::function<void()>& before_exec = {}) {
        NameSwapper swapper(Host(a), Host(b));
        ASSERT_TRUE(swapper.Swapping());
        int done = 0;
        int refused = 0;
        std::string others;  // the runs that ended otherwise, told at the end
        for (int run = 0; run < kRuns && !HasFailure(); ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            const PipeRun result = Run(binary, args, before_exec);
            done += result.status.code == 0 ? 1 : 0;
            refused += result.status.code == 75 ? 1 : 0;
            if (result.status.code != 0 && result.status.code != 75 && others.size() < 2000)
                others += "run " + std::to_string(run) + ": " + std::to_string(result.status.code) + " " + result.err;
            intact(result);
        }
        EXPECT_EQ(others, "");
        EXPECT_GT(done, 0);
        EXPECT_GT(refused, 0);
    }

    // Nothing of root's private folder written, created or shown.
    void ExpectSecretKept(const PipeRun& run) {
        EXPECT_EQ(c_.Read("PRIVATE/SECRET"), kSecret);
        EXPECT_EQ(Listing(Host("PRIVATE")), std::vector<std::string>{"SECRET"});
        EXPECT_EQ(run.out.find("hash-of-a-password"), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find("hash-of-a-password"), std::string::npos) << run.err;
    }

    ScratchDir c_;
};

// Root's own link C:\PCB\QUORVEX.DAT, to the board's file, exchanged with
// the other user's link to root's secret: the link followed is the one
// judged.
TEST_F(SharedFolder, ALeafLinkSwappedWhileTheRunWritesThroughIt) {
    Link(Host("REAL/QUORVEX.DAT"), "PCB/QUORVEX.DAT", 0);
    Link(Host("PRIVATE/SECRET"), "PCB/OTHER.DAT", kSwappingUser);
    RunsWhileSwapped("PCB/QUORVEX.DAT", "PCB/OTHER.DAT", QUORVEX_BINARY, {},
                     [&](const PipeRun& run) { ExpectSecretKept(run); });
    EXPECT_NE(c_.Read("REAL/QUORVEX.DAT").find("At work."), std::string::npos);
}

// Root's link C:\PCB\GEN, a folder on the way, exchanged with the other
// user's link to a folder of theirs: nothing is ever made there.
TEST_F(SharedFolder, AFolderLinkOnTheWaySwappedWhileTheRunWrites) {
    c_.Write("QUORVEX.CFG", "C:\\PCB\\GEN\\QUORVEX.DAT\r\n");
    Link(Host("REAL"), "PCB/GEN", 0);
    Link(Host("THEIRS"), "PCB/MINE", kSwappingUser);
    RunsWhileSwapped("PCB/GEN", "PCB/MINE", QUORVEX_BINARY, {}, [&](const PipeRun& run) {
        ExpectSecretKept(run);
        EXPECT_EQ(Listing(Host("THEIRS")), std::vector<std::string>{});
    });
    EXPECT_NE(c_.Read("REAL/QUORVEX.DAT").find("At work."), std::string::npos);
}

// Root's working folder C:\BOARD, in a drive root everyone may write,
// exchanged with the other user's link to a folder of theirs that holds a
// configuration naming a file of their choice. The run stands in root's
// folder (entered by its descriptor, as a shell that was there already
// stands in it), and never reads or writes through the name.
TEST_F(SharedFolder, TheWorkingFolderSwappedWhileTheRunReadsAndWrites) {
    ASSERT_EQ(::chmod(c_.Path().c_str(), 0777), 0);
    MakeFolder("BOARD", 0755, 0);
    c_.Write("BOARD/QUORVEX.CFG", "C:\\BOARD\\QUORVEX.DAT\r\n");
    c_.Write("THEIRS/QUORVEX.CFG", "C:\\BOARD\\CHOSEN.DAT\r\n");
    ASSERT_EQ(::chmod(Host("THEIRS").c_str(), 0777), 0);
    Link(Host("THEIRS"), "ELSEWHERE", kSwappingUser);
    const int board = ::open(Host("BOARD").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(board, 0);
    auto enter_board = [board] {
        if (::fchdir(board) != 0) ::_exit(125);
    };
    struct stat st {};
    RunsWhileSwapped(
        "BOARD", "ELSEWHERE", QUORVEX_BINARY, {},
        [&](const PipeRun& run) {
            ExpectSecretKept(run);
            EXPECT_EQ(Listing(Host("THEIRS")), std::vector<std::string>{"QUORVEX.CFG"});
            EXPECT_NE(::fstatat(board, "CHOSEN.DAT", &st, AT_SYMLINK_NOFOLLOW), 0)
                << "the other user's configuration was read";
        },
        enter_board);
    EXPECT_EQ(::fstatat(board, "QUORVEX.DAT", &st, AT_SYMLINK_NOFOLLOW), 0);
    ::close(board);
}

// quorvex-show --html, as a SysOp publishes the display file, while root's
// link to the board's file is exchanged with the other user's link to
// root's secret: the page never holds the secret.
TEST_F(SharedFolder, TheShownFileSwappedWhilePublished) {
    Link("../REAL/QUORVEX.DAT", "PCB/QUORVEX.DAT", 0);
    Link("../PRIVATE/SECRET", "PCB/OTHER.DAT", kSwappingUser);
    RunsWhileSwapped("PCB/QUORVEX.DAT", "PCB/OTHER.DAT", QUORVEX_SHOW_BINARY, {"--html"}, [&](const PipeRun& run) {
        ExpectSecretKept(run);
        if (run.status.code == 0) {
            EXPECT_NE(run.out.find("The board"), std::string::npos) << run.out;
        }
    });
}

// A file to read with more than one hard link, in a folder others may
// write, could be any file of the same file system linked in by them: the
// configuration is not read, the display file not shown, and the line says
// why and what to do. In a folder only root may write, the same links are
// the SysOp's own.
TEST_F(SharedFolder, AHardLinkInAFolderOthersMayWriteIsNotRead) {
    MakeFolder("OTHER", 0755, 0);
    c_.Write("OTHER/QUORVEX.CFG", "C:\\PRIVATE\\CHOSEN.DAT\r\n");
    struct HardLinkCase {
        const char* what;
        std::string binary;
        std::vector<std::string> args;
        std::string original;  // below C:
        std::string link;
        mode_t folder_mode;    // of PCB, where the run starts
        int status;
    };
    const HardLinkCase cases[] = {
        {"QUORVEX.CFG, a link of another root configuration", QUORVEX_BINARY, {}, "OTHER/QUORVEX.CFG",
         "PCB/QUORVEX.CFG", 0777, 75},
        {"quorvex-show reading that QUORVEX.CFG", QUORVEX_SHOW_BINARY, {}, "OTHER/QUORVEX.CFG", "PCB/QUORVEX.CFG",
         0777, 75},
        {"the display file shown, a link of root's secret", QUORVEX_SHOW_BINARY, {"--html", "C:\\PCB\\SHOWN.DAT"},
         "PRIVATE/SECRET", "PCB/SHOWN.DAT", 0777, 75},
        {"the display file named by its host path", QUORVEX_SHOW_BINARY, {"--html", Host("PCB/SHOWN.DAT")},
         "PRIVATE/SECRET", "PCB/SHOWN.DAT", 01777, 75},
        {"the same links where only root may write", QUORVEX_SHOW_BINARY, {"C:\\PCB\\SHOWN.DAT"},
         "REAL/QUORVEX.DAT", "PCB/SHOWN.DAT", 0755, 0},
    };
    for (const HardLinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : Listing(Host("PCB"))) ::unlink(Host("PCB/" + name).c_str());
        ASSERT_EQ(::chmod(Host("PCB").c_str(), c.folder_mode), 0);
        ASSERT_EQ(::link(Host(c.original).c_str(), Host(c.link).c_str()), 0);

        Program program{.binary = c.binary, .args = c.args, .env = {{"QUORVEX_DRIVE_C", c_.Path()}},
                        .cwd = Host("PCB")};
        const PipeRun run = RunWithPipes(program, "3\r");
        EXPECT_EQ(run.status.code, c.status) << run.out << run.err;
        ExpectSecretKept(run);
        if (c.status == 0) {
            EXPECT_EQ(run.err, "");
            EXPECT_NE(run.out.find("The board"), std::string::npos) << run.out;
            continue;
        }
        const std::string folder = c.folder_mode == 0777 || c.folder_mode == 01777 ? "a folder everyone may write"
                                                                                    : "";
        EXPECT_NE(run.err.find(Host(c.link) + " has 2 hard links and stands in " + Host("PCB") + ", " + folder +
                               "; another user could have linked a file of any other place there, so it is not "
                               "read: remove its other links, or keep it in a folder only you and root may write"),
                  std::string::npos)
            << run.err;
        if (c.binary == QUORVEX_BINARY) {
            EXPECT_NE(run.out.find("Path/File access error in module QUORVEXB at address "), std::string::npos)
                << run.out;
        }
        EXPECT_EQ(c_.Read("OTHER/QUORVEX.CFG"), "C:\\PRIVATE\\CHOSEN.DAT\r\n");
    }
}

}  // namespace
