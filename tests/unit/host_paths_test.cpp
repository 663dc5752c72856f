// From DOS names to host files: the drive map, the lookup of each component
// and the rule for symbolic links, through the host file system's reading
// and writing alike.
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/host_failure_numbers.h"
#include "platform/files/host_paths.h"
#include "platform/files/path_text.h"
#include "platform/files/posix_host_files.h"
#include "shared/folder_listing.h"
#include "shared/host_file_fixtures.h"
#include "shared/other_users.h"

namespace quorvex {
namespace {

using test::AsUser;
using test::kBoardUser;
using test::kSysOpGroup;
using test::kSysOpUser;
using test::Listing;
using test::Number;
using test::ReadFile;
using test::WriteFile;

// Every entry below a folder with what it holds (a file's bytes, a link's
// target), so that a test can tell that nothing was written, created or
// removed anywhere.
std::map<std::string, std::string> Tree(const std::string& folder) {
    std::map<std::string, std::string> tree;
    for (const std::string& name : Listing(folder)) {
        const std::string path = folder + "/" + name;
        struct stat st {};
        ::lstat(path.c_str(), &st);
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            ssize_t n = ::readlink(path.c_str(), target, sizeof target);
            tree[path] = "-> " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        } else if (S_ISDIR(st.st_mode)) {
            tree[path] = "folder";
            tree.merge(Tree(path));
        } else {
            tree[path] = ReadFile(path);
        }
    }
    return tree;
}

// Writes bytes to a canonical name and closes it: the run-time error number
// of the first refusal, 0 when the file was written.
int WriteThrough(HostFiles& host, const std::string& name, const std::string& bytes) {
    HostOpen opened = host.OpenOutput(name);
    if (opened.error) return Number(opened.error);
    HostTransfer written = host.Write(opened.handle, bytes.data(), bytes.size());
    if (written.error) return Number(written.error);
    return Number(host.Close(opened.handle));
}

// Reads a canonical name whole: the error number, 0 when it was read.
int ReadThrough(HostFiles& host, const std::string& name, std::string* content = nullptr) {
    HostOpen opened = host.OpenInput(name);
    if (opened.error) return Number(opened.error);
    char buffer[512];
    HostTransfer read = host.Read(opened.handle, buffer, sizeof buffer);
    if (content != nullptr) content->assign(buffer, read.count);
    return Number(host.Close(opened.handle));
}

class HostPathsTest : public ::testing::Test {
protected:
    HostPathsTest() {
        char name[] = "/tmp/quorvex-paths-XXXXXX";
        root_ = ::mkdtemp(name);
        ::chmod(root_.c_str(), 0755);
        ::mkdir((root_ + "/board").c_str(), 0755);
    }
    ~HostPathsTest() override { (void)!std::system(("rm -rf '" + root_ + "'").c_str()); }

    // D: at the temporary folder, standing in D:\BOARD.
    std::unique_ptr<HostFiles> Host(const std::string& cwd_below_root = "/board") const {
        DriveRoots roots;
        roots['C' - 'A'] = "/";
        roots['D' - 'A'] = root_;
        return MakePosixHostFiles(roots, root_ + cwd_below_root);
    }

