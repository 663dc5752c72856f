// The host file system in a temporary folder mapped as drive D:.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/host_failure_numbers.h"
#include "platform/files/posix_host_files.h"
#include "platform/process/signal_cleanup.h"
#include "shared/folder_listing.h"
#include "shared/host_file_fixtures.h"
#include "shared/unwritable_folder.h"

namespace quorvex {
namespace {

using test::Listing;
using test::NoUnnamedFiles;
using test::Number;
using test::ReadFile;
using test::WriteFile;
using test::UnwritableFolder;

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}


class PosixHostFilesTest : public ::testing::Test {
protected:
    PosixHostFilesTest() {
        char name[] = "/tmp/quorvex-host-XXXXXX";
        root_ = ::mkdtemp(name);
        ::mkdir((root_ + "/bbs").c_str(), 0755);
        ::mkdir((root_ + "/bbs/Gen").c_str(), 0755);
    }
    ~PosixHostFilesTest() override { (void)!std::system(("rm -rf '" + root_ + "'").c_str()); }

    // C: at "/", D: at the temporary folder, standing in D:\BBS.
    std::unique_ptr<HostFiles> Host(const std::string& cwd_below_root = "/bbs") {
        DriveRoots roots;
        roots['C' - 'A'] = "/";
        roots['D' - 'A'] = root_;
        return MakePosixHostFiles(roots, root_ + cwd_below_root);
    }
    // The same host with its calls made through calls.
    std::unique_ptr<HostFiles> Host(HostCalls& calls) {
        DriveRoots roots;
        roots['C' - 'A'] = "/";
        roots['D' - 'A'] = root_;
        return MakePosixHostFiles(roots, root_ + "/bbs", calls);
    }

    // Writes bytes to a canonical name and closes it; the Close() result.
    int WriteAndClose(HostFiles& host, const std::string& name, const std::string& bytes) {
        HostOpen opened = host.OpenOutput(name);
        if (opened.error) return Number(opened.error);
        HostTransfer written = host.Write(opened.handle, bytes.data(), bytes.size());
        EXPECT_EQ(Number(written.error), 0);
        EXPECT_EQ(written.count, bytes.size());
        return Number(host.Close(opened.handle));
    }

    std::string ReadThrough(HostFiles& host, const std::string& name) {
        HostOpen opened = host.OpenInput(name);
        EXPECT_EQ(Number(opened.error), 0) << name;
        if (opened.error) return {};
        char buffer[512];
        HostTransfer read = host.Read(opened.handle, buffer, sizeof buffer);
        EXPECT_EQ(Number(host.Close(opened.handle)), 0);
        return std::string(buffer, read.count);
    }

