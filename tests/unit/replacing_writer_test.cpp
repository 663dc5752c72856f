// A file replaced whole by a new one beside it: nothing of a killed run left
// behind, the leftovers of earlier runs cleared, the old file's ACL and
// user attributes kept, and the host calls in the order that makes the
// replacement durable.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/host_failure_numbers.h"
#include "platform/files/posix_host_files.h"
#include "platform/process/signal_cleanup.h"
#include "shared/folder_listing.h"
#include "shared/host_file_fixtures.h"
#include "shared/other_users.h"
#include "shared/unwritable_folder.h"

namespace quorvex {
namespace {

using test::Listing;
using test::NoUnnamedFiles;
using test::Number;
using test::ReadFile;
using test::WriteFile;

// What a command prints on standard output, and whether it ended with 0.
bool Command(const std::string& command, std::string* out = nullptr) {
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return false;
    std::string text;
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    if (out != nullptr) *out = text;
    return ::pclose(pipe) == 0;
}

class ReplacingWriterTest : public ::testing::Test {
protected:
    ReplacingWriterTest() {
        char name[] = "/tmp/quorvex-replace-XXXXXX";
        root_ = ::mkdtemp(name);
        ::chmod(root_.c_str(), 0755);
        bbs_ = root_ + "/bbs";
        ::mkdir(bbs_.c_str(), 0755);
    }
    ~ReplacingWriterTest() override { (void)!std::system(("rm -rf '" + root_ + "'").c_str()); }

    std::unique_ptr<HostFiles> Host(HostCalls& calls = SystemCalls()) const {
        DriveRoots roots;
        roots['D' - 'A'] = root_;
        return MakePosixHostFiles(roots, bbs_, calls);
    }

    static int Write(HostFiles& host, const std::string& name, const std::string& content) {
        HostOpen opened = host.OpenOutput(name);
        if (opened.error) return Number(opened.error);
        HostTransfer written = host.Write(opened.handle, content.data(), content.size());
        if (written.error) return Number(written.error);
        return Number(host.Close(opened.handle));
    }

    // A child that opens the display file, writes it and is killed before
    // the close, as SIGKILL can at any moment.
    void KilledBeforeTheClose(bool unnamed) const {
        pid_t child = ::fork();
        if (child == 0) {
            NoUnnamedFiles named;
            auto host = unnamed ? Host() : Host(named);
            HostOpen opened = host->OpenOutput("D:\\BBS\\STATUS.DAT");
            if (opened.error) ::_exit(2);
            host->Write(opened.handle, "new", 3);
            ::kill(::getpid(), SIGKILL);
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }

    std::string root_;
    std::string bbs_;
};

// An unnamed new file: a run killed between its creation and the rename
// leaves nothing. Where new files must have names at once, the next run
// that writes the file removes what the killed one left.
TEST_F(ReplacingWriterTest, ARunKilledBeforeTheCloseLeavesNothingForLong) {
    WriteFile(bbs_ + "/STATUS.DAT", "old content");
    KilledBeforeTheClose(true);
    EXPECT_EQ(Listing(bbs_), std::vector<std::string>{"STATUS.DAT"});

    KilledBeforeTheClose(false);
    ASSERT_EQ(Listing(bbs_).size(), 2u) << "a named new file is left by the kill";
    EXPECT_EQ(ReadFile(bbs_ + "/STATUS.DAT"), "old content");
    NoUnnamedFiles named;
    for (HostCalls* calls : {static_cast<HostCalls*>(&named), &SystemCalls()}) {
        KilledBeforeTheClose(false);
        auto host = Host(*calls);
        EXPECT_EQ(Write(*host, "D:\\BBS\\STATUS.DAT", "new"), 0);
        EXPECT_EQ(Listing(bbs_), std::vector<std::string>{"STATUS.DAT"});
        EXPECT_EQ(ReadFile(bbs_ + "/STATUS.DAT"), "new");
    }
}

// What stands at the pending name when a run wants it: only the leftover of
// an ended run is removed (regular, the running user's, one link, locked by
// nobody). Anything else stays as it was and the new file takes a unique
// name: the run neither fails, nor hangs, nor writes through what stands
// there, and leaves nothing behind.
TEST_F(ReplacingWriterTest, OnlyALeftoverAtThePendingNameIsRemoved) {
    const std::string file = bbs_ + "/STATUS.DAT";
    const std::string pending = bbs_ + "/.STATUS.DAT.new";
    const std::string elsewhere = root_ + "/elsewhere";
    struct Case {
        const char* what;
        std::function<void()> plant;
        bool removed;
    };
    int live = -1;
    const std::vector<Case> cases = {
        {"the leftover of a killed run", [&] { WriteFile(pending, "left over", 0600); }, true},
        {"a run still going, which holds its new file locked",
         [&] {
             WriteFile(pending, "a live run's", 0600);
             live = ::open(pending.c_str(), O_RDONLY);
             ASSERT_EQ(::flock(live, LOCK_EX), 0);
         },
         false},
        {"a link to another file", [&] { ASSERT_EQ(::symlink(elsewhere.c_str(), pending.c_str()), 0); }, false},
        {"a link to nothing", [&] { ASSERT_EQ(::symlink((root_ + "/none").c_str(), pending.c_str()), 0); }, false},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(pending.c_str(), 0666), 0); }, false},
        {"a folder", [&] { ASSERT_EQ(::mkdir(pending.c_str(), 0700), 0); }, false},
        {"a hard link of a file of ours elsewhere", [&] { ASSERT_EQ(::link(elsewhere.c_str(), pending.c_str()), 0); },
         false},
        {"another user's file",
         [&] {
             WriteFile(pending, "theirs", 0600);
             ASSERT_EQ(::chown(pending.c_str(), test::kBoardUser, test::kBoardGroup), 0);
         },
         false},
    };
    NoUnnamedFiles named;
    for (HostCalls* calls : {&SystemCalls(), static_cast<HostCalls*>(&named)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (calls == &named ? ", named new files" : ", unnamed new files"));
            if (std::string_view(c.what) == "another user's file" && !test::CanBecomeOthers()) continue;
            (void)!std::system(("rm -rf '" + pending + "'").c_str());
            WriteFile(file, "old content");
            WriteFile(elsewhere, "another file", 0600);
            c.plant();
            struct stat before {};
            ASSERT_EQ(::lstat(pending.c_str(), &before), 0);

            auto host = Host(*calls);
            EXPECT_EQ(Write(*host, "D:\\BBS\\STATUS.DAT", "new"), 0);
            EXPECT_EQ(ReadFile(file), "new");
            EXPECT_EQ(ReadFile(elsewhere), "another file");
            struct stat after {};
            if (c.removed) {
                EXPECT_EQ(Listing(bbs_), std::vector<std::string>{"STATUS.DAT"});
            } else {
                EXPECT_EQ(Listing(bbs_), (std::vector<std::string>{".STATUS.DAT.new", "STATUS.DAT"}));
                ASSERT_EQ(::lstat(pending.c_str(), &after), 0);
                EXPECT_EQ(after.st_ino, before.st_ino);
                EXPECT_EQ(after.st_mode, before.st_mode);
            }
            if (live >= 0) ::close(live);
            live = -1;
        }
    }
}