    std::string root_;
};

// The board's user plants links where it may write; the program, run by
// root or by a SysOp who is not root, must not follow them. Links of the
// running user or root, and links in folders nobody else may write, are
// followed as ever.
TEST_F(HostPathsTest, ALinkIsFollowedOnlyWhereNoOtherUserCouldHavePlantedIt) {
    if (!test::CanBecomeOthers()) GTEST_SKIP() << "needs root, to give links and files to other users";
    const gid_t shared_group = 4242;
    struct Folder {
        const char* name;
        mode_t mode;
        uid_t owner;
        gid_t group;
    };
    for (const Folder& f : {Folder{"shared", 01777, 0, 0}, Folder{"open", 0777, 0, 0},
                            Folder{"grouped", 0775, 0, shared_group}, Folder{"theirs", 0755, kBoardUser, 0},
                            Folder{"private", 0700, 0, 0}, Folder{"sysop", 0700, kSysOpUser, kSysOpGroup}}) {
        const std::string path = root_ + "/" + f.name;
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        ASSERT_EQ(::chown(path.c_str(), f.owner, f.group), 0);
        ASSERT_EQ(::chmod(path.c_str(), f.mode), 0);
    }
    WriteFile(root_ + "/private/SECRET", "root's secret", 0600);
    WriteFile(root_ + "/private/ROOTS.DAT", "old", 0600);
    WriteFile(root_ + "/private/THEIRS.DAT", "old", 0600);
    WriteFile(root_ + "/sysop/OWN.DAT", "the SysOp's own", 0600);
    ASSERT_EQ(::chown((root_ + "/sysop/OWN.DAT").c_str(), kSysOpUser, kSysOpGroup), 0);

    struct LinkCase {
        const char* what;
        const char* link;    // below the drive's root
        std::string target;  // what it points to
        uid_t owner;         // of the link
        uid_t runner;        // who runs the program
        const char* name;    // the DOS name opened
        bool output;
        LinkRefusal why;     // None: followed
        std::string written; // the file that then holds "new"
    };
    const std::string secret = root_ + "/private/SECRET";
    const LinkCase cases[] = {
        {"root replacing through the board's link in a sticky shared folder", "shared/QUORVEX.DAT", secret,
         kBoardUser, 0, "D:\\SHARED\\QUORVEX.DAT", true, LinkRefusal::FolderOpenToAll, ""},
        {"root reading through it", "shared/QUORVEX.CFG", secret, kBoardUser, 0, "D:\\SHARED\\QUORVEX.CFG", false,
         LinkRefusal::FolderOpenToAll, ""},
        {"a link in a folder everyone may write, not sticky", "open/QUORVEX.DAT", secret, kBoardUser, 0,
         "D:\\OPEN\\QUORVEX.DAT", true, LinkRefusal::FolderOpenToAll, ""},
        {"a link to a file not there yet, in root's private folder", "shared/NEW.DAT", root_ + "/private/NEW.DAT",
         kBoardUser, 0, "D:\\SHARED\\NEW.DAT", true, LinkRefusal::FolderOpenToAll, ""},
        {"a link as a folder on the way", "shared/PCB", root_ + "/private", kBoardUser, 0,
         "D:\\SHARED\\PCB\\SECRET", true, LinkRefusal::FolderOpenToAll, ""},
        {"a link as a folder on the way, reading", "shared/GEN", root_ + "/private", kBoardUser, 0,
         "D:\\SHARED\\GEN\\SECRET", false, LinkRefusal::FolderOpenToAll, ""},
        {"a folder its group may write", "grouped/QUORVEX.DAT", secret, kBoardUser, 0, "D:\\GROUPED\\QUORVEX.DAT",
         true, LinkRefusal::FolderGroupWritable, ""},
        {"a folder of the board's user", "theirs/QUORVEX.DAT", secret, kBoardUser, 0, "D:\\THEIRS\\QUORVEX.DAT",
         true, LinkRefusal::FolderOfAnotherUser, ""},
        {"a SysOp who is not root, through the board's link to the SysOp's own file", "shared/STATUS.DAT",
         root_ + "/sysop/OWN.DAT", kBoardUser, kSysOpUser, "D:\\SHARED\\STATUS.DAT", true,
         LinkRefusal::FolderOpenToAll, ""},
        {"root's own link in the shared folder", "shared/ROOTS.DAT", root_ + "/private/ROOTS.DAT", 0, 0,
         "D:\\SHARED\\ROOTS.DAT", true, LinkRefusal::None, root_ + "/private/ROOTS.DAT"},
        {"the board's link where only root may write", "board/THEIRS.DAT", "../private/THEIRS.DAT", kBoardUser, 0,
         "D:\\BOARD\\THEIRS.DAT", true, LinkRefusal::None, root_ + "/private/THEIRS.DAT"},
        {"the SysOp's own link in the shared folder", "shared/MINE.DAT", root_ + "/sysop/OWN.DAT", kSysOpUser,
         kSysOpUser, "D:\\SHARED\\MINE.DAT", true, LinkRefusal::None, root_ + "/sysop/OWN.DAT"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string link = root_ + "/" + c.link;
        ASSERT_EQ(::symlink(c.target.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), c.owner, c.owner == 0 ? 0 : c.owner), 0);
        const auto before = Tree(root_);

        if (c.runner != 0) {
            // The SysOp's run: the number is all that comes back.
            int number = AsUser(c.runner, kSysOpGroup, [&] {
                auto host = Host();
                return c.output ? WriteThrough(*host, c.name, "new") : ReadThrough(*host, c.name);
            });
            EXPECT_EQ(number, c.why == LinkRefusal::None ? 0 : 75);
        } else {
            auto host = Host();
            HostOpen opened = c.output ? host->OpenOutput(c.name) : host->OpenInput(c.name);
            if (c.why == LinkRefusal::None) {
                ASSERT_EQ(Number(opened.error), 0) << opened.error.path;
                ASSERT_EQ(host->Write(opened.handle, "new", 3).count, 3u);
                EXPECT_EQ(Number(host->Close(opened.handle)), 0);
            } else {
                // Refused before anything was opened, naming the link, its
                // owner, its folder and why.
                EXPECT_EQ(Number(opened.error), 75);
                EXPECT_EQ(opened.error.failure, HostFailure::UntrustedLink);
                EXPECT_EQ(opened.error.path, link);
                EXPECT_EQ(opened.error.refused.owner, "nobody");
                EXPECT_EQ(opened.error.refused.owner_id, kBoardUser);
                EXPECT_EQ(opened.error.refused.folder, link.substr(0, link.rfind('/')));
                EXPECT_EQ(opened.error.refused.why, c.why);
                if (!opened.error) host->Abandon(opened.handle);
            }
        }

        auto after = Tree(root_);
        if (c.why == LinkRefusal::None) {
            EXPECT_EQ(ReadFile(c.written), "new");
            after.erase(c.written);
            auto expected = before;
            expected.erase(c.written);
            EXPECT_EQ(after, expected) << "the link stays, and nothing else changes";
        } else {
            EXPECT_EQ(after, before) << "nothing written, created or removed";
        }
    }
    EXPECT_EQ(ReadFile(secret), "root's secret");
    EXPECT_EQ(ReadFile(root_ + "/sysop/OWN.DAT"), "new");
}

// The same rule where the drive itself is a folder others may write: the
// drive's root is the user's choice and is taken as it is, but a link in it
// is not followed unless it is the running user's or root's.
TEST_F(HostPathsTest, ALinkInASharedDriveRootIsJudgedToo) {
    if (!test::CanBecomeOthers()) GTEST_SKIP() << "needs root, to give links to other users";
    ASSERT_EQ(::chmod(root_.c_str(), 01777), 0);
    WriteFile(root_ + "/board/QUORVEX.CFG", "C:\\PCB\\STATUS.DAT\r\n");
    ASSERT_EQ(::symlink("board", (root_ + "/BBS").c_str()), 0);
    ASSERT_EQ(::lchown((root_ + "/BBS").c_str(), kBoardUser, kBoardUser), 0);
    auto host = Host("");
    EXPECT_EQ(ReadThrough(*host, "D:\\BOARD\\QUORVEX.CFG"), 0);
    HostOpen through = host->OpenInput("D:\\BBS\\QUORVEX.CFG");
    EXPECT_EQ(through.error.failure, HostFailure::UntrustedLink);
    EXPECT_EQ(through.error.path, root_ + "/BBS");
    // Asking only whether the folder is there passes the same rule.
    EXPECT_EQ(host->FindFolder("D:\\BBS\\QUORVEX.CFG").failure, HostFailure::UntrustedLink);
    EXPECT_EQ(host->FindFolder("D:\\BOARD\\QUORVEX.CFG").failure, HostFailure::None);
}

// A link's target is walked in its own spelling: relative, absolute, through
// "..", to a folder, in a chain, and a loop of links ends.
TEST_F(HostPathsTest, ALinkOfOnesOwnLeadsWhereItPoints) {
    ::mkdir((root_ + "/data").c_str(), 0755);
    ::mkdir((root_ + "/data/Sub").c_str(), 0755);
    WriteFile(root_ + "/data/Sub/real.dat", "real");
    const std::string board = root_ + "/board/";
    ::symlink("../data/Sub/real.dat", (board + "REL.DAT").c_str());
    ::symlink((root_ + "/data/Sub/real.dat").c_str(), (board + "ABS.DAT").c_str());
    ::symlink("./../data/./Sub/../Sub/real.dat", (board + "DOTS.DAT").c_str());
    ::symlink("REL.DAT", (board + "CHAIN.DAT").c_str());
    ::symlink("../data/Sub", (board + "SUB").c_str());
    ::symlink("../data/Sub/", (board + "SLASH").c_str());
    ::symlink("LOOP2", (board + "LOOP1").c_str());
    ::symlink("LOOP1", (board + "LOOP2").c_str());
    auto host = Host();
    struct ReadCase {
        const char* name;
        int error;
    };
    for (const ReadCase& c : {ReadCase{"D:\\BOARD\\REL.DAT", 0}, ReadCase{"D:\\BOARD\\ABS.DAT", 0},
                              ReadCase{"D:\\BOARD\\DOTS.DAT", 0}, ReadCase{"D:\\BOARD\\CHAIN.DAT", 0},
                              // Inside a link's folder, names are DOS names again.
                              ReadCase{"D:\\BOARD\\SUB\\REAL.DAT", 0}, ReadCase{"D:\\BOARD\\SLASH\\REAL.DAT", 0},
                              ReadCase{"D:\\BOARD\\SUB", 75}, ReadCase{"D:\\BOARD\\LOOP1", 76},
                              ReadCase{"D:\\BOARD\\LOOP1\\X", 76}}) {
        std::string content;
        EXPECT_EQ(ReadThrough(*host, c.name, &content), c.error) << c.name;
        if (c.error == 0) {
            EXPECT_EQ(content, "real") << c.name;
        }
    }
    // A new file through a link to a folder lands in that folder.
    EXPECT_EQ(WriteThrough(*host, "D:\\BOARD\\SUB\\NEW.DAT", "new"), 0);
    EXPECT_EQ(ReadFile(root_ + "/data/Sub/NEW.DAT"), "new");
}

// Of two entries that differ only in case, the exact spelling is taken
// where it is there, else the first in byte order; both for reading and
// for the file a write replaces. In a folder far larger than one read of
// its entries the name is found wherever in the listing it comes, and the
// first in byte order is taken even when the other comes in an earlier
// read: the entries made before and after the fillers come first or last
// in a listing in creation order, and as the hash puts them in one in hash
// order.
TEST_F(HostPathsTest, NamesDifferingOnlyInCase) {
    constexpr int kFillers = 4000;
    struct CaseCase {
        const char* what;
        std::vector<const char*> before;
        int fillers;
        std::vector<const char*> after;
        const char* taken;
    };
    const CaseCase cases[] = {
        {"neither exact: the first in byte order", {"quorvex.cfg", "QuorVex.cfg"}, 0, {}, "QuorVex.cfg"},
        {"the exact spelling beside two others", {"quorvex.cfg", "QUORVEX.CFG", "QuorVex.cfg"}, 0, {}, "QUORVEX.CFG"},
        {"only one", {"qUORVEX.cfg"}, 0, {}, "qUORVEX.cfg"},
        {"a large folder: the only match made first", {"QuorVex.cfg"}, kFillers, {}, "QuorVex.cfg"},
        {"a large folder: the only match made last", {}, kFillers, {"QuorVex.cfg"}, "QuorVex.cfg"},
        {"a large folder: two spellings, the later one first in byte order", {"quorvex.cfg"}, kFillers,
         {"QuorVex.cfg"}, "QuorVex.cfg"},
        {"a large folder: two spellings, the earlier one first in byte order", {"QuorVex.cfg"}, kFillers,
         {"quorvex.cfg"}, "QuorVex.cfg"},
    };
    const std::string folder = root_ + "/board/Gen";
    for (const CaseCase& c : cases) {
        SCOPED_TRACE(c.what);
        (void)!std::system(("rm -rf '" + folder + "'").c_str());
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        for (const char* entry : c.before) WriteFile(folder + "/" + entry, entry);
        for (int i = 0; i < c.fillers; ++i) {
            const std::string filler = folder + "/quorvex-" + std::to_string(i) + ".cfg-not-this-one";
            const int fd = ::open(filler.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0) << filler;
            ::close(fd);
        }
        for (const char* entry : c.after) WriteFile(folder + "/" + entry, entry);
        auto host = Host();
        std::string content;
        EXPECT_EQ(ReadThrough(*host, "D:\\BOARD\\GEN\\QUORVEX.CFG", &content), 0);
        EXPECT_EQ(content, c.taken);
        EXPECT_EQ(WriteThrough(*host, "D:\\BOARD\\GEN\\QUORVEX.CFG", "new"), 0);
        EXPECT_EQ(ReadFile(folder + "/" + c.taken), "new");
        EXPECT_EQ(Listing(folder).size(), c.before.size() + std::size_t(c.fillers) + c.after.size())
            << "no entry is added";
    }
}

// A name deeper than most, and a current directory as deep: every folder is
// found in its own spelling, and the name in the current directory is found
// below the working directory itself.
TEST_F(HostPathsTest, DeepNamesAndADeepCurrentDirectory) {
    std::string folder = root_ + "/board";
    for (const char* part : {"one", "Two", "THREE", "four", "Five", "six"}) {
        folder += "/";
        folder += part;
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    }
    WriteFile(folder + "/deep.txt", "deep");
    const std::string name = "D:\\BOARD\\ONE\\TWO\\THREE\\FOUR\\FIVE\\SIX\\DEEP.TXT";
    for (const std::string cwd : {"/board", "/board/one/Two/THREE/four/Five/six"}) {
        SCOPED_TRACE(cwd);
        auto host = Host(cwd);
        std::string content;
        EXPECT_EQ(ReadThrough(*host, name, &content), 0);
        EXPECT_EQ(content, "deep");
        EXPECT_EQ(WriteThrough(*host, "D:\\BOARD\\ONE\\TWO\\THREE\\FOUR\\FIVE\\SIX\\NEW.TXT", cwd), 0);
        EXPECT_EQ(ReadFile(folder + "/NEW.TXT"), cwd);
        EXPECT_EQ(host->FindFolder("D:\\BOARD\\ONE\\TWO\\THREE\\FOUR\\FIVE\\SEVEN\\X.TXT").failure,
                  HostFailure::Missing);
    }
    // The same walk with the working directory's folders spelled otherwise
    // on the way: a sibling differing in case is not taken for it.
    ASSERT_EQ(::mkdir((root_ + "/board/one/Two/THREE/four/FIVE").c_str(), 0755), 0);
    auto host = Host("/board/one/Two/THREE/four/Five/six");
    EXPECT_EQ(ReadThrough(*host, name), 0);
}

// The host paths are built in buffers of the longest path the host takes:
// a file whose whole path is one byte short of PATH_MAX is written and read
// as any other; one a byte longer is refused as too long for the host (64),
// with its whole path in the message and nothing made, never cut short.
TEST_F(HostPathsTest, AWholePathAtTheHostsLimit) {
    const std::string leaf = "X.DAT";
    for (const std::size_t whole : {std::size_t{PATH_MAX - 1}, std::size_t{PATH_MAX}}) {
        SCOPED_TRACE(whole);
        // A folder of whole - 6 bytes, so that "folder/X.DAT" is whole long.
        const std::size_t wanted = whole - 1 - leaf.size();
        std::string folder = root_ + "/" + std::to_string(whole);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        while (folder.size() < wanted) {
            const std::size_t part = std::min<std::size_t>(200, wanted - folder.size() - 1);
            folder += "/" + std::string(part == 0 ? 1 : part, 'a');
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0) << folder.size();
        }
        ASSERT_EQ(folder.size(), wanted);
        DriveRoots roots;
        roots['D' - 'A'] = folder;
        auto host = MakePosixHostFiles(roots, root_);
        const std::string path = folder + "/" + leaf;

        HostOpen written = host->OpenOutput("D:\\X.DAT");
        if (whole < PATH_MAX) {
            ASSERT_FALSE(written.error) << Number(written.error);
            EXPECT_EQ(written.path, path);
            ASSERT_EQ(host->Write(written.handle, "at the limit", 12).count, 12U);
            ASSERT_FALSE(host->Close(written.handle));
            std::string content;
            EXPECT_EQ(ReadThrough(*host, "D:\\X.DAT", &content), 0);
            EXPECT_EQ(content, "at the limit");
            continue;
        }
        EXPECT_EQ(written.error.failure, HostFailure::NameTooLong);
        EXPECT_EQ(Number(written.error), 64);
        EXPECT_EQ(written.error.path, path);
        EXPECT_EQ(Listing(folder), std::vector<std::string>{});
        // A file there, made through its folder, is not read either.
        const int folder_fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY);
        ASSERT_GE(folder_fd, 0);
        const int made = ::openat(folder_fd, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(made, 0);
        ::close(made);
        ::close(folder_fd);
        HostOpen read = host->OpenInput("D:\\X.DAT");
        EXPECT_EQ(read.error.failure, HostFailure::NameTooLong);
        EXPECT_EQ(Number(read.error), 64);
        EXPECT_EQ(read.error.path, path);
    }
}

