// The first line of a file read through OpenFile, ReadLine and CloseFile on
// the real host file system: from a small file, and from a 1 GiB file (sparse)
// with the same short first line, measured in turn, round after round, so
// that a noisy machine slows both alike. Reading takes 512-byte blocks as it
// needs them, so the size of the file must not matter: the goal is the large
// file within 5 percent of the small one (medians of the rounds).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/figure.h"
#include "console/files.h"
#include "platform/files/posix_host_files.h"

namespace {

using namespace quorvex;

constexpr off_t kLargeSize = off_t{1} << 30;
constexpr int kRounds = 41;
constexpr int kReadsPerRound = 500;
constexpr double kGoal = 1.05;

class NoErrors : public ErrorSink {
public:
    [[noreturn]] void RaiseError(int number, std::string) override {
        std::fprintf(stderr, "unexpected run-time error %d\n", number);
        std::_Exit(1);
    }
    [[noreturn]] void BreakProgram() override { std::_Exit(1); }
};

bool MakeFile(const std::string& path, off_t size) {
    const std::string first = "C:\\PCB\\QUORVEX.DAT\r\nSECOND LINE\r\n";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool good = ::write(fd, first.data(), first.size()) == static_cast<ssize_t>(first.size());
    if (good && size > static_cast<off_t>(first.size())) good = ::ftruncate(fd, size) == 0;
    return ::close(fd) == 0 && good;
}

// The time of one first line, in microseconds: the mean of a round of reads.
double FirstLineMicroseconds(Files& files, const char* name) {
    std::string line;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kReadsPerRound; ++i) {
        files.OpenFile(name, 1, FileMode::ForInput);
        files.ReadLine(1, line);
        files.CloseFile(1);
    }
    std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    if (line != "C:\\PCB\\QUORVEX.DAT") {
        std::fprintf(stderr, "wrong first line read from %s\n", name);
        std::_Exit(1);
    }
    return took.count() / kReadsPerRound;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    char folder_name[] = "/tmp/quorvex-bench-XXXXXX";
    if (::mkdtemp(folder_name) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = folder_name;
    if (!MakeFile(folder + "/SMALL.TXT", 0) || !MakeFile(folder + "/LARGE.TXT", kLargeSize)) {
        std::perror("creating the files");
        return 1;
    }

    DriveRoots roots;
    roots['D' - 'A'] = folder;
    auto host = MakePosixHostFiles(roots, folder);
    NoErrors errors;
    std::vector<double> small_rounds;
    std::vector<double> large_rounds;
    {
        Files files(*host, errors);
        // One round of each to warm both up, then the rounds measured, the
        // order turning each round.
        FirstLineMicroseconds(files, "D:\\SMALL.TXT");
        FirstLineMicroseconds(files, "D:\\LARGE.TXT");
        for (int round = 0; round < kRounds; ++round) {
            if (round % 2 == 0) {
                small_rounds.push_back(FirstLineMicroseconds(files, "D:\\SMALL.TXT"));
                large_rounds.push_back(FirstLineMicroseconds(files, "D:\\LARGE.TXT"));
            } else {
                large_rounds.push_back(FirstLineMicroseconds(files, "D:\\LARGE.TXT"));
                small_rounds.push_back(FirstLineMicroseconds(files, "D:\\SMALL.TXT"));
            }
        }
    }
    const double small = Median(small_rounds);
    const double large = Median(large_rounds);
    ::unlink((folder + "/SMALL.TXT").c_str());
    ::unlink((folder + "/LARGE.TXT").c_str());
    ::rmdir(folder.c_str());

    bool met = large <= small * kGoal;
    std::printf("first line of a small file: %.2f us per open, read and close (median of %d rounds, interleaved)\n",
                small, kRounds);
    std::printf("first line of a 1 GiB file: %.2f us per open, read and close: %.1f%% of the small file\n", large,
                100.0 * large / small);
    std::printf("goal: the 1 GiB file within 5%% of the small file: %s\n", met ? "met" : "MISSED");
    char measured[96];
    std::snprintf(measured, sizeof measured, "%.2f us against %.2f us: %.1f%%", large, small, 100.0 * large / small);
    Figure("first line of a 1 GiB file against a small one, interleaved", measured, "within 5 %", met);
    return met ? 0 : 1;
}
