// The real programs among the board's other users: what the board's user
// can plant in the folders it shares with the SysOp (links, FIFOs) must not
// choose which file is written, hang a run, or leak a file into a message.
// Run as root, as a SysOp often runs it, and as a SysOp who is not root.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "e2e/pty_harness.h"
#include "shared/folder_listing.h"
#include "shared/other_users.h"

namespace {

using quorvex::test::IsReportLine;
using quorvex::test::kBoardUser;
using quorvex::test::kSysOpGroup;
using quorvex::test::kSysOpUser;
using quorvex::test::Listing;
using quorvex::test::PipeRun;
using quorvex::test::Program;
using quorvex::test::RunWithPipes;
using quorvex::test::ScratchDir;

// A drive C: with a board's folders: SHARED (sticky, everyone may write),
// PRIVATE (root's alone, with a secret), SYSOP (the non-root SysOp's).
class OtherUsers : public ::testing::Test {
protected:
    void SetUp() override {
        if (!quorvex::test::CanBecomeOthers()) GTEST_SKIP() << "needs root, to give links to other users";
        ASSERT_EQ(::chmod(c_.Path().c_str(), 0755), 0);
        MakeFolder("SHARED", 01777, 0);
        MakeFolder("PRIVATE", 0700, 0);
        MakeFolder("SYSOP", 0700, kSysOpUser);
        c_.Write("PRIVATE/SECRET", "root:$6$hash-of-a-password:19000:0:99999:7:::\n");
        ::chmod(Host("PRIVATE/SECRET").c_str(), 0600);
        c_.Write("SYSOP/OWN.DAT", "the SysOp's own file\r\n");
        ::chown(Host("SYSOP/OWN.DAT").c_str(), kSysOpUser, kSysOpGroup);
        ::chmod(Host("SYSOP/OWN.DAT").c_str(), 0600);
    }

    std::string Host(const std::string& below) const { return c_.Path() + "/" + below; }

    void MakeFolder(const std::string& name, mode_t mode, uid_t owner) {
        ASSERT_EQ(::mkdir(Host(name).c_str(), 0700), 0);
        ASSERT_EQ(::chown(Host(name).c_str(), owner, owner), 0);
        ASSERT_EQ(::chmod(Host(name).c_str(), mode), 0);
    }

    // A link planted by the board's user.
    void PlantLink(const std::string& target, const std::string& link) {
        ASSERT_EQ(::symlink(target.c_str(), Host(link).c_str()), 0);
        ASSERT_EQ(::lchown(Host(link).c_str(), kBoardUser, kBoardUser), 0);
    }

    PipeRun Run(const std::string& binary, const std::string& folder, const std::vector<std::string>& args,
                const std::string& input, uid_t as = 0) {
        Program program{.binary = binary, .args = args, .env = {{"QUORVEX_DRIVE_C", c_.Path()}}, .cwd = Host(folder)};
        if (as != 0) {
            program.before_exec = [as] {
                if (::setgroups(0, nullptr) != 0 || ::setresgid(kSysOpGroup, kSysOpGroup, kSysOpGroup) != 0 ||
                    ::setresuid(as, as, as) != 0)
                    ::_exit(125);
            };
        }
        return RunWithPipes(program, input);
    }