// The drive whose root holds the working directory is current, and a
// sibling whose name only starts with the root's name is no part of it.
TEST_F(HostPathsTest, ASiblingOfTheDriveRootIsOutsideTheDrive) {
    ::mkdir((root_ + "/board2").c_str(), 0755);
    WriteFile(root_ + "/board2/QUORVEX.CFG", "there");
    DriveRoots roots;
    roots['C' - 'A'] = root_ + "/board";
    auto host = MakePosixHostFiles(roots, root_ + "/board2");
    HostDirectory current = host->CurrentDirectory('C');
    EXPECT_EQ(current.error.failure, HostFailure::NoCurrentDirectory);
    EXPECT_EQ(Number(current.error), 68);
    EXPECT_EQ(current.error.path, root_ + "/board2");
    // Inside the root it is the drive's own.
    auto inside = MakePosixHostFiles(roots, root_ + "/board");
    EXPECT_FALSE(inside->CurrentDirectory('C').error);
    EXPECT_EQ(inside->CurrentDrive(), 'C');
}

// The walk in one call where the host has it, and component by component
// where it has not, find the same files and refuse the same links.
class NoWholePathOpen final : public HostCalls {
public:
    int OpenWithoutLinks(int, const char*, int) override {
        errno = ENOSYS;
        return -1;
    }
};

