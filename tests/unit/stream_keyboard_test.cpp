// The keyboard for redirected input, over a pipe and over a regular file: the
// same keys from both, and the bytes it did not use left for whoever reads
// the input next.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "platform/keys/stream_keyboard.h"

namespace quorvex {
namespace {

enum class Source { kPipe, kFile };

const char* NameOf(Source source) { return source == Source::kPipe ? "Pipe" : "RegularFile"; }
void PrintTo(Source source, std::ostream* out) { *out << NameOf(source); }

// Standard input as the program would get it: the read end of a pipe that
// has been fed the bytes and closed, or a regular file holding them, opened
// at its start.
class Input {
public:
    Input(Source source, std::string_view bytes) {
        if (source == Source::kPipe) {
            int fds[2];
            EXPECT_EQ(::pipe(fds), 0);
            EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            ::close(fds[1]);
            fd_ = fds[0];
        } else {
            char path[] = "/tmp/quorvex-input-XXXXXX";
            fd_ = ::mkstemp(path);
            EXPECT_GE(fd_, 0);
            ::unlink(path);
            EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            ::lseek(fd_, 0, SEEK_SET);
        }
    }
    ~Input() { ::close(fd_); }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    int Fd() const { return fd_; }
    // What a later reader of the same input finds.
    std::string Rest() const {
        std::string rest;
        char block[4096];
        ssize_t got;
        while ((got = ::read(fd_, block, sizeof block)) > 0) rest.append(block, static_cast<std::size_t>(got));
        return rest;
    }

private:
    int fd_ = -1;
};

// Reads n keys (fewer at the end of the input), each of which must be the
// byte as it stands in the input.
std::string ReadKeys(StreamKeyboard& keyboard, std::size_t n) {
    std::string bytes;
    while (bytes.size() < n) {
        const std::optional<Key> key = keyboard.ReadKey();
        if (!key) break;
        EXPECT_EQ(key->code, KeyCode::Byte);
        EXPECT_EQ(key->modifiers, kNoModifier);
        bytes.push_back(static_cast<char>(key->byte));
    }
    return bytes;
}

class StreamKeyboardTest : public ::testing::TestWithParam<Source> {
protected:
    bool RegularFile() const { return GetParam() == Source::kFile; }
};

TEST_P(StreamKeyboardTest, EveryByteIsOneKeyUntilTheEnd) {
    const std::string bytes("\x1b[A\r\n\x7f\b\x03\xe1\0z", 11);
    Input input(GetParam(), bytes);
    StreamKeyboard keyboard(input.Fd(), RegularFile());
    EXPECT_EQ(ReadKeys(keyboard, 100), bytes);
    EXPECT_FALSE(keyboard.KeyWaiting());
    EXPECT_EQ(keyboard.ReadKey(), std::nullopt);
}

TEST_P(StreamKeyboardTest, EmptyInputEndsAtOnce) {
    Input input(GetParam(), "");
    StreamKeyboard keyboard(input.Fd(), RegularFile());
    EXPECT_TRUE(keyboard.KeyWaiting());  // not known until a read finds the end
    EXPECT_EQ(keyboard.ReadKey(), std::nullopt);
    EXPECT_FALSE(keyboard.KeyWaiting());
}

// At the end of a field the input stands just after the last key taken,
// also when that is several blocks into a file, and for each field anew.
TEST_P(StreamKeyboardTest, LeavesTheRestForTheNextReader) {
    std::string long_input;
    for (int i = 0; i < 3000; ++i) long_input += static_cast<char>('a' + i % 26);
    struct Case {
        const char* name;
        std::string input;
        std::size_t first_field;   // keys taken in the first field
        std::size_t second_field;  // then in a second one
    };
    const Case cases[] = {
        {"one answer", "1\r\nSECOND", 2, 0},
        {"two answers", "1\r2\r\nTHIRD", 2, 2},
        {"every byte used", "1\r", 2, 0},
        {"past the first block", long_input + long_input, 5000, 0},
        {"fields across blocks", long_input + long_input, 4095, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input input(GetParam(), c.input);
        StreamKeyboard keyboard(input.Fd(), RegularFile());
        keyboard.BeginField();
        EXPECT_EQ(ReadKeys(keyboard, c.first_field), c.input.substr(0, c.first_field));
        keyboard.EndField();
        keyboard.BeginField();
        EXPECT_EQ(ReadKeys(keyboard, c.second_field), c.input.substr(c.first_field, c.second_field));
        keyboard.DiscardWaiting();  // leaves redirected input alone
        keyboard.EndField();
        EXPECT_EQ(input.Rest(), c.input.substr(c.first_field + c.second_field));
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, StreamKeyboardTest, ::testing::Values(Source::kPipe, Source::kFile),
                         [](const ::testing::TestParamInfo<Source>& source) { return NameOf(source.param); });

TEST(ExamineInput, TellsTheKindsOfStandardInputApart) {
    Input file(Source::kFile, "x");
    Input pipe(Source::kPipe, "x");
    const int null_device = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(null_device, 0);
    EXPECT_EQ(ExamineInput(file.Fd()), InputKind::kRegularFile);
    EXPECT_EQ(ExamineInput(pipe.Fd()), InputKind::kStream);
    EXPECT_EQ(ExamineInput(null_device), InputKind::kStream);
    ::close(null_device);

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    EXPECT_EQ(ExamineInput(terminal), InputKind::kTerminal);
    ::close(terminal);
    ::close(master);
}

}  // namespace
}  // namespace quorvex
