#pragma once
// Locks on whole files (flock), as runs of this program take them on a file
// written in place (exclusive) or read (shared), and on a new file not yet
// in place (exclusive, so that a later run can tell it is still in use).
#include "platform/files/host_calls.h"

namespace quorvex {

// How long a lock held elsewhere is waited for (about 3 s) before the read
// or the write goes ahead without it: a run holds one for a few
// milliseconds, and a lock held longer is not waited out, so that no other
// user can hang a run or keep a file from being read or written.
inline constexpr int kLockTries = 300;
inline constexpr int kLockPauseMs = 10;

// Takes the lock (LOCK_EX or LOCK_SH) on fd, waiting as above. 0 when it is
// held, or when the file system keeps no such locks (nothing to wait for
// there); -1 with errno EWOULDBLOCK when it stayed held elsewhere, or the
// host's refusal.
int LockWithin(HostCalls& calls, int fd, int operation);

}  // namespace quorvex
