#pragma once
// A file written in place, where no new file can take its place (a folder
// that refuses new entries, or another user's file in a sticky folder): its
// new content is gathered in memory and written whole at the commit, over
// the old bytes from the start, then the file is cut to the new length and
// flushed. All of that happens under an exclusive lock on the file (runs of
// this program that write or read it wait for it; a lock held on past that
// wait is not, see CommitInPlace), and with the ending
// signals held from the first byte until the file is whole, so that a
// signal lands after it. Should the host refuse a write on the way (a full
// disk, the file-size limit), the old bytes are put back: a file that can
// be read is written only once its old content is kept whole in memory
// (where there is no memory for it, it is not written at all); one that
// may only be written is written without that net. Only a kill that cannot be held off (SIGKILL) or a crash of
// the host in the middle of the write can leave the file mixed.
#include <string>

#include "platform/files/host_calls.h"
#include "platform/files/host_errors.h"
#include "platform/files/host_paths.h"

namespace quorvex {

struct InPlaceFile {
    int fd = -1;
    bool readable = false;  // open for reading too, so the old bytes can be put back
    std::string gathered{};
    std::string path{};
};

// Opens the regular file the walk found for writing in place, from the
// descriptor it was judged on (judged_file.h), not by its name. A file of
// another user with more than one hard link is refused (SharedFile): its
// other names may be anywhere, and each would change with it.
HostError OpenInPlace(HostCalls& calls, const HostEntry& target, InPlaceFile& file);

// Writes the gathered content whole; the descriptor is closed whatever the
// result. A lock that another program keeps on the file past the wait of
// file_locks.h does not stop the write: it goes ahead, and the result,
// with no failure, carries the notice WrittenThoughLocked.
HostError CommitInPlace(HostCalls& calls, InPlaceFile& file);

// Gives the file up: nothing was written to it, so it stays as it was.
void AbandonInPlace(HostCalls& calls, InPlaceFile& file);

}  // namespace quorvex