    ScratchDir c_;
};

// Planted links refused before anything is opened or created: exit 75, the
// report line, one standard-error line that names the link, its owner and
// why; the file the link points to stays as it was.
TEST_F(OtherUsers, APlantedLinkIsNeverFollowed) {
    struct LinkCase {
        const char* what;
        std::string binary;
        std::vector<std::string> args;
        std::string configuration;  // SHARED/QUORVEX.CFG, "" for a planted link there instead
        std::string link;           // below C:
        std::string target;
        uid_t as;
        int status;
    };
    const LinkCase cases[] = {
        {"root writing the display file through the board's link to a root-only file", QUORVEX_BINARY, {},
         "C:\\SHARED\\QUORVEX.DAT\r\n", "SHARED/QUORVEX.DAT", Host("PRIVATE/SECRET"), 0, 75},
        {"a link to a file not there yet, in root's own folder", QUORVEX_BINARY, {}, "C:\\SHARED\\NEW.DAT\r\n",
         "SHARED/NEW.DAT", Host("PRIVATE/NEW.DAT"), 0, 75},
        {"setup storing its answer through a linked QUORVEX.CFG", QUORVEX_BINARY, {"setup"}, "",
         "SHARED/QUORVEX.CFG", Host("PRIVATE/SECRET"), 0, 75},
        {"reading a linked QUORVEX.CFG, whose line would show the file", QUORVEX_BINARY, {}, "",
         "SHARED/QUORVEX.CFG", Host("PRIVATE/SECRET"), 0, 75},
        {"quorvex-show reading the linked QUORVEX.CFG", QUORVEX_SHOW_BINARY, {}, "", "SHARED/QUORVEX.CFG",
         Host("PRIVATE/SECRET"), 0, 75},
        {"a SysOp who is not root, through the board's link to the SysOp's own file", QUORVEX_BINARY, {},
         "C:\\SHARED\\STATUS.DAT\r\n", "SHARED/STATUS.DAT", Host("SYSOP/OWN.DAT"), kSysOpUser, 75},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : Listing(Host("SHARED"))) ::unlink(Host("SHARED/" + name).c_str());
        if (!c.configuration.empty()) c_.Write("SHARED/QUORVEX.CFG", c.configuration);
        PlantLink(c.target, c.link);
        const std::string secret = c_.Read("PRIVATE/SECRET");
        const std::string own = c_.Read("SYSOP/OWN.DAT");

        PipeRun run = Run(c.binary, "SHARED", c.args, "3\r", c.as);
        EXPECT_EQ(run.status.code, c.status) << run.out << run.err;
        if (c.binary == QUORVEX_BINARY) {
            EXPECT_NE(run.out.find("Path/File access error in module QUORVEXB at address "), std::string::npos)
                << run.out;
        }
        const std::string names = Host(c.link) + " is a symbolic link of nobody (uid 65534) in " + Host("SHARED") +
                                  ", a folder everyone may write; such a link is not followed";
        EXPECT_NE(run.err.find(names), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("hash-of-a-password"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("hash-of-a-password"), std::string::npos) << run.out;
        EXPECT_EQ(c_.Read("PRIVATE/SECRET"), secret);
        EXPECT_EQ(c_.Read("SYSOP/OWN.DAT"), own);
        EXPECT_EQ(Listing(Host("PRIVATE")), std::vector<std::string>{"SECRET"});
    }
}

// Links of one's own keep working: the file they point to is replaced, the
// link stays.
TEST_F(OtherUsers, OnesOwnLinkInASharedFolderIsFollowed) {
    c_.Write("SHARED/QUORVEX.CFG", "C:\\SHARED\\STATUS.DAT\r\n");
    ASSERT_EQ(::symlink(Host("SYSOP/OWN.DAT").c_str(), Host("SHARED/STATUS.DAT").c_str()), 0);
    ASSERT_EQ(::lchown(Host("SHARED/STATUS.DAT").c_str(), kSysOpUser, kSysOpGroup), 0);
    PipeRun run = Run(QUORVEX_BINARY, "SHARED", {}, "3\r", kSysOpUser);
    EXPECT_EQ(run.status.code, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(c_.Read("SYSOP/OWN.DAT").find("At work."), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::lstat(Host("SHARED/STATUS.DAT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A FIFO that the board's user makes at a disk-file name used to stop every
// run in its open, waiting for a writer or reader that never comes. Only a
// regular file is opened under a file name: the run ends at once with 75
// and says what stood there.
TEST(SpecialFiles, AFifoAtAFileNameEndsTheRunAtOnce) {
    struct FifoCase {
        const char* what;
        std::string binary;
        std::vector<std::string> args;
        const char* fifo;  // below C:
        int status;
    };
    const FifoCase cases[] = {
        {"the display file", QUORVEX_BINARY, {}, "PCB/QUORVEX.DAT", 75},
        {"QUORVEX.CFG", QUORVEX_BINARY, {}, "BOARD/QUORVEX.CFG", 75},
        {"QUORVEX.CFG in setup", QUORVEX_BINARY, {"setup"}, "BOARD/QUORVEX.CFG", 75},
        {"the display file shown", QUORVEX_SHOW_BINARY, {}, "PCB/QUORVEX.DAT", 75},
    };
    for (const FifoCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir drive;
        for (const char* folder : {"/BOARD", "/PCB"}) ASSERT_EQ(::mkdir((drive.Path() + folder).c_str(), 0755), 0);
        if (std::string(c.fifo) != "BOARD/QUORVEX.CFG") drive.Write("BOARD/QUORVEX.CFG", "\r\n");
        ASSERT_EQ(::mkfifo((drive.Path() + "/" + c.fifo).c_str(), 0666), 0);
        Program program{.binary = c.binary, .args = c.args, .env = {{"QUORVEX_DRIVE_C", drive.Path()}},
                        .cwd = drive.Path() + "/BOARD"};
        PipeRun run = RunWithPipes(program, "3\r", 5000);
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.status.code, c.status) << run.out << run.err;
        EXPECT_NE(run.err.find(drive.Path() + "/" + c.fifo + " is a FIFO (named pipe), not a disk file"),
                  std::string::npos)
            << run.err;
        struct stat st {};
        ASSERT_EQ(::lstat((drive.Path() + "/" + c.fifo).c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO stays, nothing replaces it";
    }
}

// The configuration names the file written (or shown, or published): it is
// read only when it belongs to the running user or root and no one else may
// write it. Refused, the run ends before the display file is opened or
// created, with exit 75 and a line that names the file, its owner and why.
TEST_F(OtherUsers, AConfigurationOthersCouldChooseIsNotRead) {
    struct ConfigurationCase {
        const char* what;
        std::string binary;
        std::vector<std::string> args;
        std::string folder;  // below C:, where QUORVEX.CFG is and the run starts
        uid_t owner;         // of QUORVEX.CFG
        mode_t mode;
        std::string line;  // the display file QUORVEX.CFG names
        uid_t as;
        int status;
        std::string says;  // on standard error after the file's host path; "" for a run that works
    };
    const ConfigurationCase cases[] = {
        {"root reading the board's user's configuration", QUORVEX_BINARY, {}, "SHARED", kBoardUser, 0644,
         "C:\\PRIVATE\\SECRET", 0, 75,
         " belongs to nobody (uid 65534), another user; it names the file quorvex writes, so it is not used: no "
         "other user may choose that file: run quorvex as nobody, or have the file owned by you and writable by "
         "you alone (chown, then chmod go-w "},
        {"root's configuration that its group may write", QUORVEX_BINARY, {}, "SHARED", 0, 0664,
         "C:\\PRIVATE\\SECRET", 0, 75,
         " belongs to root (uid 0), but its group may write it (the group write bit); it names the file quorvex "
         "writes, so it is not used"},
        {"root's configuration that everyone may write", QUORVEX_BINARY, {}, "SHARED", 0, 0646,
         "C:\\PRIVATE\\SECRET", 0, 75,
         " belongs to root (uid 0), but everyone may write it (the other write bit); it names the file quorvex "
         "writes, so it is not used: no other user may choose that file: make it writable by its owner alone "
         "(chmod go-w "},
        {"a SysOp who is not root reading the board's user's configuration", QUORVEX_BINARY, {}, "SHARED",
         kBoardUser, 0644, "C:\\SYSOP\\OWN.DAT", kSysOpUser, 75,
         " belongs to nobody (uid 65534), another user; it names the file quorvex writes, so it is not used"},
        {"quorvex-show --html of the board's user's configuration", QUORVEX_SHOW_BINARY, {"--html"}, "SHARED",
         kBoardUser, 0644, "C:\\PRIVATE\\SECRET", 0, 75,
         " belongs to nobody (uid 65534), another user; it names the file quorvex writes, so it is not used"},
        {"root's own configuration, writable by root alone", QUORVEX_BINARY, {}, "SHARED", 0, 0644,
         "C:\\SHARED\\STATUS.DAT", 0, 0, ""},
        {"a SysOp who is not root reading the SysOp's own configuration", QUORVEX_BINARY, {}, "SYSOP", kSysOpUser,
         0644, "C:\\SYSOP\\STATUS.DAT", kSysOpUser, 0, ""},
    };
    for (const ConfigurationCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string folder : {"SHARED", "SYSOP"})
            for (const std::string& name : Listing(Host(folder)))
                if (name != "OWN.DAT") ::unlink(Host(folder + "/" + name).c_str());
        const std::string configuration = Host(c.folder + "/QUORVEX.CFG");
        c_.Write(c.folder + "/QUORVEX.CFG", c.line + "\r\n");
        ASSERT_EQ(::chown(configuration.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(configuration.c_str(), c.mode), 0);
        const std::string secret = c_.Read("PRIVATE/SECRET");
        const std::string own = c_.Read("SYSOP/OWN.DAT");

        PipeRun run = Run(c.binary, c.folder, c.args, "3\r", c.as);
        EXPECT_EQ(run.status.code, c.status) << run.out << run.err;
        EXPECT_EQ(run.err.find("hash-of-a-password"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("hash-of-a-password"), std::string::npos) << run.out;
        EXPECT_EQ(c_.Read("PRIVATE/SECRET"), secret);
        EXPECT_EQ(c_.Read("SYSOP/OWN.DAT"), own);
        EXPECT_EQ(Listing(Host("PRIVATE")), std::vector<std::string>{"SECRET"});
        if (c.says.empty()) {
            EXPECT_EQ(run.err, "");
            std::string written = c.line.substr(3);  // below C:\, a folder and a file
            std::replace(written.begin(), written.end(), '\\', '/');
            EXPECT_NE(c_.Read(written), "");
            continue;
        }
        EXPECT_NE(run.err.find("QUORVEX.CFG ('C:\\" + c.folder + "\\QUORVEX.CFG'): " + configuration + c.says),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(Listing(Host(c.folder)), std::vector<std::string>{"QUORVEX.CFG"});
        if (c.binary == QUORVEX_BINARY) {
            EXPECT_NE(run.out.find("Path/File access error in module QUORVEXB at address "), std::string::npos)
                << run.out;
        }
    }
}

}  // namespace