TEST_F(HostPathsTest, TheWalkIsTheSameWithoutTheOneCallOpen) {
    ::mkdir((root_ + "/board/Gen").c_str(), 0755);
    WriteFile(root_ + "/board/Gen/STATUS.DAT", "status");
    ::symlink("Gen", (root_ + "/board/LINKED").c_str());
    NoWholePathOpen calls;
    DriveRoots roots;
    roots['D' - 'A'] = root_;
    auto host = MakePosixHostFiles(roots, root_ + "/board", calls);
    std::string content;
    EXPECT_EQ(ReadThrough(*host, "D:\\BOARD\\GEN\\STATUS.DAT", &content), 0);
    EXPECT_EQ(content, "status");
    EXPECT_EQ(ReadThrough(*host, "D:\\BOARD\\LINKED\\STATUS.DAT", &content), 0);
    EXPECT_EQ(ReadThrough(*host, "D:\\BOARD\\GEN\\NONE.DAT"), 53);
    EXPECT_EQ(ReadThrough(*host, "D:\\BOARD\\NONE\\X.DAT"), 76);
    EXPECT_EQ(WriteThrough(*host, "D:\\BOARD\\GEN\\STATUS.DAT", "new"), 0);
    EXPECT_EQ(ReadFile(root_ + "/board/Gen/STATUS.DAT"), "new");
    if (test::CanBecomeOthers()) {
        ASSERT_EQ(::chmod((root_ + "/board").c_str(), 01777), 0);
        ASSERT_EQ(::lchown((root_ + "/board/LINKED").c_str(), kBoardUser, kBoardUser), 0);
        EXPECT_EQ(host->OpenInput("D:\\BOARD\\LINKED\\STATUS.DAT").error.failure, HostFailure::UntrustedLink);
    }
}

