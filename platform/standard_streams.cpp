#include "platform/standard_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace quorvex {
namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

}  // namespace

void OpenClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (IsOpen(fd)) continue;
        // The lowest free descriptor is this one, as those below it are open.
        int opened = ::open("/dev/null", O_RDWR);
        // Without /dev/null (a bare chroot) the root folder still holds the
        // place: reading it fails and writing to it is refused.
        if (opened < 0) opened = ::open("/", O_RDONLY | O_DIRECTORY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

}  // namespace quorvex
