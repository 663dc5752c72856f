#include "platform/process/standard_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace quorvex {

void OpenClosedStandardStreams() {
    // One look at all three: poll marks a descriptor that is not open with
    // POLLNVAL, and with no events asked for and no wait it returns at once.
    pollfd streams[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    if (::poll(streams, 3, 0) < 0) return;
    for (int fd = 0; fd <= 2; ++fd) {
        if ((streams[fd].revents & POLLNVAL) == 0) continue;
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