// No descriptor left (ulimit -n), wherever on the way the host refuses one:
// a file to read is 53, as when the open of the file itself is refused, and
// a file to write is 67. A missing folder stays what it is.
class NoDescriptorLeft final : public HostCalls {
public:
    int OpenAt(int, const char*, int, mode_t) override {
        errno = EMFILE;
        return -1;
    }
    int OpenWithoutLinks(int, const char*, int) override {
        errno = EMFILE;
        return -1;
    }
};

TEST_F(HostPathsTest, NoDescriptorLeftIs53ForReadingAnd67ForWriting) {
    ::mkdir((root_ + "/board/Gen").c_str(), 0755);
    WriteFile(root_ + "/board/Gen/STATUS.DAT", "status");
    WriteFile(root_ + "/board/QUORVEX.CFG", "\r\n");
    NoDescriptorLeft calls;
    DriveRoots roots;
    roots['D' - 'A'] = root_;
    auto host = MakePosixHostFiles(roots, root_ + "/board", calls);
    EXPECT_EQ(ReadThrough(*host, "D:\\BOARD\\QUORVEX.CFG"), 53);
    EXPECT_EQ(ReadThrough(*host, "D:\\BOARD\\GEN\\STATUS.DAT"), 53);
    EXPECT_EQ(WriteThrough(*host, "D:\\BOARD\\GEN\\STATUS.DAT", "new"), 67);
    EXPECT_EQ(ReadFile(root_ + "/board/Gen/STATUS.DAT"), "status");
}

