#include "platform/files/in_place_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <utility>

#include "platform/files/file_locks.h"
#include "platform/files/judged_file.h"
#include "platform/files/user_names.h"
#include "platform/process/signal_cleanup.h"

namespace quorvex {
namespace {

// No O_TRUNC here: the old content must last until the commit. O_NOFOLLOW refuses a link put in
// the file's place since the walk, and O_NONBLOCK keeps the open from waiting on a FIFO.
constexpr int kFlags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;

HostError Failed(HostOperation operation, int errno_value, std::string path = {}) {
    return {HostFailureOf(errno_value), operation, std::move(path), {}, {}};
}

// Writes all of data at offset 0: 0, or the errno of the refusal.
int WriteWhole(HostCalls& calls, int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = calls.WriteAt(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
        if (n < 0) return errno;
        // Zero bytes taken sets no errno and would loop forever, so it counts as a full disk.
        if (n == 0) return ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// The old content whole, to be put back should the write be refused:
// false, with errno, where it cannot be had (a read refused, no memory for
// it).
bool ReadOld(HostCalls& calls, int fd, std::string& old) {
    struct stat st {};
    if (calls.StatAt(fd, "", &st, AT_EMPTY_PATH) != 0) return false;
    const auto size = static_cast<std::size_t>(st.st_size < 0 ? 0 : st.st_size);
    try {
        old.resize(size);
    } catch (const std::exception&) {  // bad_alloc, or a size beyond any string's
        errno = ENOMEM;
        return false;
    }
    std::size_t done = 0;
    while (done < old.size()) {
        ssize_t n = calls.ReadAt(fd, old.data() + done, old.size() - done, static_cast<off_t>(done));
        if (n < 0) return false;
        if (n == 0) break;  // cut meanwhile by a program that takes no lock: what is there is the old content
        done += static_cast<std::size_t>(n);
    }
    old.resize(done);
    return true;
}

}  // namespace

HostError OpenInPlace(HostCalls& calls, const HostEntry& target, InPlaceFile& file) {
    file.path = target.path.Whole();
    // The file the walk judged, opened from its descriptor; never its name
    // again, which another user could have given to another file since.
    auto open = [&](int access) {
        return OpenJudged(calls, target.file.Get(), target.st, target.folder.Get(), target.path.LeafCStr(),
                          access | kFlags);
    };
    file.readable = true;
    int fd = open(O_RDWR);
    if (fd < 0 && errno == EACCES) {
        file.readable = false;
        fd = open(O_WRONLY);
    }
    if (fd < 0) return Failed(HostOperation::OpenOutput, errno, file.path);
    OwnedFd owned(calls, fd);
    struct stat st {};
    if (calls.StatAt(fd, "", &st, AT_EMPTY_PATH) != 0) return Failed(HostOperation::OpenOutput, errno, file.path);
    if (HostError refused = NotADiskFile(st, HostOperation::OpenOutput, file.path)) return refused;
    // Removed since the walk found it: what was written there would be lost
    // with the file.
    if (st.st_nlink == 0) return Failed(HostOperation::OpenOutput, ENOENT, file.path);
    if (st.st_nlink > 1 && st.st_uid != ::geteuid()) {
        HostError shared = Failed(HostOperation::OpenOutput, 0, file.path);
        shared.failure = HostFailure::SharedFile;
        shared.refused.owner = UserName(st.st_uid);
        shared.refused.owner_id = st.st_uid;
        shared.refused.links = st.st_nlink;
        return shared;
    }
    file.fd = owned.Release();
    return {};
}

HostError CommitInPlace(HostCalls& calls, InPlaceFile& file) {
    OwnedFd fd(calls, file.fd);
    file.fd = -1;
    // Another run's write or read of the file goes first, or after. A lock
    // kept on past the wait is no run of this program: the file is written
    // all the same, and the close says so.
    bool locked_elsewhere = false;
    if (LockWithin(calls, fd.Get(), LOCK_EX) != 0) {
        if (errno != EWOULDBLOCK) return Failed(HostOperation::Commit, errno, file.path);
        locked_elsewhere = true;
    }
    // A file that can be read is written only once its old bytes are kept.
    std::string old;
    if (file.readable && !ReadOld(calls, fd.Get(), old)) return Failed(HostOperation::Commit, errno, file.path);
    const bool kept = file.readable;
    int failure = 0;
    {
        EndingSignalsHeld held;
        failure = WriteWhole(calls, fd.Get(), file.gathered);
        if (failure == 0 && calls.Truncate(fd.Get(), static_cast<off_t>(file.gathered.size())) != 0) failure = errno;
        if (failure == 0 && calls.Sync(fd.Get()) != 0) failure = errno;
        if (failure != 0 && kept) {
            // The old bytes back over whatever of the new got there.
            // Cut to the old length even where some of them did not go
            // back, so that no new byte stays past it.
            (void)WriteWhole(calls, fd.Get(), old);
            (void)calls.Truncate(fd.Get(), static_cast<off_t>(old.size()));
            (void)calls.Sync(fd.Get());
        }
    }
    if (failure != 0) return Failed(HostOperation::Commit, failure, file.path);
    HostError written;
    if (locked_elsewhere) {
        written.operation = HostOperation::Commit;
        written.path = file.path;
        written.notice = HostNotice::WrittenThoughLocked;
    }
    return written;
}

void AbandonInPlace(HostCalls& calls, InPlaceFile& file) {
    if (file.fd >= 0) calls.Close(file.fd);
    file.fd = -1;
}

}  // namespace quorvex
