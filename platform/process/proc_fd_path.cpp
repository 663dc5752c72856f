/*
 * Builds the path by hand in the caller's buffer, with no allocation and no formatting call.
 */
#include "platform/process/proc_fd_path.h"

#include <cstddef>
#include <cstring>
#include <string_view>

namespace quorvex {

const char* ProcFdPath(int fd, char (&room)[32]) {
    char digits[16];
    std::size_t count = 0;
    auto value = static_cast<unsigned>(fd);
    // Lowest digit first, so 120 is gathered as 0, 2, 1 and copied backwards below; descriptor 0
    // still gets its digit.
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    constexpr std::string_view kProcFd = "/proc/self/fd/";
    std::memcpy(room, kProcFd.data(), kProcFd.size());
    std::size_t at = kProcFd.size();
    while (count > 0) room[at++] = digits[--count];
    room[at] = '\0';
    return room;
}

}  // namespace quorvex
