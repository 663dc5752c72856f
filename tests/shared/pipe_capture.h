#pragma once
// A non-blocking pipe for catching what a display writes: hand WriteEnd() to
// the display, and each Take() returns what arrived since the last one.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace quorvex::test {

class PipeCapture {
public:
    PipeCapture() { EXPECT_EQ(::pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0); }
    ~PipeCapture() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    PipeCapture(const PipeCapture&) = delete;
    PipeCapture& operator=(const PipeCapture&) = delete;

    int WriteEnd() const { return fds_[1]; }
    std::string Take() {
        std::string bytes;
        char buffer[8192];
        ssize_t n;
        while ((n = ::read(fds_[0], buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
        return bytes;
    }

private:
    int fds_[2] = {-1, -1};
};

}  // namespace quorvex::test