// The working directory is opened once at start; where no descriptor was
// left for it then, every walk from it says so (53 to read, 67 to write),
// and never that the folder, which is there, does not exist.
TEST_F(HostPathsTest, NoDescriptorLeftForTheWorkingDirectoryIsToldAsSuch) {
    WriteFile(root_ + "/board/QUORVEX.CFG", "\r\n");
    // A host made and used once first: the undefined-behaviour checker looks
    // at an object's type through a pipe the first time it meets the type,
    // which it could not open once no descriptor is left.
    ASSERT_FALSE(Host()->OpenInput("D:\\BOARD\\QUORVEX.CFG").error);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const int lowest_free = ::dup(STDERR_FILENO);
    ASSERT_GE(lowest_free, 0);
    ::close(lowest_free);
    rlimit none_left = limit;
    none_left.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none_left), 0);
    auto host = Host();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    const HostOpen read = host->OpenInput("D:\\BOARD\\QUORVEX.CFG");
    EXPECT_EQ(read.error.failure, HostFailure::TooManyOpen);
    EXPECT_EQ(Number(read.error), 53);
    const HostOpen written = host->OpenOutput("D:\\BOARD\\STATUS.DAT");
    EXPECT_EQ(written.error.failure, HostFailure::TooManyOpen);
    EXPECT_EQ(Number(written.error), 67);
    EXPECT_EQ(Listing(root_ + "/board"), std::vector<std::string>{"QUORVEX.CFG"});
}

