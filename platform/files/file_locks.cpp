/*
 * Polls for a lock without blocking, so a holder elsewhere delays the caller only for a bounded
 * time.
 */
#include "platform/files/file_locks.h"

#include <sys/file.h>

#include <cerrno>

namespace quorvex {

int LockWithin(HostCalls& calls, int fd, int operation) {
    for (int attempt = 0;; ++attempt) {
        if (calls.Lock(fd, operation | LOCK_NB) == 0) return 0;
        if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP) return 0;
        if (errno != EWOULDBLOCK) return -1;
        // The last try returns without pausing: 300 tries make 299 pauses, about 2.99 seconds.
        if (attempt + 1 == kLockTries) return -1;
        calls.Pause(kLockPauseMs);
    }
}

}  // namespace quorvex