    std::string root_;
};

TEST_F(PosixHostFilesTest, TheCurrentDriveHoldsTheWorkingDirectory) {
    struct DriveCase {
        const char* what;
        std::string c_root;  // "" leaves C: unmapped
        std::string d_root;
        std::string cwd;     // "" for a working directory that is gone
        char drive;
        std::optional<std::string> c_directory;  // nullopt: C: has none to offer
        std::string d_directory;
    };
    const DriveCase cases[] = {
        {"the longest root wins", "/", root_, root_ + "/bbs/Gen", 'D', "", "BBS\\GEN"},
        {"at the root of D:", "/", root_ + "/", root_, 'D', "", ""},
        {"only C: holds it", "/", root_ + "/bbs", root_, 'C', root_.substr(1), ""},
        {"a root through a link", "/", root_ + "/link", root_ + "/bbs/Gen", 'D', "", "GEN"},
        {"a root with a trailing slash", "/", root_ + "/bbs//", root_ + "/bbs/Gen", 'D', "", "GEN"},
        {"no root holds it", root_ + "/bbs", root_ + "/bbs/Gen", "/", 'C', std::nullopt, ""},
        {"the working directory is gone", "/", root_, "", 'C', std::nullopt, ""},
    };
    ::symlink("bbs", (root_ + "/link").c_str());
    for (const DriveCase& c : cases) {
        SCOPED_TRACE(c.what);
        DriveRoots roots;
        if (!c.c_root.empty()) roots['C' - 'A'] = c.c_root;
        roots['D' - 'A'] = c.d_root;
        auto host = MakePosixHostFiles(roots, c.cwd);
        EXPECT_EQ(host->CurrentDrive(), c.drive);
        HostDirectory on_c = host->CurrentDirectory('C');
        if (c.c_directory) {
            std::string c_upper = *c.c_directory;
            for (char& ch : c_upper) ch = ch == '/' ? '\\' : static_cast<char>(std::toupper(ch));
            EXPECT_FALSE(on_c.error);
            EXPECT_EQ(on_c.directory, c_upper);
        } else {
            // The variable to set is named, and the folder that was meant.
            EXPECT_EQ(on_c.error.failure, HostFailure::NoCurrentDirectory);
            EXPECT_EQ(Number(on_c.error), 68);
            EXPECT_EQ(on_c.error.drive, 'C');
            EXPECT_EQ(on_c.error.path, c.cwd);
        }
        EXPECT_EQ(host->CurrentDirectory('D').directory, c.d_directory);
        EXPECT_EQ(host->CurrentDirectory('Q').error.failure, HostFailure::NoSuchDrive);
        EXPECT_EQ(host->CurrentDirectory('Q').error.drive, 'Q');
    }
}

TEST_F(PosixHostFilesTest, DrivesFromTheEnvironment) {
    ::setenv("QUORVEX_DRIVE_D", root_.c_str(), 1);
    ::setenv("QUORVEX_DRIVE_E", "", 1);
    ::unsetenv("QUORVEX_DRIVE_C");
    DriveRoots roots = DriveRootsFromEnvironment("QUORVEX_DRIVE_");
    ::unsetenv("QUORVEX_DRIVE_D");
    ::unsetenv("QUORVEX_DRIVE_E");
    EXPECT_EQ(roots['C' - 'A'], "/");
    EXPECT_EQ(roots['D' - 'A'], root_);
    EXPECT_EQ(roots['E' - 'A'], std::nullopt);
    EXPECT_EQ(roots['A' - 'A'], std::nullopt);
}

TEST_F(PosixHostFilesTest, NamesAreFoundExactlyThenWithoutRegardToCase) {
    WriteFile(root_ + "/bbs/Gen/Quorvex.cfg", "mixed");
    WriteFile(root_ + "/bbs/X.TXT", "exact");
    WriteFile(root_ + "/bbs/x.txt", "small");
    auto host = Host();
    EXPECT_EQ(ReadThrough(*host, "D:\\BBS\\GEN\\QUORVEX.CFG"), "mixed");
    EXPECT_EQ(ReadThrough(*host, "D:/BBS/GEN/QUORVEX.CFG"), "mixed");
    EXPECT_EQ(ReadThrough(*host, "D:\\BBS\\X.TXT"), "exact");
    EXPECT_EQ(ReadThrough(*host, "D:\\BBS.\\GEN\\QUORVEX.CFG."), "mixed");

    // Replacing keeps the host spelling; a new file gets the canonical one.
    EXPECT_EQ(WriteAndClose(*host, "D:\\BBS\\GEN\\QUORVEX.CFG", "new"), 0);
    EXPECT_EQ(WriteAndClose(*host, "D:\\BBS\\GEN\\NEW.DAT", "created"), 0);
    EXPECT_EQ(Listing(root_ + "/bbs/Gen"), (std::vector<std::string>{"NEW.DAT", "Quorvex.cfg"}));
    EXPECT_EQ(ReadFile(root_ + "/bbs/Gen/Quorvex.cfg"), "new");
    EXPECT_EQ(ReadFile(root_ + "/bbs/Gen/NEW.DAT"), "created");
}

// Every open gives the host path of what it opened, in the host's spelling
// where the file exists, else the canonical one: a file read, a file
// replaced, a new file, while another file is open too.
TEST_F(PosixHostFilesTest, AnOpenGivesTheHostPathItFound) {
    WriteFile(root_ + "/bbs/Gen/Quorvex.cfg", "mixed");
    WriteFile(root_ + "/bbs/Old.Dat", "old");
    auto host = Host();
    const struct {
        const char* name;
        bool output;
        std::string path;
    } cases[] = {
        {"D:\\BBS\\GEN\\QUORVEX.CFG", false, root_ + "/bbs/Gen/Quorvex.cfg"},
        {"D:\\BBS\\OLD.DAT", true, root_ + "/bbs/Old.Dat"},
        {"D:\\BBS\\GEN\\NEW.DAT", true, root_ + "/bbs/Gen/NEW.DAT"},
    };
    HostOpen first = host->OpenInput("D:\\BBS\\OLD.DAT");
    ASSERT_EQ(Number(first.error), 0);
    EXPECT_EQ(first.path, root_ + "/bbs/Old.Dat");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostOpen opened = c.output ? host->OpenOutput(c.name) : host->OpenInput(c.name);
        ASSERT_EQ(Number(opened.error), 0);
        EXPECT_EQ(opened.path, c.path);
        EXPECT_EQ(Number(host->Close(opened.handle)), 0);
    }
    EXPECT_EQ(Number(host->Close(first.handle)), 0);
}

// DOS pads a name and its extension with blanks, so blanks at the end of
// either name the same file, in a folder of the path as in the file itself.
TEST_F(PosixHostFilesTest, BlanksAtTheEndOfANameOrExtensionAreNoPartOfIt) {
    WriteFile(root_ + "/bbs/Gen/STATUS.DAT", "old");
    auto host = Host();
    for (const char* name : {"D:\\BBS\\GEN\\STATUS.DAT ", "D:\\BBS \\GEN  \\STATUS   .DAT", "D:\\BBS\\GEN\\STATUS .DAT  "})
        EXPECT_EQ(ReadThrough(*host, name), "old") << name;
    EXPECT_EQ(WriteAndClose(*host, "D:\\BBS\\GEN\\STATUS.DAT  ", "replaced"), 0);
    EXPECT_EQ(WriteAndClose(*host, "D:\\BBS\\GEN\\NEW .DAT ", "created"), 0);
    EXPECT_EQ(Listing(root_ + "/bbs/Gen"), (std::vector<std::string>{"NEW.DAT", "STATUS.DAT"}));
    EXPECT_EQ(ReadFile(root_ + "/bbs/Gen/STATUS.DAT"), "replaced");
}

