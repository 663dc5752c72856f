/*
 * Repeats write(2) until the whole buffer is out or an error stops it.
 */
#include "platform/write_all.h"

#include <errno.h>
#include <unistd.h>

namespace quorvex {

std::size_t WriteAll(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Less than size means a write failed, with errno telling why.
    return done;
}

}  // namespace quorvex