// The host calls a walk makes, recorded: the name each call looked up in a
// folder (a descriptor's own calls take ""), and the whole-path opens.
class RecordingCalls final : public HostCalls {
public:
    explicit RecordingCalls(bool whole_path_open) : whole_path_open_(whole_path_open) {}

    int OpenAt(int folder, const char* name, int flags, mode_t mode) override {
        Record(folder, name);
        return HostCalls::OpenAt(folder, name, flags, mode);
    }
    int OpenWithoutLinks(int folder, const char* path, int flags) override {
        whole_paths.emplace_back(folder, path);
        if (!whole_path_open_) {
            errno = ENOSYS;
            return -1;
        }
        return HostCalls::OpenWithoutLinks(folder, path, flags);
    }
    int StatAt(int folder, const char* name, struct stat* st, int flags) override {
        Record(folder, name);
        return HostCalls::StatAt(folder, name, st, flags);
    }
    ssize_t ReadLinkAt(int folder, const char* name, char* buffer, std::size_t size) override {
        Record(folder, name);
        return HostCalls::ReadLinkAt(folder, name, buffer, size);
    }
    int AccessAt(int folder, const char* name, int mode, int flags) override {
        Record(folder, name);
        return HostCalls::AccessAt(folder, name, mode, flags);
    }

    // How many times each name was looked up in a folder.
    std::map<std::string, int> lookups;
    // The paths opened from the process's working directory by their text.
    std::vector<std::string> from_working_directory;
    std::vector<std::pair<int, std::string>> whole_paths;

private:
    void Record(int folder, const char* name) {
        const std::string looked_up = name;
        // A descriptor opened again through /proc names no folder's entry,
        // and the host's root, where a link's absolute target starts, none
        // that another user could rename.
        if (looked_up.starts_with("/proc/self/fd/") || looked_up == "/") return;
        if (folder == AT_FDCWD) from_working_directory.push_back(looked_up);
        if (!looked_up.empty() && looked_up != "." && looked_up != "..") ++lookups[looked_up];
    }
    bool whole_path_open_;
};