TEST_F(PosixHostFilesTest, TheOldFileStaysUntilTheCloseAndKeepsItsPermissionBits) {
    WriteFile(root_ + "/bbs/STATUS.DAT", "old content", 0640);
    auto host = Host();
    HostOpen opened = host->OpenOutput("D:\\BBS\\STATUS.DAT");
    ASSERT_EQ(Number(opened.error), 0);
    EXPECT_FALSE(opened.char_device);
    ASSERT_EQ(host->Write(opened.handle, "new", 3).count, 3u);
    EXPECT_EQ(ReadFile(root_ + "/bbs/STATUS.DAT"), "old content");
    EXPECT_EQ(ModeOf(root_ + "/bbs/STATUS.DAT"), 0640u);
    EXPECT_EQ(Number(host->Close(opened.handle)), 0);
    EXPECT_EQ(ReadFile(root_ + "/bbs/STATUS.DAT"), "new");
    EXPECT_EQ(ModeOf(root_ + "/bbs/STATUS.DAT"), 0640u);
    EXPECT_EQ(Listing(root_ + "/bbs"), (std::vector<std::string>{"Gen", "STATUS.DAT"}));
}

TEST_F(PosixHostFilesTest, ANewFileGetsTheUmaskBits) {
    auto host = Host();
    mode_t old_mask = ::umask(027);
    EXPECT_EQ(WriteAndClose(*host, "D:\\BBS\\NEW.DAT", "x"), 0);
    ::umask(old_mask);
    EXPECT_EQ(ModeOf(root_ + "/bbs/NEW.DAT"), 0640u);
}

TEST_F(PosixHostFilesTest, AbandonRemovesTheNewFileAndKeepsTheOld) {
    WriteFile(root_ + "/bbs/STATUS.DAT", "old content");
    NoUnnamedFiles named;
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed new files" : "named new files");
        auto host = unnamed ? Host() : Host(named);
        HostOpen replaced = host->OpenOutput("D:\\BBS\\STATUS.DAT");
        HostOpen created = host->OpenOutput("D:\\BBS\\NEW.DAT");
        ASSERT_EQ(Number(replaced.error), 0);
        ASSERT_EQ(Number(created.error), 0);
        host->Write(replaced.handle, "new", 3);
        host->Write(created.handle, "new", 3);
        // Two new files beside the old, seen only where they have names.
        EXPECT_EQ(Listing(root_ + "/bbs").size(), unnamed ? 2u : 4u);
        host->Abandon(replaced.handle);
        host->Abandon(created.handle);
        EXPECT_EQ(Listing(root_ + "/bbs"), (std::vector<std::string>{"Gen", "STATUS.DAT"}));
        EXPECT_EQ(ReadFile(root_ + "/bbs/STATUS.DAT"), "old content");
    }
}

// A commit that fails at the rename (here a folder has taken the name in
// the meantime) reports the failure and removes the new file.
TEST_F(PosixHostFilesTest, AFailedCommitLeavesNoNewFile) {
    WriteFile(root_ + "/bbs/STATUS.DAT", "old content");
    for (const char* leaf : {"STATUS.DAT", "NEW.DAT"}) {
        SCOPED_TRACE(leaf);
        auto host = Host();
        HostOpen opened = host->OpenOutput(std::string("D:\\BBS\\") + leaf);
        ASSERT_EQ(Number(opened.error), 0);
        ASSERT_EQ(host->Write(opened.handle, "new", 3).count, 3u);
        const std::string path = root_ + "/bbs/" + leaf;
        (void)!std::system(("rm -f '" + path + "' && mkdir '" + path + "' && touch '" + path + "/IN'").c_str());
        EXPECT_EQ(Number(host->Close(opened.handle)), 75);
        EXPECT_EQ(Listing(path), std::vector<std::string>{"IN"});
    }
    EXPECT_EQ(Listing(root_ + "/bbs"), (std::vector<std::string>{"Gen", "NEW.DAT", "STATUS.DAT"}));
}

// Replacing a file never opens the old one for writing, so whatever watches
// the board's file sees no write to it, only the new file put in its place.
TEST_F(PosixHostFilesTest, TheOldFileIsNeverOpenedForWriting) {
    WriteFile(root_ + "/bbs/STATUS.DAT", "old content");
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (root_ + "/bbs/STATUS.DAT").c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_MODIFY),
              0);
    auto host = Host();
    EXPECT_EQ(WriteAndClose(*host, "D:\\BBS\\STATUS.DAT", "new"), 0);
    alignas(inotify_event) char events[4096];
    ssize_t got = ::read(watch, events, sizeof events);
    ::close(watch);
    std::vector<std::uint32_t> masks;
    for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        masks.push_back(event->mask & (IN_CLOSE_WRITE | IN_MODIFY));
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    EXPECT_TRUE(std::all_of(masks.begin(), masks.end(), [](std::uint32_t mask) { return mask == 0; }));
    EXPECT_EQ(ReadFile(root_ + "/bbs/STATUS.DAT"), "new");
}

