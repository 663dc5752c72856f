#include "platform/stream_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace quorvex {

StreamKeyboard::StreamKeyboard(int fd) : fd_(fd) {}

std::optional<Key> StreamKeyboard::ReadKey() {
    // One byte per read: the input is taken no further than the program
    // uses it, so whatever reads the same file or pipe next (a second run in
    // the same script) finds the rest of it.
    while (!ended_) {
        unsigned char byte = 0;
        const ssize_t got = ::read(fd_, &byte, 1);
        if (got == 1) return ByteKey(byte);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A non-blocking descriptor: wait until there is something.
            pollfd waiting{fd_, POLLIN, 0};
            if (::poll(&waiting, 1, -1) >= 0 || errno == EINTR) continue;
        }
        // The end of the input, or input that can no longer be read, which
        // ends it just the same.
        ended_ = true;
    }
    return std::nullopt;
}

}  // namespace quorvex
