// The status question of the real program: with redirected standard input
// and output, the bytes written around the answer.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kStatusPrompt = "What is your status, SysOp? ";

struct Finished {
    std::string out;
    int status = -1;  // the exit status, or -1 when the program did not exit
};

// A folder mapped as drive C: holding a configuration file that names a
// display file inside it.
class Board {
public:
    Board() {
        char name[] = "/tmp/quorvex-field-XXXXXX";
        const char* made = ::mkdtemp(name);
        EXPECT_NE(made, nullptr);
        folder_ = made != nullptr ? made : "";
        Write("QUORVEX.CFG", "C:\\QUORVEX.DAT\r\n");
    }
    ~Board() {
        if (!folder_.empty()) (void)!std::system(("rm -rf '" + folder_ + "'").c_str());
    }

    void Write(const std::string& name, const std::string& content) const {
        std::ofstream(folder_ + "/" + name, std::ios::binary) << content;
    }

    // Runs the program with `input` as standard input (a file) and standard
    // output into a pipe; a run that hangs is killed after 30 seconds.
    Finished Run(const std::string& input) const {
        Write("answer", input);
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0) return {};
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipe_fds[0]);
            const int in = ::open((folder_ + "/answer").c_str(), O_RDONLY);
            const int null = ::open("/dev/null", O_WRONLY);
            if (in < 0 || null < 0 || ::chdir(folder_.c_str()) != 0) ::_exit(126);
            ::dup2(in, 0);
            ::dup2(pipe_fds[1], 1);
            ::dup2(null, 2);
            ::setenv("QUORVEX_DRIVE_C", folder_.c_str(), 1);
            ::alarm(30);
            ::execl(QUORVEX_BINARY, QUORVEX_BINARY, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipe_fds[1]);
        Finished run;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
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

private:
    std::string folder_;
};

// What the run wrote from the status prompt on (empty when it wrote none).
std::string FromPrompt(const std::string& out) {
    const std::size_t at = out.find(kStatusPrompt);
    return at == std::string::npos ? std::string() : out.substr(at);
}

// The report line of a run-time error: the message, the module and an
// address of two groups of four upper-case hexadecimal digits.
bool EndsWithReport(const std::string& out, std::string_view message) {
    const std::string head = "\r\n" + std::string(message) + " in module QUORVEXB at address ";
    const std::size_t size = head.size() + 9 + 2;
    if (out.size() < size) return false;
    const std::string_view tail = std::string_view(out).substr(out.size() - size);
    if (!tail.starts_with(head) || !tail.ends_with("\r\n")) return false;
    const std::string_view address = tail.substr(head.size(), 9);
    for (std::size_t i = 0; i < address.size(); ++i) {
        const char c = address[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (i == 4 ? c != ':' : !hex) return false;
    }
    return true;
}

TEST(FieldInputEndToEnd, RedirectedCommaAnswerThenAGoodLine) {
    Board board;
    const Finished run = board.Run(",\r\nGone fishing\r\n");
    const std::string prompt(kStatusPrompt);
    const std::string expected = prompt + ",\r\n\r\nRedo from start\r\n" + prompt + "Gone fishing\r\n";
    EXPECT_EQ(FromPrompt(run.out).substr(0, expected.size()), expected) << run.out;
    EXPECT_EQ(run.status, 0) << run.out;
}

TEST(FieldInputEndToEnd, RedirectedCommaAnswerAndNothingAfterIt) {
    Board board;
    const Finished run = board.Run(",\r\n");
    const std::string prompt(kStatusPrompt);
    const std::string head = prompt + ",\r\n\r\nRedo from start\r\n";
    const std::string from_prompt = FromPrompt(run.out);
    EXPECT_TRUE(from_prompt.starts_with(head)) << run.out;
    EXPECT_TRUE(EndsWithReport(from_prompt, "Input past end of file")) << run.out;
    EXPECT_EQ(from_prompt.size(), head.size() + 2 + 22 + 31 + 9 + 2) << run.out;  // no second prompt
    EXPECT_EQ(run.status, 62);
}

TEST(FieldInputEndToEnd, RedirectedEmptyInputEndsBeforeThePrompt) {
    Board board;
    const Finished run = board.Run("");
    EXPECT_EQ(FromPrompt(run.out), "") << run.out;
    EXPECT_TRUE(run.out.starts_with("Opening Configuration File\r\n")) << run.out;
    EXPECT_TRUE(EndsWithReport(run.out, "Input past end of file")) << run.out;
    EXPECT_EQ(run.status, 62);
}

TEST(FieldInputEndToEnd, RedirectedByte3Breaks) {
    Board board;
    const Finished run = board.Run("ab\x03" "cd\r\n");
    EXPECT_EQ(FromPrompt(run.out), std::string(kStatusPrompt) + "*Break*") << run.out;
    EXPECT_EQ(run.status, 130);
}

}  // namespace