// Another user's display file in a folder shared through a group, the SysOp
// a member. Run as root, the writing is done as nobody with the group as a
// supplementary one.
// - A plain shared folder: the file is replaced by a new one, which cannot
//   keep the owner but keeps the group and the permission bits.
// - The same folder with the sticky bit, as shared folders often have: only
//   the file's owner or the folder's may rename over a file there, so the
//   writable file is written in place. It keeps owner, group and bits, holds
//   exactly the new bytes, and no new file is left.
TEST_F(PosixHostFilesTest, AnotherUsersFileInASharedFolderKeepsItsGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as nobody with a supplementary group";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "there is no user nobody";
    const gid_t shared = 4242;  // no user's primary group
    ASSERT_NE(nobody->pw_gid, shared);
    struct Case {
        const char* what;
        mode_t folder_mode;
        uid_t owner_after;
    } cases[] = {
        {"a plain shared folder: replaced", 0775, nobody->pw_uid},
        {"a sticky shared folder: written in place", 01775, 0},
    };
    const std::string bbs = root_ + "/bbs";
    ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
    ASSERT_EQ(::chown(bbs.c_str(), 0, shared), 0);
    for (const Case& c : cases) {
        ASSERT_EQ(::chmod(bbs.c_str(), c.folder_mode), 0) << c.what;
        WriteFile(bbs + "/STATUS.DAT", "old and longer content", 0664);
        ASSERT_EQ(::chown((bbs + "/STATUS.DAT").c_str(), 0, shared), 0) << c.what;

        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgroups(1, &shared) != 0 || ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
                ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0)
                ::_exit(2);
            auto host = Host();
            ::_exit(WriteAndClose(*host, "D:\\BBS\\STATUS.DAT", "new") == 0 ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << c.what;
        ASSERT_EQ(WEXITSTATUS(status), 0) << c.what << " (2: could not become nobody, 3: the close failed)";
        struct stat st {};
        ASSERT_EQ(::stat((bbs + "/STATUS.DAT").c_str(), &st), 0);
        EXPECT_EQ(ReadFile(bbs + "/STATUS.DAT"), "new") << c.what;
        EXPECT_EQ(st.st_uid, c.owner_after) << c.what;
        EXPECT_EQ(st.st_gid, shared) << c.what;
        EXPECT_EQ(st.st_mode & 07777, 0664u) << c.what;
        EXPECT_EQ(Listing(bbs), (std::vector<std::string>{"Gen", "STATUS.DAT"})) << c.what;
    }
}

