#include "platform/keys/stream_keyboard.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/process/eintr.h"

namespace quorvex {

StreamKeyboard::StreamKeyboard(int fd, bool regular_file) : fd_(fd), read_size_(regular_file ? kBlock : 1) {}

bool StreamKeyboard::Fill() {
    for (;;) {
        const ssize_t got = RetryOnInterrupt([&] { return ::read(fd_, buffer_.data(), read_size_); });
        if (got > 0) {
            next_ = 0;
            end_ = static_cast<std::size_t>(got);
            return true;
        }
        if (got == 0) return false;  // the end of the input
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A non-blocking descriptor: wait until there is something.
            pollfd waiting{fd_, POLLIN, 0};
            if (RetryOnInterrupt([&] { return ::poll(&waiting, 1, -1); }) >= 0) continue;
        }
        // Input that cannot be read (a folder as standard input, a device
        // that fails) is no end of it: the caller learns why.
        failure_ = errno;
        return false;
    }
}

std::optional<Key> StreamKeyboard::ReadKey() {
    if (ended_) return std::nullopt;
    if (next_ == end_ && !Fill()) {
        ended_ = true;
        return std::nullopt;
    }
    return ByteKey(buffer_[next_++]);
}

std::string StreamKeyboard::InputFailure() const { return failure_ == 0 ? std::string() : std::strerror(failure_); }

void StreamKeyboard::EndField() {
    if (next_ < end_) ::lseek(fd_, -static_cast<off_t>(end_ - next_), SEEK_CUR);
    next_ = end_ = 0;
}

// One fstat tells most kinds apart; only a character device needs the
// terminal test.
InputKind ExamineInput(int fd, const struct stat* terminal) {
    struct stat status {};
    if (::fstat(fd, &status) == 0) {
        if (S_ISREG(status.st_mode)) return InputKind::kRegularFile;
        if (!S_ISCHR(status.st_mode)) return InputKind::kStream;
        if (terminal != nullptr && status.st_rdev == terminal->st_rdev) return InputKind::kTerminal;
    }
    return ::isatty(fd) == 1 ? InputKind::kTerminal : InputKind::kStream;
}

}  // namespace quorvex