// The leftover a run killed by SIGKILL between the naming of its new file
// and the rename leaves is removed by the next run that writes the file,
// and names like those of the unique new files of earlier versions are not
// looked at.
class KilledAtTheRename final : public HostCalls {
public:
    int RenameAt(int, const char*, int, const char*) override {
        ::kill(::getpid(), SIGKILL);
        return -1;
    }
};

TEST_F(ReplacingWriterTest, TheLeftoverOfARunKilledBeforeItsRenameIsRemovedByTheNext) {
    WriteFile(bbs_ + "/STATUS.DAT", "old content");
    WriteFile(bbs_ + "/.STATUS.DAT.a1B2c3", "unique name", 0600);
    pid_t child = ::fork();
    if (child == 0) {
        KilledAtTheRename calls;
        auto host = Host(calls);
        ::_exit(Write(*host, "D:\\BBS\\STATUS.DAT", "new"));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_EQ(Listing(bbs_), (std::vector<std::string>{".STATUS.DAT.a1B2c3", ".STATUS.DAT.new", "STATUS.DAT"}));
    EXPECT_EQ(ReadFile(bbs_ + "/.STATUS.DAT.new"), "new");

    auto host = Host();
    EXPECT_EQ(Write(*host, "D:\\BBS\\STATUS.DAT", "newer"), 0);
    EXPECT_EQ(ReadFile(bbs_ + "/STATUS.DAT"), "newer");
    EXPECT_EQ(Listing(bbs_), (std::vector<std::string>{".STATUS.DAT.a1B2c3", "STATUS.DAT"}));
}

// A run's cost does not grow with the folder: the file whose name is spelt
// as the folder holds it is replaced without a listing of the folder, among
// names like those of new files and with a leftover at the pending name.
class CountedListings final : public NoUnnamedFiles {
public:
    explicit CountedListings(bool unnamed) : unnamed_(unnamed) {}
    int OpenAt(int folder, const char* name, int flags, mode_t mode) override {
        return unnamed_ ? HostCalls::OpenAt(folder, name, flags, mode)
                        : NoUnnamedFiles::OpenAt(folder, name, flags, mode);
    }
    ssize_t ReadFolder(int fd, void* buffer, std::size_t size) override {
        ++listings;
        return HostCalls::ReadFolder(fd, buffer, size);
    }
    int listings = 0;

private:
    bool unnamed_;
};

TEST_F(ReplacingWriterTest, TheFileIsReplacedWithoutAListingOfItsFolder) {
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed new files" : "named new files");
        WriteFile(bbs_ + "/STATUS.DAT", "old content");
        for (const char* name : {".STATUS.DAT.a1B2c3", ".STATUS.DAT.zzzzzz", ".OTHER.DAT.new", "OTHER.DAT"})
            WriteFile(bbs_ + "/" + name, "another", 0600);
        WriteFile(bbs_ + "/.STATUS.DAT.new", "left over", 0600);
        CountedListings counted(unnamed);
        auto host = Host(counted);
        EXPECT_EQ(Write(*host, "D:\\BBS\\STATUS.DAT", "new"), 0);
        EXPECT_EQ(counted.listings, 0);
        EXPECT_EQ(ReadFile(bbs_ + "/STATUS.DAT"), "new");
        struct stat st {};
        EXPECT_NE(::lstat((bbs_ + "/.STATUS.DAT.new").c_str(), &st), 0) << "the leftover is removed";
    }
}