TEST_F(PosixHostFilesTest, ALinkStaysAndTheFileItPointsToIsReplaced) {
    ::mkdir((root_ + "/data").c_str(), 0755);
    WriteFile(root_ + "/data/real.dat", "old", 0600);
    ::symlink("../data/real.dat", (root_ + "/bbs/LINK.DAT").c_str());
    ::symlink("LINK.DAT", (root_ + "/bbs/CHAIN.DAT").c_str());
    auto host = Host();
    EXPECT_EQ(WriteAndClose(*host, "D:\\BBS\\LINK.DAT", "first"), 0);
    EXPECT_EQ(WriteAndClose(*host, "D:\\BBS\\CHAIN.DAT", "second"), 0);
    struct stat st {};
    ASSERT_EQ(::lstat((root_ + "/bbs/LINK.DAT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat((root_ + "/bbs/CHAIN.DAT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(root_ + "/data/real.dat"), "second");
    EXPECT_EQ(ModeOf(root_ + "/data/real.dat"), 0600u);
    EXPECT_EQ(Listing(root_ + "/data"), std::vector<std::string>{"real.dat"});
}

TEST_F(PosixHostFilesTest, RefusalsAtOpen) {
    WriteFile(root_ + "/bbs/READONLY.DAT", "keep", 0444);
    struct OpenCase {
        const char* what;
        const char* name;
        bool output;
        int error;
    };
    const OpenCase cases[] = {
        {"read-only file", "D:\\BBS\\READONLY.DAT", true, 75},
        {"missing folder, output", "D:\\BBS\\NONE\\X.DAT", true, 76},
        {"missing folder, input", "D:\\NONE\\X.DAT", false, 76},
        {"a file used as a folder", "D:\\BBS\\READONLY.DAT\\X", false, 76},
        {"missing file", "D:\\BBS\\NONE.DAT", false, 53},
        {"folder of that name, output", "D:\\BBS\\GEN", true, 75},
        {"folder of that name, input", "D:\\BBS\\GEN", false, 75},
        {"the root, output", "D:\\", true, 75},
        {"unmapped drive", "Q:\\X.DAT", false, 68},
        {"a device this host lacks", "D:\\BBS\\LPT1", true, 68},
        {"a device with an extension", "D:\\PRN.TXT", true, 68},
    };
    auto host = Host();
    for (const OpenCase& c : cases) {
        HostOpen opened = c.output ? host->OpenOutput(c.name) : host->OpenInput(c.name);
        EXPECT_EQ(Number(opened.error), c.error) << c.what;
        if (!opened.error) host->Abandon(opened.handle);
    }
    EXPECT_EQ(ReadFile(root_ + "/bbs/READONLY.DAT"), "keep");
    EXPECT_EQ(Listing(root_ + "/bbs"), (std::vector<std::string>{"Gen", "READONLY.DAT"}));
}

// No new file can be made beside the target, so a writable file is written
// in place: cut at the first write (or the close), untouched until then.
TEST_F(PosixHostFilesTest, AFolderThatRefusesNewFiles) {
    const std::string gen = root_ + "/bbs/Gen";
    for (const char* name : {"/WRITTEN.DAT", "/EMPTIED.DAT", "/KEPT.DAT"}) WriteFile(gen + name, "old content");
    WriteFile(gen + "/READONLY.DAT", "keep", 0444);
    UnwritableFolder folder(gen);
    if (!folder.ready())
        GTEST_SKIP() << "the folder could not be made immutable, and the superuser may write into any folder";
    auto host = Host();
    EXPECT_EQ(Number(host->OpenOutput("D:\\BBS\\GEN\\X.DAT").error), 75);
    EXPECT_EQ(Number(host->OpenOutput("D:\\BBS\\GEN\\READONLY.DAT").error), 75);

    HostOpen written = host->OpenOutput("D:\\BBS\\GEN\\WRITTEN.DAT");
    ASSERT_EQ(Number(written.error), 0);
    EXPECT_FALSE(written.char_device);
    EXPECT_EQ(written.path, gen + "/WRITTEN.DAT");
    EXPECT_EQ(ReadFile(gen + "/WRITTEN.DAT"), "old content");
    ASSERT_EQ(host->Write(written.handle, "new", 3).count, 3u);
    ASSERT_EQ(host->Write(written.handle, "er", 2).count, 2u);
    EXPECT_EQ(Number(host->Close(written.handle)), 0);
    EXPECT_EQ(ReadFile(gen + "/WRITTEN.DAT"), "newer");

    HostOpen emptied = host->OpenOutput("D:\\BBS\\GEN\\EMPTIED.DAT");
    ASSERT_EQ(Number(emptied.error), 0);
    EXPECT_EQ(Number(host->Close(emptied.handle)), 0);
    EXPECT_EQ(ReadFile(gen + "/EMPTIED.DAT"), "");

    HostOpen kept = host->OpenOutput("D:\\BBS\\GEN\\KEPT.DAT");
    ASSERT_EQ(Number(kept.error), 0);
    host->Abandon(kept.handle);
    EXPECT_EQ(ReadFile(gen + "/KEPT.DAT"), "old content");

    EXPECT_EQ(ReadFile(gen + "/READONLY.DAT"), "keep");
    EXPECT_EQ(Listing(gen), (std::vector<std::string>{"EMPTIED.DAT", "KEPT.DAT", "READONLY.DAT", "WRITTEN.DAT"}));
}

// Under a file-size limit that refuses the first write (`ulimit -f 0`, with
// SIGXFSZ ignored as the program does) a write fails as a full disk would.
// A file written in place is left as it was; a new file beside the old one
// is removed when it is given up.
TEST_F(PosixHostFilesTest, AFileSizeLimitLeavesTheOldFileWhole) {
    const std::string gen = root_ + "/bbs/Gen";
    WriteFile(gen + "/IN_PLACE.DAT", "old content");
    WriteFile(root_ + "/bbs/REPLACED.DAT", "old content");
    UnwritableFolder folder(gen);
    if (!folder.ready())
        GTEST_SKIP() << "the folder could not be made immutable, and the superuser may write into any folder";
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_FSIZE, &none) != 0) ::_exit(2);
        auto host = Host();
        for (const char* name : {"D:\\BBS\\GEN\\IN_PLACE.DAT", "D:\\BBS\\REPLACED.DAT"}) {
            HostOpen opened = host->OpenOutput(name);
            if (opened.error) ::_exit(3);
            // A new file refuses the write at once; a file written in place
            // gathers it and is refused at the close.
            HostTransfer written = host->Write(opened.handle, "new", 3);
            HostError refused = written.error;
            if (!refused) refused = host->Close(opened.handle);
            else host->Abandon(opened.handle);
            if (refused.failure != HostFailure::FileTooBig || Number(refused) != 61) ::_exit(4);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(gen + "/IN_PLACE.DAT"), "old content");
    EXPECT_EQ(ReadFile(root_ + "/bbs/REPLACED.DAT"), "old content");
    EXPECT_EQ(Listing(root_ + "/bbs"), (std::vector<std::string>{"Gen", "REPLACED.DAT"}));
}

