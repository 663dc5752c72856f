#include "platform/files/judged_file.h"

#include <fcntl.h>

#include <cerrno>

namespace quorvex {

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