// Runs at once replacing one file, each as a run does it: every write
// succeeds, and when all have ended the folder holds the file alone.
TEST_F(ReplacingWriterTest, RunsAtOnceEachReplaceTheFileAndLeaveNothing) {
    WriteFile(bbs_ + "/STATUS.DAT", "old content");
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed new files" : "named new files");
        std::vector<pid_t> children;
        for (int i = 0; i < 4; ++i) {
            pid_t child = ::fork();
            if (child == 0) {
                NoUnnamedFiles named;
                auto host = unnamed ? Host() : Host(named);
                for (int round = 0; round < 200; ++round)
                    if (Write(*host, "D:\\BBS\\STATUS.DAT", "run " + std::to_string(i)) != 0) ::_exit(3);
                ::_exit(0);
            }
            children.push_back(child);
        }
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed: " << status;
        }
        EXPECT_EQ(Listing(bbs_), std::vector<std::string>{"STATUS.DAT"});
        EXPECT_EQ(ReadFile(bbs_ + "/STATUS.DAT").substr(0, 4), "run ");
    }
}

// A TERM right after a named new file is made, before it is registered for
// removal, is held until it is: the signal then removes it.
class TermAtCreation final : public NoUnnamedFiles {
public:
    int OpenAt(int folder, const char* name, int flags, mode_t mode) override {
        int fd = NoUnnamedFiles::OpenAt(folder, name, flags, mode);
        if (fd >= 0 && (flags & O_CREAT) != 0) ::raise(SIGTERM);
        return fd;
    }
};

TEST_F(ReplacingWriterTest, ASignalAtTheNewFilesCreationRemovesIt) {
    WriteFile(bbs_ + "/STATUS.DAT", "old content");
    pid_t child = ::fork();
    if (child == 0) {
        InstallSignalHandlers();
        TermAtCreation calls;
        auto host = Host(calls);
        host->OpenOutput("D:\\BBS\\STATUS.DAT");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(Listing(bbs_), std::vector<std::string>{"STATUS.DAT"});
    EXPECT_EQ(ReadFile(bbs_ + "/STATUS.DAT"), "old content");
}

// The board may reach the display file through an ACL entry of its own, and
// tools keep notes in user attributes: the new file takes both, with the
// old permission bits (whose group bits are the ACL's mask).
TEST_F(ReplacingWriterTest, TheNewFileKeepsTheAclAndUserAttributes) {
    const std::string file = bbs_ + "/STATUS.DAT";
    WriteFile(file, "old content", 0640);
    if (!Command("setfacl -m u:nobody:rw '" + file + "'"))
        GTEST_SKIP() << "setfacl is missing, or this file system keeps no ACLs";
    if (::setxattr(file.c_str(), "user.board", "yes", 3, 0) != 0)
        GTEST_SKIP() << "this file system keeps no user attributes";
    std::string acl_before;
    ASSERT_TRUE(Command("getfacl -cp '" + file + "'", &acl_before));
    ASSERT_NE(acl_before.find("user:nobody:rw-"), std::string::npos) << acl_before;

    NoUnnamedFiles named;
    for (HostCalls* calls : {&SystemCalls(), static_cast<HostCalls*>(&named)}) {
        auto host = Host(*calls);
        EXPECT_EQ(Write(*host, "D:\\BBS\\STATUS.DAT", "new"), 0);
        EXPECT_EQ(ReadFile(file), "new");
        std::string acl_after;
        ASSERT_TRUE(Command("getfacl -cp '" + file + "'", &acl_after));
        EXPECT_EQ(acl_after, acl_before);
        char value[16] = {};
        EXPECT_EQ(::getxattr(file.c_str(), "user.board", value, sizeof value), 3);
        EXPECT_STREQ(value, "yes");
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0660u) << "the group bits are the ACL's mask, rw";
    }
}