// A name ending in a separator names a folder: never a file of that name,
// neither created nor replaced nor read.
TEST_F(PosixHostFilesTest, ANameEndingInASeparatorNamesAFolder) {
    WriteFile(root_ + "/bbs/STATUS.DAT", "old content");
    struct FolderCase {
        const char* what;
        const char* name;
        int error;
    };
    const FolderCase cases[] = {
        {"an existing folder", "D:\\BBS\\GEN\\", 75},
        {"an existing folder, forward slashes", "D:/BBS/GEN/", 75},
        {"the current directory", "D:\\BBS\\", 75},
        {"a missing folder", "D:\\BBS\\NEWD\\", 76},
        {"a missing folder in a missing one", "D:\\NONE\\NEWD\\", 76},
        {"a file", "D:\\BBS\\STATUS.DAT\\", 76},
        {"a device name", "D:\\BBS\\NUL\\", 76},
    };
    auto host = Host();
    for (const FolderCase& c : cases) {
        for (bool output : {false, true}) {
            HostOpen opened = output ? host->OpenOutput(c.name) : host->OpenInput(c.name);
            EXPECT_EQ(Number(opened.error), c.error) << c.what << (output ? ", output" : ", input");
            if (!opened.error) host->Abandon(opened.handle);
        }
    }
    EXPECT_EQ(Listing(root_ + "/bbs"), (std::vector<std::string>{"Gen", "STATUS.DAT"}));
    EXPECT_EQ(Listing(root_ + "/bbs/Gen"), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(root_ + "/bbs/STATUS.DAT"), "old content");
}

// Names in the current directory lead into the working directory itself,
// even where a sibling differs from it only in case.
TEST_F(PosixHostFilesTest, TheWorkingDirectoryIsNotLookedUpAgain) {
    ::mkdir((root_ + "/demo").c_str(), 0755);
    ::mkdir((root_ + "/demo/in").c_str(), 0755);
    ::mkdir((root_ + "/DEMO").c_str(), 0755);
    WriteFile(root_ + "/demo/QUORVEX.CFG", "small");
    WriteFile(root_ + "/DEMO/QUORVEX.CFG", "capital");
    WriteFile(root_ + "/demo/IN", "file");
    struct WorkingCase {
        const char* cwd;
        const char* name;  // "" for QUORVEX.CFG in the current directory
        std::string content;
        int error;
    };
    const WorkingCase cases[] = {
        {"/demo", "", "small", 0},
        {"/DEMO", "", "capital", 0},
        {"/demo", "D:\\DEMO\\IN", "file", 0},
        {"/demo/in", "D:\\DEMO\\IN", "", 75},
        {"/demo/in", "D:\\DEMO\\IN\\", "", 75},
    };
    for (const WorkingCase& c : cases) {
        auto host = Host(c.cwd);
        std::string name = *c.name != '\0' ? c.name : "D:\\" + host->CurrentDirectory('D').directory + "\\QUORVEX.CFG";
        SCOPED_TRACE(std::string(c.cwd) + " " + name);
        HostOpen opened = host->OpenInput(name);
        EXPECT_EQ(Number(opened.error), c.error);
        if (opened.error) continue;
        char buffer[16];
        HostTransfer read = host->Read(opened.handle, buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer, read.count), c.content);
        EXPECT_EQ(Number(host->Close(opened.handle)), 0);
    }

    auto host = Host("/demo");
    EXPECT_EQ(WriteAndClose(*host, "D:\\DEMO\\NEW.DAT", "new"), 0);
    EXPECT_EQ(ReadFile(root_ + "/demo/NEW.DAT"), "new");
    EXPECT_EQ(Listing(root_ + "/DEMO"), std::vector<std::string>{"QUORVEX.CFG"});
}

// NUL stands for the null device in every folder that exists, whatever its
// extension; in a missing folder it is a missing path like any other name.
TEST_F(PosixHostFilesTest, NulIsTheNullDevice) {
    WriteFile(root_ + "/bbs/STATUS.DAT", "old content");
    struct DeviceCase {
        const char* name;
        int error;
    };
    const DeviceCase cases[] = {
        {"D:\\BBS\\NUL", 0},
        {"D:\\NUL.TXT", 0},
        {"D:\\BBS\\GEN\\NUL.DAT", 0},  // the folder found regardless of case
        {"D:\\NONE\\NUL.TXT", 76},
        {"D:\\BBS\\NONE\\NUL", 76},
        {"D:\\BBS\\STATUS.DAT\\NUL", 76},
        {"D:\\NONE\\LPT1", 76},  // the folder first, then the device this host lacks
    };
    auto host = Host();
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(c.name);
        HostOpen out = host->OpenOutput(c.name);
        HostOpen in = host->OpenInput(c.name);
        ASSERT_EQ(Number(out.error), c.error);
        ASSERT_EQ(Number(in.error), c.error);
        if (c.error != 0) continue;
        EXPECT_TRUE(out.char_device);
        EXPECT_EQ(host->Write(out.handle, "abc", 3).count, 3u);
        EXPECT_EQ(Number(host->Close(out.handle)), 0);
        char byte;
        EXPECT_EQ(host->Read(in.handle, &byte, 1).count, 0u);
        EXPECT_EQ(Number(host->Close(in.handle)), 0);
    }
    EXPECT_EQ(Listing(root_ + "/bbs"), (std::vector<std::string>{"Gen", "STATUS.DAT"}));
    EXPECT_EQ(Listing(root_ + "/bbs/Gen"), std::vector<std::string>{});
}

