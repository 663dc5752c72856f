/*
 * Calls write(2) repeatedly from the first byte not yet written, so a failure partway shows only
 * as a count smaller than size.
 */
#include "platform/process/write_all.h"

#include <errno.h>
#include <unistd.h>

#include "platform/process/eintr.h"

namespace quorvex {

std::size_t WriteAll(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = RetryOnInterrupt([&] { return ::write(fd, data + done, size - done); });
        if (n < 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace quorvex
