// The real program with redirected standard input and output: the error
// report byte for byte, a file given up at an error end, and a real full
// disk that leaves the old display file whole.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string MakeTempFolder() {
    char name[] = "/tmp/quorvex-e2e-XXXXXX";
    const char* made = ::mkdtemp(name);
    EXPECT_NE(made, nullptr);
    return made != nullptr ? made : "";
}

void RemoveTree(const std::string& path) {
    if (!path.empty()) (void)!std::system(("rm -rf '" + path + "'").c_str());
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct Finished {
    std::string out;
    int status = -1;  // the exit status, or -1 when the program did not exit
};

// Runs the program in a folder with standard input from a file (or
// /dev/null) and standard output into a pipe. Only the drives given are
// mapped (C: stays "/"); a run that hangs is killed after 30 seconds.
Finished RunProgram(const std::string& folder, const std::string& input_file,
               const std::vector<std::pair<std::string, std::string>>& environment,
               const std::vector<std::string>& arguments = {}) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {};
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        int in = ::open(input_file.empty() ? "/dev/null" : input_file.c_str(), O_RDONLY);
        int null = ::open("/dev/null", O_WRONLY);
        if (in < 0 || null < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(pipe_fds[1], 1);
        ::dup2(null, 2);
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            ::unsetenv((std::string("QUORVEX_DRIVE_") + letter).c_str());
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(QUORVEX_BINARY)};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::alarm(30);
        ::execv(QUORVEX_BINARY, argv.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    Finished run;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        run.out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

// The report line: the message, the module, and an address of two groups
// of four upper-case hexadecimal digits.
bool IsReportLine(std::string_view line, std::string_view message) {
    std::string head = std::string(message) + " in module QUORVEXB at address ";
    if (line.size() != head.size() + 11 || !line.starts_with(head) || !line.ends_with("\r\n")) return false;
    std::string_view address = line.substr(head.size(), 9);
    for (std::size_t i = 0; i < address.size(); ++i) {
        char c = address[i];
        bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (i == 4 ? c != ':' : !hex) return false;
    }
    return true;
}

TEST(FilesEndToEnd, NoConfigurationFileGivesTheReportLineAndExitStatus53) {
    std::string folder = MakeTempFolder();
    Finished run = RunProgram(folder, "", {});
    const std::string head = "Opening Configuration File\r\n\r\n";
    ASSERT_TRUE(run.out.starts_with(head)) << run.out;
    EXPECT_TRUE(IsReportLine(std::string_view(run.out).substr(head.size()), "File not found")) << run.out;
    EXPECT_EQ(run.status, 53);
    EXPECT_TRUE(Listing(folder).empty());
    RemoveTree(folder);
}

// Setup mode opens the configuration file before its question; the end of
// input at the question is an error end, which leaves the old file as it was.
TEST(FilesEndToEnd, AnErrorEndLeavesTheOldConfigurationFile) {
    std::string folder = MakeTempFolder();
    WriteFile(folder + "/QUORVEX.CFG", "C:\\OLD\\PATH.DAT\r\n");
    Finished run = RunProgram(folder, "", {}, {"SETUP"});
    EXPECT_EQ(run.status, 62) << run.out;
    EXPECT_NE(run.out.find("\r\nInput past end of file in module QUORVEXB at address "), std::string::npos) << run.out;
    EXPECT_EQ(ReadFile(folder + "/QUORVEX.CFG"), "C:\\OLD\\PATH.DAT\r\n");
    EXPECT_EQ(Listing(folder), std::vector<std::string>{"QUORVEX.CFG"});
    RemoveTree(folder);
}

// A small tmpfs as drive D:, filled up, holding an old display file. The
// program's write-out at the close meets the full disk.
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = MakeTempFolder();
        disk_ = MakeTempFolder();
        if (::mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=16k") != 0) {
            std::string reason = std::strerror(errno);
            GTEST_SKIP() << "mounting a small tmpfs was refused (" << reason
                         << "); run as root with mount rights to test a real full disk";
        }
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) ::umount2(disk_.c_str(), MNT_DETACH);
        RemoveTree(work_);
        RemoveTree(disk_);
    }

    std::string work_;
    std::string disk_;
    bool mounted_ = false;
};

TEST_F(FullDisk, DiskFullAtTheCloseKeepsTheOldDisplayFileWhole) {
    const std::string old_file = "@X09OLD DISPLAY FILE\r\nSleeping.\r\n";
    WriteFile(disk_ + "/QUORVEX.DAT", old_file);
    int fill = ::open((disk_ + "/FILL").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fill, 0);
    std::string block(1024, 'f');
    while (::write(fill, block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(errno, ENOSPC);
    ::close(fill);

    WriteFile(work_ + "/QUORVEX.CFG", "D:\\QUORVEX.DAT\r\n");
    WriteFile(work_ + "/answer", "3\r\n");
    Finished run = RunProgram(work_, work_ + "/answer", {{"QUORVEX_DRIVE_D", disk_}});

    EXPECT_EQ(run.status, 61) << run.out;
    std::size_t report = run.out.rfind("\r\nDisk full");
    ASSERT_NE(report, std::string::npos) << run.out;
    EXPECT_TRUE(IsReportLine(std::string_view(run.out).substr(report + 2), "Disk full")) << run.out;
    EXPECT_EQ(run.out.find("successfully exported"), std::string::npos) << run.out;
    EXPECT_EQ(ReadFile(disk_ + "/QUORVEX.DAT"), old_file);
    EXPECT_EQ(Listing(disk_), (std::vector<std::string>{"FILL", "QUORVEX.DAT"}));
}

}  // namespace