// Under a disk-file name only a regular file is opened: a FIFO (where an
// open would wait for a reader or writer for ever), a socket, and a device
// behind one's own link are refused with 75 and said for what they are,
// reading and writing alike, and nothing is made beside them. The DOS
// device names stay devices (NulIsTheNullDevice).
TEST_F(PosixHostFilesTest, ASpecialFileAtADiskFileNameIsRefused) {
    const std::string bbs = root_ + "/bbs";
    ASSERT_EQ(::mkfifo((bbs + "/PIPE.DAT").c_str(), 0666), 0);
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = bbs + "/SOCKET.DAT";
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::symlink("/dev/null", (bbs + "/NULL.DAT").c_str()), 0);
    struct SpecialCase {
        const char* name;
        SpecialKind kind;
    };
    std::vector<SpecialCase> cases = {{"D:\\BBS\\PIPE.DAT", SpecialKind::Fifo},
                                      {"D:\\BBS\\SOCKET.DAT", SpecialKind::Socket},
                                      {"D:\\BBS\\NULL.DAT", SpecialKind::CharacterDevice}};
    // A block device only where an idle one is at hand (no disk is opened).
    if (struct stat st {}; ::stat("/dev/loop0", &st) == 0 && S_ISBLK(st.st_mode)) {
        ASSERT_EQ(::symlink("/dev/loop0", (bbs + "/DISK.DAT").c_str()), 0);
        cases.push_back({"D:\\BBS\\DISK.DAT", SpecialKind::BlockDevice});
    }
    const auto before = Listing(bbs);
    auto host = Host();
    ::alarm(20);  // an open that waits for a FIFO's other end ends the test
    for (const SpecialCase& c : cases) {
        for (bool output : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (output ? ", output" : ", input"));
            HostOpen opened = output ? host->OpenOutput(c.name) : host->OpenInput(c.name);
            EXPECT_EQ(Number(opened.error), 75);
            EXPECT_EQ(opened.error.failure, HostFailure::SpecialFile);
            EXPECT_EQ(opened.error.refused.kind, c.kind);
            if (!opened.error) host->Abandon(opened.handle);
        }
    }
    ::alarm(0);
    ::close(listener);
    EXPECT_EQ(Listing(bbs), before);
}

// Written in place, a file of another user that has more hard links is not
// written: its other names may be anywhere (a file of theirs, or one they
// could link, put into the board's folder), and each would change with it.
// One's own file with two links is written, and so is another user's with
// one.
// Every lock another program holds on the file is taken for one already
// held; a wait between two tries costs nothing but is added up.
class LockHeldElsewhere final : public HostCalls {
public:
    int Lock(int fd, int operation) override {
        if ((operation & LOCK_UN) != 0) return HostCalls::Lock(fd, operation);
        errno = EWOULDBLOCK;
        return -1;
    }
    void Pause(int milliseconds) override { paused_ms += milliseconds; }
    int paused_ms = 0;
};

// A file being written in place is read once the writer lets go of its
// lock, so the reader gets what it wrote; a lock kept on and on is waited
// for a few seconds in all, not more, and the file is read all the same.
TEST_F(PosixHostFilesTest, AReaderWaitsForAWritersLockAWhile) {
    const std::string file = root_ + "/bbs/Gen/STATUS.DAT";
    WriteFile(file, "old\r\n");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = ::open(file.c_str(), O_RDWR);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(2);
        (void)!::write(ready[1], "x", 1);
        ::usleep(200 * 1000);
        (void)!::pwrite(fd, "new\r\n", 5, 0);
        ::_exit(0);
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    auto host = Host();
    HostOpen read = host->OpenInput("D:\\BBS\\GEN\\STATUS.DAT");
    ASSERT_EQ(Number(read.error), 0);
    char buffer[16];
    const HostTransfer got = host->Read(read.handle, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, got.count), "new\r\n") << "read before the writer was done";
    host->Close(read.handle);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_EQ(status, 0);

    LockHeldElsewhere held;
    auto waiting = Host(held);
    read = waiting->OpenInput("D:\\BBS\\GEN\\STATUS.DAT");
    ASSERT_EQ(Number(read.error), 0);
    EXPECT_GE(held.paused_ms, 1000);
    EXPECT_LE(held.paused_ms, 10000);
    EXPECT_EQ(waiting->Read(read.handle, buffer, sizeof buffer).count, 5u);
    waiting->Close(read.handle);
}

