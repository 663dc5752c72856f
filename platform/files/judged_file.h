#pragma once
// A file opened again from the descriptor it was judged on. The walk opens
// each entry as a path only (O_PATH) and decides about it on that
// descriptor; whatever is then read of the file or written to it is opened
// through /proc/self/fd/N, which leads to that very file and looks no name
// up, so that another user renaming entries of its folder meanwhile cannot
// put another file in its place. A host without /proc has the file opened
// by its name in the folder held, and taken only where it is still the file
// judged (the same device and inode); any other is refused as one to try
// again (EAGAIN).
#include <sys/stat.h>

#include "platform/files/host_calls.h"
#include "platform/process/proc_fd_path.h"

namespace quorvex {

// The file judged on the descriptor judged (st: what its fstat gave), found
// as name in folder, opened with flags (those of a file's open, O_NOFOLLOW
// among them: the name is never followed, and /proc's path, a link to the
// file itself, is followed only to that file). -1, with errno, where it
// cannot be opened.
int OpenJudged(HostCalls& calls, int judged, const struct stat& st, int folder, const char* name, int flags);

// The same by the name alone, for a host without /proc: the file opened
// there is kept only where it is the file judged, else EAGAIN.
int OpenJudgedByName(HostCalls& calls, const struct stat& st, int folder, const char* name, int flags);

}  // namespace quorvex
