// A file written in place, in a folder that takes no new file: whole or not
// at all, among other runs, readers and signals.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/host_failure_numbers.h"
#include "platform/files/posix_host_files.h"
#include "platform/process/signal_cleanup.h"
#include "shared/address_sanitizer.h"
#include "shared/folder_listing.h"
#include "shared/host_file_fixtures.h"
#include "shared/unwritable_folder.h"

namespace quorvex {
namespace {

using test::Listing;
using test::Number;
using test::ReadFile;
using test::WriteFile;
using test::UnwritableFolder;

int Wait(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    return status;
}

// D:\GEN is a folder that takes no new file, holding STATUS.DAT.
class InPlaceWriterTest : public ::testing::Test {
protected:
    InPlaceWriterTest() {
        char name[] = "/tmp/quorvex-in-place-XXXXXX";
        root_ = ::mkdtemp(name);
        gen_ = root_ + "/Gen";
        ::mkdir(gen_.c_str(), 0755);
        file_ = gen_ + "/STATUS.DAT";
    }
    ~InPlaceWriterTest() override {
        folder_.reset();
        (void)!std::system(("rm -rf '" + root_ + "'").c_str());
    }

    // Makes the folder refuse new files; false where the host cannot.
    bool Seal() {
        folder_ = std::make_unique<UnwritableFolder>(gen_);
        return folder_->ready();
    }

    std::unique_ptr<HostFiles> Host(HostCalls& calls = SystemCalls()) const {
        DriveRoots roots;
        roots['D' - 'A'] = root_;
        return MakePosixHostFiles(roots, root_, calls);
    }

    // Writes content to D:\GEN\STATUS.DAT as a run does: the refusal's
    // number, at the write or the close, 0 for none.
    static int Write(HostFiles& host, const std::string& content) {
        HostOpen opened = host.OpenOutput("D:\\GEN\\STATUS.DAT");
        if (opened.error) return Number(opened.error);
        HostTransfer written = host.Write(opened.handle, content.data(), content.size());
        if (written.error) {
            host.Abandon(opened.handle);
            return Number(written.error);
        }
        return Number(host.Close(opened.handle));
    }

