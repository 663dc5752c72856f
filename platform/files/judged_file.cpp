#include "platform/files/judged_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace quorvex {

const char* ProcFdPath(int fd, char (&room)[32]) {
    char digits[16];
    std::size_t count = 0;
    auto value = static_cast<unsigned>(fd);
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

int OpenJudged(HostCalls& calls, int judged, const struct stat& st, int folder, const char* name, int flags) {
    char room[32];
    const int fd = calls.OpenAt(AT_FDCWD, ProcFdPath(judged, room), flags & ~O_NOFOLLOW, 0);
    // The descriptor is open, so its entry in /proc is there wherever /proc
    // is: only a host without /proc finds none.
    if (fd >= 0 || errno != ENOENT) return fd;
    return OpenJudgedByName(calls, st, folder, name, flags);
}

int OpenJudgedByName(HostCalls& calls, const struct stat& st, int folder, const char* name, int flags) {
    OwnedFd opened(calls, calls.OpenAt(folder, name, flags | O_NOFOLLOW, 0));
    if (!opened) return -1;
    struct stat now {};
    if (calls.StatAt(opened.Get(), "", &now, AT_EMPTY_PATH) != 0) return -1;
    if (now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
        errno = EAGAIN;
        return -1;
    }
    return opened.Release();
}

}  // namespace quorvex