// The attributes come from the old file the walk found, not from whatever
// its path names a moment later: here a folder on the way is renamed and a
// link to another folder put in its place between the walk and the copy, as
// another user could do in a folder it may write.
class FolderSwappedBeforeTheCopy final : public HostCalls {
public:
    FolderSwappedBeforeTheCopy(std::string folder, std::string elsewhere)
        : folder_(std::move(folder)), elsewhere_(std::move(elsewhere)) {}
    int ChangeOwner(int fd, uid_t owner, gid_t group) override {
        if (!swapped_) {
            swapped_ = true;
            if (::rename(folder_.c_str(), (folder_ + ".moved").c_str()) != 0 ||
                ::symlink(elsewhere_.c_str(), folder_.c_str()) != 0)
                ADD_FAILURE() << "the folder could not be swapped";
        }
        return HostCalls::ChangeOwner(fd, owner, group);
    }

private:
    std::string folder_;
    std::string elsewhere_;
    bool swapped_ = false;
};

TEST_F(ReplacingWriterTest, TheAttributesAreTheOldFilesEvenWhenItsPathChanges) {
    const std::string gen = bbs_ + "/GEN";
    const std::string other = root_ + "/other";
    ASSERT_EQ(::mkdir(gen.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(other.c_str(), 0755), 0);
    WriteFile(gen + "/STATUS.DAT", "old content");
    WriteFile(other + "/STATUS.DAT", "another file");
    if (::setxattr((gen + "/STATUS.DAT").c_str(), "user.board", "old", 3, 0) != 0)
        GTEST_SKIP() << "this file system keeps no user attributes";
    ASSERT_EQ(::setxattr((other + "/STATUS.DAT").c_str(), "user.board", "elsewhere", 9, 0), 0);

    FolderSwappedBeforeTheCopy calls(gen, other);
    auto host = Host(calls);
    EXPECT_EQ(Write(*host, "D:\\BBS\\GEN\\STATUS.DAT", "new"), 0);
    // The new file took the old one's place, in the folder the walk held.
    const std::string file = gen + ".moved/STATUS.DAT";
    EXPECT_EQ(ReadFile(file), "new");
    char value[16] = {};
    EXPECT_EQ(::getxattr(file.c_str(), "user.board", value, sizeof value), 3);
    EXPECT_STREQ(value, "old");
    EXPECT_EQ(ReadFile(other + "/STATUS.DAT"), "another file");
}

// The old file, found by the walk, is looked up by its name that once: the
// attributes the new file takes are read, and a file written in place is
// opened, through the descriptor it was judged on. Another user exchanging
// it with a file of theirs in the moment after the walk changes nothing:
// the new file has the judged file's attributes, a file written in place is
// the judged one, and the file swapped in is neither read nor written. On a
// host without /proc the name is looked up again, and what it leads to is
// taken only while it is the file judged: a swapped one is refused (70).
// A file to be written in place that was removed since is refused too.
// (The rename puts the new file at the name whatever stands there by then,
// and follows nothing.)
class OldFileExchanged final : public HostCalls {
public:
    struct Ways {
        bool in_place;  // the folder takes no new file
        bool named;     // no unnamed files
        bool no_proc;   // the host has no /proc
        bool exchange;  // the old file exchanged with another after the walk
        bool remove = false;  // the old file removed after the walk
    };
    OldFileExchanged(Ways ways, std::string folder) : ways_(ways), folder_(std::move(folder)) {}

    int OpenAt(int folder, const char* name, int flags, mode_t mode) override {
        if ((flags & O_TMPFILE) == O_TMPFILE || (flags & O_CREAT) != 0) {
            // The first new file asked for: the walk is over.
            if (ways_.exchange && !changed_ &&
                ::syscall(SYS_renameat2, AT_FDCWD, (folder_ + "/STATUS.DAT").c_str(), AT_FDCWD,
                          (folder_ + "/OTHER.DAT").c_str(), RENAME_EXCHANGE) != 0)
                ADD_FAILURE() << "the files could not be exchanged";
            if (ways_.remove && !changed_ && ::unlink((folder_ + "/STATUS.DAT").c_str()) != 0)
                ADD_FAILURE() << "the file could not be removed";
            changed_ = true;
            if (ways_.in_place || (ways_.named && (flags & O_TMPFILE) == O_TMPFILE)) {
                errno = ways_.in_place ? EACCES : EOPNOTSUPP;
                return -1;
            }
        }
        if (Looked(name)) return Missing();
        return HostCalls::OpenAt(folder, name, flags, mode);
    }
    int StatAt(int folder, const char* name, struct stat* st, int flags) override {
        if (Looked(name)) return Missing();
        return HostCalls::StatAt(folder, name, st, flags);
    }
    ssize_t ReadLinkAt(int folder, const char* name, char* buffer, std::size_t size) override {
        if (Looked(name)) return Missing();
        return HostCalls::ReadLinkAt(folder, name, buffer, size);
    }
    int AccessAt(int folder, const char* name, int mode, int flags) override {
        if (Looked(name)) return Missing();
        return HostCalls::AccessAt(folder, name, mode, flags);
    }
    ssize_t ListAttributes(const char* path, char* list, std::size_t size) override {
        if (Looked(path)) return Missing();
        return HostCalls::ListAttributes(path, list, size);
    }
    ssize_t GetAttribute(const char* path, const char* name, void* value, std::size_t size) override {
        if (Looked(path)) return Missing();
        return HostCalls::GetAttribute(path, name, value, size);
    }

    // How many times the old file's name was looked up.
    int lookups = 0;

private:
    // Counts a lookup of the old file's name; true where the path is one of
    // /proc, which a host without it does not have.
    bool Looked(std::string_view path) {
        if (path == "STATUS.DAT" || path.ends_with("/STATUS.DAT")) ++lookups;
        return ways_.no_proc && path.starts_with("/proc/");
    }
    static int Missing() {
        errno = ENOENT;
        return -1;
    }
    Ways ways_;
    std::string folder_;
    bool changed_ = false;
};

TEST_F(ReplacingWriterTest, TheOldFileIsLookedUpOnceAndUsedByItsDescriptor) {
    struct Case {
        const char* what;
        OldFileExchanged::Ways ways;
        int number;
        int lookups;
        const char* status;  // STATUS.DAT afterwards, and OTHER.DAT
        const char* other;
    };
    const Case cases[] = {
        {"replaced", {false, false, false, false}, 0, 1, "new", "another file"},
        {"replaced, named new file", {false, true, false, false}, 0, 1, "new", "another file"},
        {"in place", {true, false, false, false}, 0, 1, "new", "another file"},
        {"replaced, exchanged", {false, false, false, true}, 0, 1, "new", "old content"},
        {"replaced, named new file, exchanged", {false, true, false, true}, 0, 1, "new", "old content"},
        {"in place, exchanged", {true, false, false, true}, 0, 1, "another file", "new"},
        {"no /proc: replaced", {false, false, true, false}, 0, 2, "new", "another file"},
        {"no /proc: in place", {true, false, true, false}, 0, 2, "new", "another file"},
        {"no /proc: replaced, exchanged", {false, false, true, true}, 70, 2, "another file", "old content"},
        {"no /proc: in place, exchanged", {true, false, true, true}, 70, 2, "another file", "old content"},
        // Written in place into a file no name leads to, the content would
        // be lost with it.
        {"replaced, removed", {false, false, false, false, true}, 0, 1, "new", "another file"},
        {"in place, removed", {true, false, false, false, true}, 76, 1, "", "another file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(bbs_ + "/STATUS.DAT", "old content", 0644);
        WriteFile(bbs_ + "/OTHER.DAT", "another file", 0644);
        if (::setxattr((bbs_ + "/STATUS.DAT").c_str(), "user.board", "old", 3, 0) != 0)
            GTEST_SKIP() << "this file system keeps no user attributes";
        ASSERT_EQ(::setxattr((bbs_ + "/OTHER.DAT").c_str(), "user.board", "elsewhere", 9, 0), 0);
        OldFileExchanged calls(c.ways, bbs_);
        auto host = Host(calls);
        EXPECT_EQ(Write(*host, "D:\\BBS\\STATUS.DAT", "new"), c.number);
        EXPECT_EQ(calls.lookups, c.lookups);
        EXPECT_EQ(ReadFile(bbs_ + "/STATUS.DAT"), c.status);
        EXPECT_EQ(ReadFile(bbs_ + "/OTHER.DAT"), c.other);
        char value[16] = {};
        const std::string written = bbs_ + (std::string_view(c.other) == "new" ? "/OTHER.DAT" : "/STATUS.DAT");
        if (c.number == 0) {
            EXPECT_EQ(::getxattr(written.c_str(), "user.board", value, sizeof value), 3);
            EXPECT_STREQ(value, "old") << "the attributes are the judged file's";
        }
        const std::vector<std::string> left =
            c.number == 76 ? std::vector<std::string>{"OTHER.DAT"} : std::vector<std::string>{"OTHER.DAT", "STATUS.DAT"};
        EXPECT_EQ(Listing(bbs_), left);
    }
}

// Descriptors held open so that the next ones a run opens (the walk's
// folder among them) have two-digit numbers, as in a process that has a
// few files open already.
class DescriptorsInUse {
public:
    DescriptorsInUse() {
        while (fds_.empty() || fds_.back() < 12) fds_.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    }
    ~DescriptorsInUse() {
        for (int fd : fds_) ::close(fd);
    }
    DescriptorsInUse(const DescriptorsInUse&) = delete;
    DescriptorsInUse& operator=(const DescriptorsInUse&) = delete;

private:
    std::vector<int> fds_;
};

struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// The new file takes every permission bit of the old, the execute bits
// too; the set-user, set-group and sticky bits, which would give the new
// content powers the old had, are never carried over.
TEST_F(ReplacingWriterTest, TheNewFileTakesEveryPermissionBitOfTheOld) {
    const std::string file = bbs_ + "/STATUS.DAT";
    std::vector<mode_t> modes;
    for (mode_t bit = 1; bit <= 0400; bit <<= 1) modes.push_back(0200 | bit);
    for (mode_t mode : {0777, 0755, 0711, 0622, 0640, 0602}) modes.push_back(mode);
    const std::pair<mode_t, mode_t> special[] = {{04755, 0755}, {02775, 0775}, {01666, 0666}, {07777, 0777}};
    NoUnnamedFiles named;
    for (bool two_digits : {false, true}) {
        std::unique_ptr<DescriptorsInUse> in_use = two_digits ? std::make_unique<DescriptorsInUse>() : nullptr;
        for (HostCalls* calls : {&SystemCalls(), static_cast<HostCalls*>(&named)}) {
            auto host = Host(*calls);
            std::vector<std::pair<mode_t, mode_t>> cases;
            for (mode_t mode : modes) cases.emplace_back(mode, mode);
            cases.insert(cases.end(), std::begin(special), std::end(special));
            for (const auto& [before, after] : cases) {
                SCOPED_TRACE(testing::Message() << std::oct << "mode 0" << before << (two_digits ? ", fd >= 10" : "")
                                                << (calls == &named ? ", named" : ", unnamed"));
                WriteFile(file, "old content");
                ASSERT_EQ(::chmod(file.c_str(), before), 0);
                EXPECT_EQ(Write(*host, "D:\\BBS\\STATUS.DAT", "new"), 0);
                EXPECT_EQ(ReadFile(file), "new");
                EXPECT_EQ(StatOf(file).st_mode & 07777, after);
            }
        }
    }
}

// The new file takes the old one's user attributes (user.) and access ACL
// (system.posix_acl_access), however many there are; the attributes of the
// kernel's and of security modules (trusted., security.: labels,
// capabilities) belong to the old file alone and are never copied. The
// same where the folder's descriptor has two digits (it is reached through
// /proc/self/fd/N).
TEST_F(ReplacingWriterTest, OnlyUserAttributesAndTheAccessAclAreCopied) {
    const std::string file = bbs_ + "/STATUS.DAT";
    // Enough names that their list is longer than the first buffer for it.
    std::vector<std::pair<std::string, std::string>> copied;
    for (int i = 0; i < 40; ++i)
        copied.emplace_back("user.board-note-number-" + std::to_string(i) + "-with-a-long-name", "value " + std::to_string(i));
    const std::vector<std::string> never = {"trusted.board", "security.board"};
    NoUnnamedFiles named;
    for (bool two_digits : {false, true}) {
        std::unique_ptr<DescriptorsInUse> in_use = two_digits ? std::make_unique<DescriptorsInUse>() : nullptr;
        for (HostCalls* calls : {&SystemCalls(), static_cast<HostCalls*>(&named)}) {
            SCOPED_TRACE(std::string(two_digits ? "fd >= 10" : "low fds") + (calls == &named ? ", named" : ", unnamed"));
            WriteFile(file, "old content", 0640);
            bool acl = Command("setfacl -m u:nobody:rw '" + file + "'");
            for (const auto& [name, value] : copied)
                if (::setxattr(file.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
                    GTEST_SKIP() << "this file system keeps no user attributes";
            std::vector<std::string> set_never;
            for (const std::string& name : never)
                if (::setxattr(file.c_str(), name.c_str(), "x", 1, 0) == 0) set_never.push_back(name);

            auto host = Host(*calls);
            EXPECT_EQ(Write(*host, "D:\\BBS\\STATUS.DAT", "new"), 0);
            EXPECT_EQ(ReadFile(file), "new");
            for (const auto& [name, value] : copied) {
                char got[64] = {};
                ssize_t length = ::getxattr(file.c_str(), name.c_str(), got, sizeof got);
                EXPECT_EQ(std::string(got, length < 0 ? 0 : static_cast<std::size_t>(length)), value) << name;
            }
            for (const std::string& name : set_never) {
                char got[8];
                EXPECT_LT(::getxattr(file.c_str(), name.c_str(), got, sizeof got), 0) << name << " was copied";
            }
            if (acl) {
                std::string after;
                ASSERT_TRUE(Command("getfacl -cp '" + file + "'", &after));
                EXPECT_NE(after.find("user:nobody:rw-"), std::string::npos) << after;
            }
            if (test::CanBecomeOthers()) {
                EXPECT_EQ(set_never.size(), never.size()) << "root may set both";
            }
        }
    }
}

// Each run holds its new file locked for as long as that file has a name,
// so that no later run takes it for a leftover: here another open of the
// named file, as a later run's, tries the lock at the last moment before
// the rename.
class LockTriedBeforeTheRename final : public HostCalls {
public:
    explicit LockTriedBeforeTheRename(bool unnamed) : unnamed_(unnamed) {}
    int OpenAt(int folder, const char* name, int flags, mode_t mode) override {
        if (!unnamed_ && (flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return HostCalls::OpenAt(folder, name, flags, mode);
    }
    int RenameAt(int from_folder, const char* from, int to_folder, const char* to) override {
        int other = HostCalls::OpenAt(from_folder, from, O_RDONLY | O_CLOEXEC, 0);
        if (other >= 0) {
            locked_elsewhere = ::flock(other, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            ::close(other);
            tried = true;
        }
        return HostCalls::RenameAt(from_folder, from, to_folder, to);
    }
    bool tried = false;
    bool locked_elsewhere = false;

private:
    bool unnamed_;
};

TEST_F(ReplacingWriterTest, TheNewFileIsLockedWhileItHasAName) {
    WriteFile(bbs_ + "/STATUS.DAT", "old content");
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed new file" : "named new file");
        LockTriedBeforeTheRename calls(unnamed);
        auto host = Host(calls);
        EXPECT_EQ(Write(*host, "D:\\BBS\\STATUS.DAT", "new"), 0);
        ASSERT_TRUE(calls.tried);
        EXPECT_TRUE(calls.locked_elsewhere);
    }
}

// The ways older kernels and users without privileges take: a file system
// or kernel without unnamed files (EOPNOTSUPP; EISDIR and EINVAL from
// kernels before them) gets a named new file, and where linkat() refuses
// AT_EMPTY_PATH (a user without the privilege it asks for) the unnamed file
// is linked through /proc/self/fd. Either way the file is replaced and
// nothing is left.
class OlderHost final : public HostCalls {
public:
    OlderHost(int tmpfile_errno, bool empty_path) : tmpfile_errno_(tmpfile_errno), empty_path_(empty_path) {}
    int OpenAt(int folder, const char* name, int flags, mode_t mode) override {
        if (tmpfile_errno_ != 0 && (flags & O_TMPFILE) == O_TMPFILE) {
            errno = tmpfile_errno_;
            return -1;
        }
        if ((flags & O_CREAT) != 0) ++named_creations;
        return HostCalls::OpenAt(folder, name, flags, mode);
    }
    int LinkAt(int from_folder, const char* from, int to_folder, const char* to, int flags) override {
        if (!empty_path_ && (flags & AT_EMPTY_PATH) != 0) {
            errno = ENOENT;
            return -1;
        }
        if (std::string_view(from).starts_with("/proc/self/fd/")) ++links_through_proc;
        return HostCalls::LinkAt(from_folder, from, to_folder, to, flags);
    }
    int named_creations = 0;
    int links_through_proc = 0;

private:
    int tmpfile_errno_;
    bool empty_path_;
};

TEST_F(ReplacingWriterTest, OlderKernelsAndUsersWithoutPrivilegesTakeTheirWays) {
    struct Case {
        const char* what;
        int tmpfile_errno;
        bool empty_path;
        bool named;
        bool through_proc;
    };
    const Case cases[] = {
        {"no unnamed files on this file system", EOPNOTSUPP, true, true, false},
        {"a kernel that takes O_TMPFILE for a folder open (EISDIR)", EISDIR, true, true, false},
        {"a kernel that refuses the flag (EINVAL)", EINVAL, true, true, false},
        {"linkat() refusing AT_EMPTY_PATH", 0, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(bbs_ + "/STATUS.DAT", "old content", 0644);
        OlderHost calls(c.tmpfile_errno, c.empty_path);
        auto host = Host(calls);
        EXPECT_EQ(Write(*host, "D:\\BBS\\STATUS.DAT", "new"), 0);
        EXPECT_EQ(ReadFile(bbs_ + "/STATUS.DAT"), "new");
        EXPECT_EQ(StatOf(bbs_ + "/STATUS.DAT").st_mode & 07777, 0644u);
        EXPECT_EQ(calls.named_creations > 0, c.named);
        EXPECT_EQ(calls.links_through_proc > 0, c.through_proc);
        EXPECT_EQ(Listing(bbs_), std::vector<std::string>{"STATUS.DAT"});
    }
}

// The host calls of a replacement and of an in-place write, recorded by what
// they did to which file: the new file, the folder, the file in place.
class RecordingCalls final : public HostCalls {
public:
    explicit RecordingCalls(bool unnamed) : unnamed_(unnamed) {}

    int OpenAt(int folder, const char* name, int flags, mode_t mode) override {
        if (!unnamed_ && (flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        int fd = HostCalls::OpenAt(folder, name, flags, mode);
        if (fd < 0) return fd;
        std::string_view opened = name;
        if ((flags & O_TMPFILE) == O_TMPFILE || (flags & O_CREAT) != 0)
            roles_[fd] = "new";
        else if (opened == "." && (flags & O_DIRECTORY) != 0 && (flags & O_PATH) == 0)
            roles_[fd] = "folder";
        else if ((opened == "STATUS.DAT" || opened.starts_with("/proc/self/fd/")) && (flags & O_ACCMODE) != O_RDONLY)
            roles_[fd] = "file";  // opened for writing in place, from the descriptor the walk judged
        return fd;
    }
    int Close(int fd) override {
        Note("close", fd);
        roles_.erase(fd);
        return HostCalls::Close(fd);
    }
    ssize_t Write(int fd, const void* data, std::size_t size) override {
        Note("write", fd);
        return HostCalls::Write(fd, data, size);
    }
    ssize_t WriteAt(int fd, const void* data, std::size_t size, off_t offset) override {
        Note("write", fd);
        return HostCalls::WriteAt(fd, data, size, offset);
    }
    int Truncate(int fd, off_t length) override {
        Note("truncate", fd);
        return HostCalls::Truncate(fd, length);
    }
    int Sync(int fd) override {
        Note("fsync", fd);
        return HostCalls::Sync(fd);
    }
    int LinkAt(int from_folder, const char* from, int to_folder, const char* to, int flags) override {
        calls.push_back("link");
        return HostCalls::LinkAt(from_folder, from, to_folder, to, flags);
    }
    int RenameAt(int from_folder, const char* from, int to_folder, const char* to) override {
        calls.push_back("rename");
        return HostCalls::RenameAt(from_folder, from, to_folder, to);
    }

    std::vector<std::string> calls;

private:
    void Note(const char* call, int fd) {
        auto role = roles_.find(fd);
        if (role != roles_.end()) calls.push_back(std::string(call) + " " + role->second);
    }
    bool unnamed_;
    std::map<int, std::string> roles_;
};

// Where each call comes first: the position of the first one named, or of
// the last one for "last ...".
std::ptrdiff_t At(const std::vector<std::string>& calls, const std::string& call, bool last = false) {
    std::ptrdiff_t at = -1;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i] != call) continue;
        at = static_cast<std::ptrdiff_t>(i);
        if (!last) break;
    }
    return at;
}

std::string Joined(const std::vector<std::string>& calls) {
    std::string text;
    for (const std::string& call : calls) text += call + "; ";
    return text;
}

// The new file's bytes are flushed before it takes the old one's name, and
// the folder after, so that a crash leaves the old file or the whole new
// one; a file written in place is cut and flushed before it is let go.
TEST_F(ReplacingWriterTest, TheHostCallsComeInTheOrderThatMakesTheFileDurable) {
    WriteFile(bbs_ + "/STATUS.DAT", "old content");
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed new file" : "named new file");
        RecordingCalls recording(unnamed);
        auto host = Host(recording);
        ASSERT_EQ(Write(*host, "D:\\BBS\\STATUS.DAT", "new content"), 0);
        const auto& calls = recording.calls;
        SCOPED_TRACE(Joined(calls));
        const auto written = At(calls, "write new", true);
        const auto flushed = At(calls, "fsync new");
        const auto renamed = At(calls, "rename");
        const auto folder = At(calls, "fsync folder");
        ASSERT_GE(written, 0);
        EXPECT_GT(flushed, written) << "the new file is flushed after its last write";
        EXPECT_GT(renamed, flushed) << "and only then renamed over the old one";
        EXPECT_GT(folder, renamed) << "and the folder flushed after the rename";
        if (unnamed) {
            EXPECT_GT(At(calls, "link"), flushed);
            EXPECT_LT(At(calls, "link"), renamed);
        }
        EXPECT_EQ(ReadFile(bbs_ + "/STATUS.DAT"), "new content");
    }

    test::UnwritableFolder sealed(bbs_);
    if (!sealed.ready()) GTEST_SKIP() << "the folder could not be made to refuse new files";
    RecordingCalls recording(true);
    auto host = Host(recording);
    ASSERT_EQ(Write(*host, "D:\\BBS\\STATUS.DAT", "in place"), 0);
    const auto& calls = recording.calls;
    SCOPED_TRACE(Joined(calls));
    const auto written = At(calls, "write file", true);
    const auto cut = At(calls, "truncate file");
    const auto flushed = At(calls, "fsync file");
    const auto closed = At(calls, "close file");
    ASSERT_GE(written, 0);
    EXPECT_GT(cut, written);
    EXPECT_GT(flushed, cut) << "the file written in place is flushed after it is cut";
    EXPECT_GT(closed, flushed);
    EXPECT_EQ(ReadFile(bbs_ + "/STATUS.DAT"), "in place");
}

}  // namespace
}  // namespace quorvex
