// The real program writing the display file among what others do in its
// folder: a reader that keeps its lock on the file, and a folder crowded
// with names.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>

#include "e2e/pty_harness.h"
#include "shared/address_sanitizer.h"
#include "shared/other_users.h"
#include "shared/unwritable_folder.h"

namespace {

using quorvex::test::PipeRun;
using quorvex::test::Program;
using quorvex::test::RunWithPipes;
using quorvex::test::ScratchDir;

// Drive C: with its configuration naming C:\GEN\QUORVEX.DAT.
class DisplayFileWrites : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::chmod(c_.Path().c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(Host("GEN").c_str(), 0755), 0);
        c_.Write("QUORVEX.CFG", "C:\\GEN\\QUORVEX.DAT\r\n");
    }

    std::string Host(const std::string& below) const { return c_.Path() + "/" + below; }

    PipeRun Run(int timeout_ms = 10000, std::function<void()> before_exec = {}) const {
        Program program{.binary = QUORVEX_BINARY,
                        .env = {{"QUORVEX_DRIVE_C", c_.Path()}},
                        .cwd = c_.Path(),
                        .before_exec = std::move(before_exec)};
        return RunWithPipes(program, "3\r", timeout_ms);
    }

    ScratchDir c_;
};

// A child that holds a shared lock on a file until told to let go: as the
// board's user, who may only read the file, where the test can become
// another user.
class LockHolder {
public:
    explicit LockHolder(const std::string& path) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            if (quorvex::test::CanBecomeOthers() &&
                (::setgroups(0, nullptr) != 0 || ::setresgid(quorvex::test::kBoardGroup, quorvex::test::kBoardGroup,
                                                             quorvex::test::kBoardGroup) != 0 ||
                 ::setresuid(quorvex::test::kBoardUser, quorvex::test::kBoardUser, quorvex::test::kBoardUser) != 0))
                ::_exit(2);
            int fd = ::open(path.c_str(), O_RDONLY);
            if (fd < 0 || ::flock(fd, LOCK_SH) != 0) ::_exit(3);
            (void)!::write(ready[1], "x", 1);
            char byte;
            (void)!::read(release[0], &byte, 1);  // the end of the pipe: let go
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char byte;
        holding_ = child_ > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~LockHolder() {
        if (release_ >= 0) ::close(release_);
        if (child_ > 0) ::waitpid(child_, nullptr, 0);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool holding() const { return holding_; }

private:
    pid_t child_ = -1;
    int release_ = -1;
    bool holding_ = false;
};

// The display file is written in place (its folder takes no new file)
// while a reader keeps its lock for the whole run: the run waits for it
// about 3 s, then writes the file all the same, ends with 0 and says so on
// standard error.
TEST_F(DisplayFileWrites, AReadersLockHeldOnIsWaitedForThenWrittenPast) {
    c_.Write("GEN/QUORVEX.DAT", "@X0Fthe old status\r\n");
    ASSERT_EQ(::chmod(Host("GEN/QUORVEX.DAT").c_str(), 0644), 0);
    quorvex::test::UnwritableFolder sealed(Host("GEN"));
    if (!sealed.ready()) GTEST_SKIP() << "the folder could not be made to refuse new files";
    LockHolder reader(Host("GEN/QUORVEX.DAT"));
    ASSERT_TRUE(reader.holding());

    const auto start = std::chrono::steady_clock::now();
    PipeRun run = Run(20000);
    const auto waited = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(run.status.code, 0) << run.out << run.err;
    EXPECT_NE(c_.Read("GEN/QUORVEX.DAT").find("At work."), std::string::npos) << c_.Read("GEN/QUORVEX.DAT");
    EXPECT_EQ(run.err, "quorvex: warning: 'C:\\GEN\\QUORVEX.DAT': " + Host("GEN/QUORVEX.DAT") +
                           " stayed locked by another program for 3 seconds and was written all the same; a program "
                           "that keeps its lock so long may have read it while it changed (fuser -v " +
                           Host("GEN/QUORVEX.DAT") + " shows which)\n");
    EXPECT_GE(waited, std::chrono::milliseconds(2500)) << "the lock is waited for about 3 s";
    EXPECT_LE(waited, std::chrono::milliseconds(8000)) << "and not much longer";
}

// A folder flooded with names like those of new files (200,000 of them,
// as another user who may write the board folder can make): a run costs
// what it costs in an empty folder, for it never lists the folder; under a
// limit of 16,000 KiB of address space it writes the display file and ends
// with 0.
TEST_F(DisplayFileWrites, AFolderFloodedWithNamesCostsARunNothing) {
    c_.Write("GEN/QUORVEX.DAT", "@X0Fthe old status\r\n");
    const auto empty_start = std::chrono::steady_clock::now();
    ASSERT_EQ(Run().status.code, 0);
    const auto empty_run = std::chrono::steady_clock::now() - empty_start;

    constexpr int kNames = 200000;
    constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const int folder = ::open(Host("GEN").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    for (int i = 0; i < kNames; ++i) {
        std::string name = ".QUORVEX.DAT.";
        for (int k = 0, n = i; k < 6; ++k, n /= static_cast<int>(kLetters.size()))
            name += kLetters[static_cast<std::size_t>(n) % kLetters.size()];
        const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
    }
    ::close(folder);

    // AddressSanitizer reserves more address space than the limit allows.
    constexpr bool kLimited = !quorvex::test::kAddressSanitizer;
    const auto start = std::chrono::steady_clock::now();
    PipeRun run = Run(10000, [] {
        const rlimit limit{16000 * 1024, 16000 * 1024};
        if (kLimited && ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    });
    const auto flooded_run = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.status.code, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(c_.Read("GEN/QUORVEX.DAT").find("At work."), std::string::npos);
    EXPECT_LE(flooded_run, empty_run * 5 + std::chrono::milliseconds(200));
}

}  // namespace
