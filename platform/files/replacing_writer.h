#pragma once
// A disk file replaced whole: the new content goes to a new file beside the
// old one, which takes the old file's owner, group, ACL, user attributes and
// permission bits where the host allows (all of them read from the old file
// as the walk judged it, by its descriptor: its name is not looked up
// again), and is flushed and renamed over
// the old file only at the commit, the folder flushed after. Until then the
// old file is untouched; a failure or a signal leaves it as it was.
//
// The new file is made unnamed (O_TMPFILE) where the file system can, and
// linked under a name of its own just before the rename, so that only a
// SIGKILL between the two can leave it behind. Elsewhere it is created
// under that name at once, exclusively (never through a link planted
// there) and registered for removal by a signal, the ending signals held
// from its creation until it is registered. That name is the pending name,
// "." + the file's name + ".new", always the same, so that the next run
// that writes the file finds a leftover with one lookup and removes it,
// however many entries the folder holds: a leftover is a regular file of
// the running user's with one link that nobody holds locked (each run holds
// its new file locked for as long as it has it). Where the pending name is
// a live run's, or something else stands there (another user's file, a
// link, a FIFO), the new file takes a unique name instead ("." + the file's
// name + "." + six letters or digits).
#include <sys/types.h>


#include "platform/files/host_calls.h"
#include "platform/files/host_errors.h"
#include "platform/files/host_paths.h"

namespace quorvex {

struct Replacement {
    int fd = -1;  // the new file, open for writing and locked
    OwnedFd folder{};
    OwnedFd readable_folder{};  // the folder opened for reading, to be flushed at the commit
    int slot = -1;        // its registration for removal by a signal
    HostNameText name{};  // the new file's own name, "" while it has none
    // The file's host path: its folder's, and the name the new file takes
    // at the commit (last, as in HostEntry).
    HostFilePath path{};
};

struct ReplacementStart {
    HostError error;
    // No new file can take the old one's place (the folder refuses new
    // entries, or its sticky bit keeps the new file from being renamed
    // over another user's): the old file is to be written in place.
    bool in_place = false;
};

// The new file for a file found for writing (an existing one known to be a
// writable regular file), made in made (fresh), where the caller keeps it.
// new_file_mode is the bits of a file that did not exist. On in_place, the
// folder and name stay in target; on in_place or a failure, made holds
// nothing to finish.
ReplacementStart StartReplacement(HostCalls& calls, HostEntry& target, mode_t new_file_mode, Replacement& made);

// Flushes the new file, puts it in the old one's place and flushes the
// folder; the new file's descriptor is closed whatever the result, and on a
// failure the new file is gone.
HostError CommitReplacement(HostCalls& calls, Replacement& replacement);

// Throws the new file away; the old file stays as it was.
void AbandonReplacement(HostCalls& calls, Replacement& replacement);

}  // namespace quorvex