TEST_F(PosixHostFilesTest, AnotherUsersFileWithMoreLinksIsNotWrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another user";
    const std::string gen = root_ + "/bbs/Gen";
    ::mkdir((root_ + "/elsewhere").c_str(), 0755);
    struct LinkedCase {
        const char* leaf;
        uid_t owner;
        bool second_link;
        int error;
    };
    const LinkedCase cases[] = {
        {"THEIRS.DAT", 65534, true, 75},
        {"MINE.DAT", 0, true, 0},
        {"SINGLE.DAT", 65534, false, 0},
    };
    for (const LinkedCase& c : cases) {
        WriteFile(gen + "/" + c.leaf, "old content", 0666);
        ASSERT_EQ(::chown((gen + "/" + c.leaf).c_str(), c.owner, c.owner), 0);
        if (c.second_link) {
            ASSERT_EQ(::link((gen + "/" + c.leaf).c_str(), (root_ + "/elsewhere/" + c.leaf).c_str()), 0);
        }
    }
    UnwritableFolder folder(gen);
    if (!folder.ready()) GTEST_SKIP() << "the folder could not be made immutable";
    auto host = Host();
    for (const LinkedCase& c : cases) {
        SCOPED_TRACE(c.leaf);
        HostOpen opened = host->OpenOutput(std::string("D:\\BBS\\GEN\\") + c.leaf);
        EXPECT_EQ(Number(opened.error), c.error);
        if (c.error != 0) {
            EXPECT_EQ(opened.error.failure, HostFailure::SharedFile);
            EXPECT_EQ(opened.error.refused.links, 2u);
            EXPECT_EQ(opened.error.refused.owner, "nobody");
            EXPECT_EQ(ReadFile(gen + "/" + c.leaf), "old content");
            EXPECT_EQ(ReadFile(root_ + "/elsewhere/" + c.leaf), "old content");
            continue;
        }
        ASSERT_EQ(host->Write(opened.handle, "new", 3).count, 3u);
        EXPECT_EQ(Number(host->Close(opened.handle)), 0);
        EXPECT_EQ(ReadFile(gen + "/" + c.leaf), "new");
    }
}

// A signal while output is pending removes the new file; the old one stays.
TEST_F(PosixHostFilesTest, ASignalRemovesTheNewFile) {
    WriteFile(root_ + "/bbs/STATUS.DAT", "old content");
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed new file" : "named new file");
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            InstallSignalHandlers();
            NoUnnamedFiles named;
            auto host = unnamed ? Host() : Host(named);
            HostOpen opened = host->OpenOutput("D:\\BBS\\STATUS.DAT");
            if (opened.error || host->Write(opened.handle, "new", 3).count != 3) ::_exit(2);
            if (Listing(root_ + "/bbs").size() != (unnamed ? 2u : 3u)) ::_exit(3);
            ::raise(SIGTERM);
            ::_exit(4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        EXPECT_EQ(Listing(root_ + "/bbs"), (std::vector<std::string>{"Gen", "STATUS.DAT"}));
        EXPECT_EQ(ReadFile(root_ + "/bbs/STATUS.DAT"), "old content");
    }
}

// The open files are held in a table of their own: one beyond it is refused
// as a descriptor beyond the host's limit is, before anything is made, and a
// place freed by a close is taken again.
TEST_F(PosixHostFilesTest, AnOpenBeyondTheTableIsRefusedBeforeAnythingIsMade) {
    WriteFile(root_ + "/bbs/IN.TXT", "in");
    auto host = Host();
    std::vector<int> handles;
    for (int i = 0; i < 16; ++i) {
        HostOpen opened = i % 2 == 0 ? host->OpenInput("D:\\BBS\\IN.TXT")
                                     : host->OpenOutput("D:\\BBS\\OUT" + std::to_string(i) + ".TXT");
        ASSERT_EQ(Number(opened.error), 0) << i;
        handles.push_back(opened.handle);
    }
    const std::vector<std::string> before = Listing(root_ + "/bbs");
    for (bool output : {false, true}) {
        SCOPED_TRACE(output ? "output" : "input");
        HostOpen refused = output ? host->OpenOutput("D:\\BBS\\LATE.TXT") : host->OpenInput("D:\\BBS\\IN.TXT");
        EXPECT_EQ(refused.error.failure, HostFailure::TooManyOpen);
        EXPECT_EQ(refused.handle, -1);
        EXPECT_EQ(Listing(root_ + "/bbs"), before);
    }

    ASSERT_EQ(Number(host->Close(handles[1])), 0);
    HostOpen late = host->OpenOutput("D:\\BBS\\LATE.TXT");
    ASSERT_EQ(Number(late.error), 0);
    handles[1] = late.handle;
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const std::string bytes = "file " + std::to_string(i);
        if (i % 2 == 1) {
            ASSERT_EQ(host->Write(handles[i], bytes.data(), bytes.size()).count, bytes.size());
        }
        EXPECT_EQ(Number(host->Close(handles[i])), 0) << i;
    }
    EXPECT_EQ(ReadFile(root_ + "/bbs/LATE.TXT"), "file 1");
    EXPECT_EQ(ReadFile(root_ + "/bbs/OUT15.TXT"), "file 15");
    EXPECT_EQ(ReadFile(root_ + "/bbs/OUT1.TXT"), "");
}

}  // namespace
}  // namespace quorvex