    std::string root_;
    std::string gen_;
    std::string file_;
    std::unique_ptr<UnwritableFolder> folder_;
};

// Three runs writing versions of different lengths at once, and a reader
// beside them as a run reads: after every write the file is one version
// whole (never one cut to another's length, never a mix), and every read
// sees one version whole.
TEST_F(InPlaceWriterTest, RunsAtOnceLeaveOneVersionWhole) {
    std::vector<std::string> versions;
    for (int i = 0; i < 3; ++i) versions.push_back(std::string(40 + 90 * i, static_cast<char>('a' + i)) + "\r\n");
    const std::string first = "the first version, longer than some\r\n";
    WriteFile(file_, first, 0666);
    if (!Seal()) GTEST_SKIP() << "the folder could not be made to refuse new files";
    std::set<std::string> whole(versions.begin(), versions.end());
    whole.insert(first);

    constexpr int kRounds = 150;
    std::vector<pid_t> children;
    for (const std::string& version : versions) {
        pid_t child = ::fork();
        if (child == 0) {
            auto host = Host();
            for (int round = 0; round < kRounds; ++round)
                if (Write(*host, version) != 0) ::_exit(2);
            ::_exit(0);
        }
        children.push_back(child);
    }
    pid_t reader = ::fork();
    if (reader == 0) {
        auto host = Host();
        for (int round = 0; round < 3 * kRounds; ++round) {
            HostOpen opened = host->OpenInput("D:\\GEN\\STATUS.DAT");
            if (opened.error) ::_exit(2);
            std::string seen;
            char buffer[512];
            for (HostTransfer read; (read = host->Read(opened.handle, buffer, sizeof buffer)).count > 0;)
                seen.append(buffer, read.count);
            host->Close(opened.handle);
            if (!whole.contains(seen)) ::_exit(3);
        }
        ::_exit(0);
    }
    for (pid_t child : children) {
        int status = Wait(child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed: " << status;
    }
    int status = Wait(reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader saw a torn file (3): " << status;
    EXPECT_TRUE(whole.contains(ReadFile(file_))) << ReadFile(file_);
    EXPECT_EQ(Listing(gen_), std::vector<std::string>{"STATUS.DAT"});
}

// A TERM that arrives in the middle of the write lands after it: the file
// is whole, then the run dies of the signal.
class TermInTheFirstWrite final : public HostCalls {
public:
    ssize_t WriteAt(int fd, const void* data, std::size_t size, off_t offset) override {
        if (!sent_) {
            sent_ = true;
            ssize_t n = HostCalls::WriteAt(fd, data, 1, offset);
            ::raise(SIGTERM);
            return n;
        }
        return HostCalls::WriteAt(fd, data, size, offset);
    }

private:
    bool sent_ = false;
};

TEST_F(InPlaceWriterTest, ASignalInTheMiddleLandsAfterTheFileIsWhole) {
    WriteFile(file_, "@X09old line one\r\n@X0Aold line two\r\n", 0666);
    if (!Seal()) GTEST_SKIP() << "the folder could not be made to refuse new files";
    const std::string content = "Around.\r\n";
    pid_t child = ::fork();
    if (child == 0) {
        InstallSignalHandlers();
        TermInTheFirstWrite calls;
        auto host = Host(calls);
        Write(*host, content);
        ::_exit(0);
    }
    int status = Wait(child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(ReadFile(file_), content);
}

// A write the host refuses half way (here the file-size limit, 1 KiB, that
// the new content goes past) puts the old bytes back, whatever the old
// file's length: the file is as it was, and the close reports the refusal.
TEST_F(InPlaceWriterTest, ARefusedWriteLeavesTheOldContentOfAnyLength) {
    WriteFile(file_, "", 0666);
    if (!Seal()) GTEST_SKIP() << "the folder could not be made to refuse new files";
    for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{511}, std::size_t{4097},
                               std::size_t{1} << 20, (std::size_t{1} << 20) + 1, std::size_t{3} << 20}) {
        SCOPED_TRACE("an old file of " + std::to_string(length) + " bytes");
        std::string old(length, 'o');
        for (std::size_t i = 0; i < length; i += 97) old[i] = static_cast<char>('A' + i % 26);
        {
            std::ofstream(file_, std::ios::binary | std::ios::trunc) << old;
        }
        pid_t child = ::fork();
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{1024, 1024};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
            auto host = Host();
            ::_exit(Write(*host, std::string(3000, 'n')));
        }
        int status = Wait(child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 61);
        EXPECT_TRUE(ReadFile(file_) == old) << "the file holds " << ReadFile(file_).size() << " bytes";
    }
}

// An old file that cannot be kept to be put back (no memory for it) is not
// written at all: the close reports it, and the file stays as it was.
TEST_F(InPlaceWriterTest, AnOldFileThatCannotBeKeptIsNotWritten) {
    if (test::kAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer ends the process where an allocation fails, instead of throwing";
    WriteFile(file_, "", 0666);
    constexpr off_t kLength = off_t{256} << 20;  // sparse: no room on the disk
    ASSERT_EQ(::truncate(file_.c_str(), kLength), 0);
    if (!Seal()) GTEST_SKIP() << "the folder could not be made to refuse new files";
    pid_t child = ::fork();
    if (child == 0) {
        auto host = Host();
        HostOpen opened = host->OpenOutput("D:\\GEN\\STATUS.DAT");
        if (opened.error) ::_exit(2);
        if (host->Write(opened.handle, "new\r\n", 5).error) ::_exit(3);
        // No room left for the old content, as under a tight limit of
        // memory.
        struct rlimit limit {};
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("VmSize:")) limit.rlim_cur = limit.rlim_max = std::stoul(line.substr(7)) * 1024 + (16 << 20);
        if (limit.rlim_cur == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(4);
        ::_exit(Number(host->Close(opened.handle)));
    }
    int status = Wait(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    struct stat st {};
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, kLength);
    char start[5] = {};
    std::ifstream(file_, std::ios::binary).read(start, sizeof start);
    EXPECT_EQ(std::string(start, sizeof start), std::string(5, '\0'));
}

// A file that may be written but not read (its read permission withheld)
// is opened again for writing alone, and written.
class NoReadAndWrite final : public HostCalls {
public:
    int OpenAt(int folder, const char* name, int flags, mode_t mode) override {
        if ((flags & O_ACCMODE) == O_RDWR) {
            ++refused;
            errno = EACCES;
            return -1;
        }
        return HostCalls::OpenAt(folder, name, flags, mode);
    }
    int refused = 0;
};

TEST_F(InPlaceWriterTest, AFileThatMayOnlyBeWrittenIsOpenedForWritingAlone) {
    WriteFile(file_, "the old content, longer than the new\r\n", 0666);
    if (!Seal()) GTEST_SKIP() << "the folder could not be made to refuse new files";
    NoReadAndWrite calls;
    auto host = Host(calls);
    EXPECT_EQ(Write(*host, "new\r\n"), 0);
    EXPECT_GT(calls.refused, 0);
    EXPECT_EQ(ReadFile(file_), "new\r\n");
}

// Another program's lock on the file is waited for while it is short; one
// held on and on is waited for about 3 s, then the file is written all the
// same and the close says so: no reader can keep it from being written.
class LockAlwaysHeld final : public HostCalls {
public:
    int Lock(int, int) override {
        errno = EWOULDBLOCK;
        return -1;
    }
    void Pause(int milliseconds) override { waited_ms += milliseconds; }
    int waited_ms = 0;
};

TEST_F(InPlaceWriterTest, ALockHeldElsewhereIsWaitedForAWhileThenWrittenPast) {
    WriteFile(file_, "old content\r\n", 0666);
    if (!Seal()) GTEST_SKIP() << "the folder could not be made to refuse new files";

    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    pid_t holder = ::fork();
    if (holder == 0) {
        int fd = ::open(file_.c_str(), O_RDONLY);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(2);
        (void)!::write(pipe_fds[1], "x", 1);
        ::usleep(300 * 1000);
        ::_exit(0);
    }
    char ready;
    ASSERT_EQ(::read(pipe_fds[0], &ready, 1), 1);
    auto host = Host();
    HostOpen opened = host->OpenOutput("D:\\GEN\\STATUS.DAT");
    ASSERT_EQ(Number(opened.error), 0);
    ASSERT_EQ(Number(host->Write(opened.handle, "new\r\n", 5).error), 0);
    HostError closed = host->Close(opened.handle);
    EXPECT_EQ(Number(closed), 0);
    EXPECT_EQ(closed.notice, HostNotice::None) << "a short lock is waited for, and nothing said";
    EXPECT_EQ(ReadFile(file_), "new\r\n");
    EXPECT_EQ(Wait(holder), 0);

    LockAlwaysHeld held;
    auto waiting = Host(held);
    opened = waiting->OpenOutput("D:\\GEN\\STATUS.DAT");
    ASSERT_EQ(Number(opened.error), 0);
    ASSERT_EQ(Number(waiting->Write(opened.handle, "newer\r\n", 7).error), 0);
    closed = waiting->Close(opened.handle);
    EXPECT_EQ(Number(closed), 0);
    EXPECT_EQ(closed.notice, HostNotice::WrittenThoughLocked);
    EXPECT_EQ(closed.path, file_);
    EXPECT_EQ(ReadFile(file_), "newer\r\n");
    EXPECT_GE(held.waited_ms, 2500) << "the lock is waited for about 3 s";
    EXPECT_LE(held.waited_ms, 4000) << "and no longer";

    // A reader waits as long, then reads all the same.
    held.waited_ms = 0;
    HostOpen read = waiting->OpenInput("D:\\GEN\\STATUS.DAT");
    ASSERT_EQ(Number(read.error), 0);
    char buffer[16];
    EXPECT_EQ(waiting->Read(read.handle, buffer, sizeof buffer).count, 7u);
    waiting->Close(read.handle);
    EXPECT_GE(held.waited_ms, 2500);
    EXPECT_LE(held.waited_ms, 4000);
}

}  // namespace
}  // namespace quorvex