// Walked component by component, each name is looked up once, from the
// folder the walk holds: what it is, whose it is and where a link leads are
// read from its descriptor, never by its name again, so that no entry
// renamed in between can stand in for the one judged. A name in another
// case is its exact spelling tried, the folder listed, and the spelling
// found opened: each spelling once.
TEST_F(HostPathsTest, EachComponentIsLookedUpOnceAndJudgedOnItsDescriptor) {
    ::mkdir((root_ + "/board/Gen").c_str(), 0755);
    WriteFile(root_ + "/board/Gen/STATUS.DAT", "status");
    ASSERT_EQ(::symlink("Gen", (root_ + "/board/LINKED").c_str()), 0);
    ASSERT_EQ(::symlink("STATUS.DAT", (root_ + "/board/Gen/LINK.DAT").c_str()), 0);
    // A target through "..", and one from the host's root: every folder of
    // it once too (".." is no name).
    ASSERT_EQ(::symlink("../board/Gen/STATUS.DAT", (root_ + "/board/UP.DAT").c_str()), 0);
    ASSERT_EQ(::symlink((root_ + "/board/Gen/STATUS.DAT").c_str(), (root_ + "/board/ABS.DAT").c_str()), 0);
    std::map<std::string, int> from_root{{"ABS.DAT", 1}, {"board", 1}, {"Gen", 1}, {"STATUS.DAT", 1}};
    for (std::size_t from = 1, slash = 0; (slash = root_.find('/', from)) != std::string::npos || from < root_.size();
         from = slash + 1) {
        if (slash == std::string::npos) slash = root_.size();
        ++from_root[root_.substr(from, slash - from)];
    }
    struct WalkCase {
        const char* name;
        bool write;
        std::map<std::string, int> lookups;
    };
    const WalkCase cases[] = {
        {"D:\\BOARD\\UP.DAT", false, {{"UP.DAT", 1}, {"board", 1}, {"Gen", 1}, {"STATUS.DAT", 1}}},
        {"D:\\BOARD\\ABS.DAT", true, from_root},
        {"D:\\BOARD\\GEN\\STATUS.DAT", false, {{"GEN", 1}, {"Gen", 1}, {"STATUS.DAT", 1}}},
        {"D:\\BOARD\\LINKED\\STATUS.DAT", false, {{"LINKED", 1}, {"Gen", 1}, {"STATUS.DAT", 1}}},
        {"D:\\BOARD\\GEN\\LINK.DAT", false, {{"GEN", 1}, {"Gen", 1}, {"LINK.DAT", 1}, {"STATUS.DAT", 1}}},
        {"D:\\BOARD\\LINKED\\LINK.DAT", true, {{"LINKED", 1}, {"Gen", 1}, {"LINK.DAT", 1}, {"STATUS.DAT", 1}}},
        {"D:\\BOARD\\LINKED\\NEW.DAT", true, {{"LINKED", 1}, {"Gen", 1}, {"NEW.DAT", 1}}},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCalls calls(false);
        DriveRoots roots;
        roots['D' - 'A'] = root_;
        auto host = MakePosixHostFiles(roots, root_ + "/board", calls);
        HostOpen opened = c.write ? host->OpenOutput(c.name) : host->OpenInput(c.name);
        ASSERT_FALSE(opened.error) << Number(opened.error) << " " << opened.error.path;
        EXPECT_EQ(opened.path, root_ + "/board/Gen/" + (c.write && c.lookups.count("NEW.DAT") ? "NEW.DAT" : "STATUS.DAT"));
        host->Abandon(opened.handle);
        EXPECT_EQ(calls.lookups, c.lookups);
        EXPECT_EQ(calls.from_working_directory, std::vector<std::string>{})
            << "the walk starts from the working directory held, never from its path";
    }
}

// The whole rest of a path in one call is taken from the folder held, as a
// path relative to it that no link may be on; the drive's root is opened
// from its variable once, however many walks start there.
TEST_F(HostPathsTest, TheOneCallOpenStartsFromAHeldFolderAndARootIsOpenedOnce) {
    ::mkdir((root_ + "/data").c_str(), 0755);
    WriteFile(root_ + "/data/ONE.DAT", "one");
    WriteFile(root_ + "/board/HERE.DAT", "here");
    RecordingCalls calls(true);
    DriveRoots roots;
    roots['D' - 'A'] = root_;
    auto host = MakePosixHostFiles(roots, root_ + "/board", calls);
    for (const char* name : {"D:\\DATA\\ONE.DAT", "D:\\DATA\\ONE.DAT", "D:\\BOARD\\HERE.DAT"})
        EXPECT_EQ(ReadThrough(*host, name), 0) << name;
    EXPECT_EQ(WriteThrough(*host, "D:\\DATA\\TWO.DAT", "two"), 0);
    EXPECT_EQ(calls.from_working_directory, std::vector<std::string>{root_}) << "the root, once";
    ASSERT_EQ(calls.whole_paths.size(), 4u);
    for (const auto& [folder, path] : calls.whole_paths) {
        EXPECT_NE(folder, AT_FDCWD) << path;
        EXPECT_FALSE(path.starts_with("/")) << path;
    }
    EXPECT_EQ(calls.whole_paths[0].second, "DATA/ONE.DAT");
    EXPECT_EQ(calls.whole_paths[2].second, "HERE.DAT");
    EXPECT_EQ(calls.whole_paths[3].second, "DATA");
}

// The one rule for the folder of a host path, which the walk's ".." and the
// standard-error lines both follow.
TEST(HostPathFolders, TheFolderOfAPathIsWhatComesBeforeItsLastSlash) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/srv/dos/c/QUORVEX.CFG", "/srv/dos/c"},
        {"/QUORVEX.CFG", "/"},
        {"/", "/"},
        {"~/status", "~"},
        {"status", "/"},
    };
    for (const auto& [path, folder] : cases) EXPECT_EQ(FolderOfPath(path), folder) << path;
}

}  // namespace
}  // namespace quorvex
