#include "platform/files/replacing_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/file_locks.h"
#include "platform/files/judged_file.h"
#include "platform/process/signal_cleanup.h"

namespace quorvex {
namespace {

// The part of a file's name kept in the name of its new file, so that the
// new name stays well inside the host's limit.
constexpr std::size_t kMaxTempBase = 200;
constexpr std::size_t kUniqueLength = 6;
// Tries at a unique name for a new file before giving up.
constexpr int kTempNameTries = 100;
constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// What follows the prefix in the pending name: no six letters or digits, so
// that it is never one of the unique names.
constexpr std::string_view kPendingSuffix = "new";
// The attributes a new file takes from the old: its access ACL and the
// users' own attributes. Others (security labels, capabilities, the
// system's) belong to the old file alone.
constexpr std::string_view kAccessAcl = "system.posix_acl_access";
constexpr std::string_view kUserAttributes = "user.";
constexpr std::size_t kMaxAttributeList = 64 * 1024;

HostError Failed(HostOperation operation, int errno_value, std::string_view path = {}) {
    return {HostFailureOf(errno_value), operation, std::string(path), {}, {}};
}

// Asked each time: a test's child may have become another user since.
uid_t RunningUser() { return ::geteuid(); }

// Letters or digits that differ from one call to the next and between
// processes, put after a prefix to make a new file's name.
void AddUniqueLetters(HostNameText& name) {
    static unsigned long long counter = 0;
    const auto pid = static_cast<unsigned long long>(::getpid());
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long value = static_cast<unsigned long long>(now.tv_nsec) ^
                               (static_cast<unsigned long long>(now.tv_sec) << 30) ^
                               (pid << 20) ^ (++counter * 0x9E3779B97F4A7C15ull);
    char letters[kUniqueLength];
    for (char& letter : letters) {
        letter = kLetters[value % kLetters.size()];
        value /= kLetters.size();
        value ^= value << 13;
    }
    // The prefix is at most 202 bytes, well inside a name's limit.
    (void)name.Append({letters, kUniqueLength});
}

// Whether an unnamed file made by this process can be given a name: the
// superuser always can (linkat with AT_EMPTY_PATH), others through
// /proc/self/fd (or, on newer kernels, as the superuser does).
bool CanNameUnnamed(HostCalls& calls) {
    static int can = -1;
    if (can < 0)
        can = RunningUser() == 0 || calls.AccessAt(AT_FDCWD, "/proc/self/fd", X_OK, 0) == 0 ? 1 : 0;
    return can == 1;
}

// Where the old file's attributes are read from: the path in /proc of the
// descriptor it was judged on, or an open file (one found by its name on a
// host without /proc, and known to be the file judged).
class AttributesOf {
public:
    AttributesOf(HostCalls& calls, const char* path) : calls_(calls), path_(path) {}
    void Use(int fd) {
        path_ = nullptr;
        fd_ = fd;
    }
    ssize_t List(char* list, std::size_t size) const {
        return path_ != nullptr ? calls_.ListAttributes(path_, list, size) : calls_.ListAttributesOf(fd_, list, size);
    }
    ssize_t Get(const char* name, void* value, std::size_t size) const {
        return path_ != nullptr ? calls_.GetAttribute(path_, name, value, size)
                                : calls_.GetAttributeOf(fd_, name, value, size);
    }

private:
    HostCalls& calls_;
    const char* path_;
    int fd_ = -1;
};

// The old file's access ACL and user attributes, given to the new file
// (fd). They are read from the file the walk judged, through its
// descriptor's path in /proc, so that no name is looked up again: another
// user renaming entries of the folder meanwhile cannot have them taken from
// a file of theirs. Where the host refuses one (a file system without
// them, a new file that may not have them), it is left out, as a refused
// owner is. On a host without /proc the old file is opened by its name in
// the folder held; false, with errno (EAGAIN), where that is no longer the
// file judged: the replacement is refused, as the walk refuses a file that
// changed under it.
[[gnu::noinline]] bool CopyAttributes(HostCalls& calls, const HostEntry& old, int folder, int fd) {
    char room[32];
    AttributesOf source(calls, ProcFdPath(old.file.Get(), room));
    // The list of names in a buffer that holds that of most files; only one
    // that really carries more has it on the heap.
    char inline_names[1024];
    std::vector<char> more_names;
    char* names = inline_names;
    ssize_t size = source.List(names, sizeof inline_names);
    OwnedFd by_name;
    // The descriptor is open, so only a host without /proc lacks its path.
    if (size < 0 && errno == ENOENT) {
        by_name = OwnedFd(calls, OpenJudgedByName(calls, old.st, folder, old.path.LeafCStr(),
                                                  O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!by_name) return errno != EAGAIN;
        source.Use(by_name.Get());
        size = source.List(names, sizeof inline_names);
    }
    if (size < 0 && errno == ERANGE) {
        size = source.List(nullptr, 0);
        if (size <= 0 || static_cast<std::size_t>(size) > kMaxAttributeList) return true;
        more_names.resize(static_cast<std::size_t>(size));
        names = more_names.data();
        size = source.List(names, more_names.size());
    }
    if (size <= 0) return true;
    std::vector<char> value;
    for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
        const char* name = names + at;
        std::string_view key(name, ::strnlen(name, static_cast<std::size_t>(size) - at));
        at += key.size() + 1;
        if (key != kAccessAcl && !key.starts_with(kUserAttributes)) continue;
        ssize_t length = source.Get(name, nullptr, 0);
        if (length < 0 || static_cast<std::size_t>(length) > kMaxAttributeList) continue;
        value.resize(static_cast<std::size_t>(length));
        length = source.Get(name, value.data(), value.size());
        if (length < 0) continue;
        (void)calls.SetAttribute(fd, name, value.data(), static_cast<std::size_t>(length));
    }
    return true;
}

// Whether the folder's sticky bit keeps the new file (open as fd, so ours)
// from being renamed over a file of another user: the folder is sticky
// and not ours.
bool RenameOverRefused(HostCalls& calls, int folder, int fd) {
    struct stat dir {};
    struct stat mine {};
    return calls.StatAt(folder, "", &dir, AT_EMPTY_PATH) == 0 && (dir.st_mode & S_ISVTX) != 0 &&
           calls.StatAt(fd, "", &mine, AT_EMPTY_PATH) == 0 && dir.st_uid != mine.st_uid;
}

// "." + the file's name (its first 200 bytes) + ".": the start of every
// name a new file for it is given.
HostNameText TemporaryPrefix(std::string_view leaf) {
    HostNameText prefix;
    // At most 202 bytes, well inside a name's limit.
    (void)(prefix.Assign(".") && prefix.Append(leaf.substr(0, kMaxTempBase)) && prefix.Append("."));
    return prefix;
}

// The name a new file for a file of this name takes first: always the same,
// so that a later run finds the leftover of a run killed while the new file
// had it with one lookup, whatever else the folder holds.
HostNameText PendingName(std::string_view leaf) {
    HostNameText name = TemporaryPrefix(leaf);
    (void)name.Append(kPendingSuffix);  // well inside a name's limit
    return name;
}

// A unique name, of the prefix and six letters or digits: for a new file
// whose pending name another run has in use, or another user has planted.
HostNameText UniqueName(std::string_view leaf) {
    HostNameText name = TemporaryPrefix(leaf);
    AddUniqueLetters(name);
    return name;
}

// Whether the pending name in the folder, which stood for something when
// this run wanted it, may be free now: what it held was the new file of a
// run killed before its rename, and is removed, or it holds nothing any
// more. A leftover is a regular file of the running user's with no other
// link that no run holds locked (each run holds its new file locked while
// it has that name); all of that is decided on the descriptor of what the
// name held, which is opened without being read or followed. Anything else
// there (a link, a FIFO, a folder, another user's file, a hard link to a
// file elsewhere, a live run's new file) is left alone.
bool FreedIfLeftover(HostCalls& calls, int folder, const char* name) {
    OwnedFd found(calls, calls.OpenAt(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0));
    if (!found) return errno == ENOENT;
    struct stat st {};
    if (calls.StatAt(found.Get(), "", &st, AT_EMPTY_PATH) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != RunningUser() || st.st_nlink != 1)
        return false;
    // The regular file itself, opened again through its descriptor to take
    // the lock (a descriptor of O_PATH takes none).
    char room[32];
    OwnedFd file(calls, calls.OpenAt(AT_FDCWD, ProcFdPath(found.Get(), room),
                                     O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
    if (!file || calls.Lock(file.Get(), LOCK_EX | LOCK_NB) != 0) return false;
    // Still the file of that name, not a run's that took the name since: a
    // run gives up the name only by renaming the file away.
    struct stat now {};
    if (calls.StatAt(folder, name, &now, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (now.st_ino != st.st_ino || now.st_dev != st.st_dev) return false;
    return calls.UnlinkAt(folder, name, 0) == 0 || errno == ENOENT;
}

// A new file in the folder under a name of its own, created exclusively,
// registered for removal by a signal and locked, the signals held from its
// creation until it is all three. The pending name first, again once a
// leftover of it is removed, else a unique name. A run that found the file
// in the moment before the lock, and took it for a leftover, may have
// removed it: then another is made.
int CreateNamed(HostCalls& calls, Replacement& made) {
    bool pending = true;          // the pending name is the one to try
    bool pending_judged = false;  // what stood at the pending name was judged already
    for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
        const HostNameText name = pending ? PendingName(made.path.Leaf()) : UniqueName(made.path.Leaf());
        EndingSignalsHeld held;
        int fd = calls.OpenAt(made.folder.Get(), name.CStr(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0600);
        if (fd < 0) {
            if (errno != EEXIST) return -1;
            pending = pending && !pending_judged && FreedIfLeftover(calls, made.folder.Get(), name.CStr());
            pending_judged = true;
            continue;
        }
        const int slot = RegisterTempFile(made.folder.Get(), name.CStr());
        struct stat st {};
        if (calls.Lock(fd, LOCK_EX | LOCK_NB) == 0 && calls.StatAt(fd, "", &st, AT_EMPTY_PATH) == 0 &&
            st.st_nlink > 0) {
            made.name = name;
            made.slot = slot;
            return fd;
        }
        calls.Close(fd);
        UnregisterTempFile(slot);
    }
    errno = EEXIST;
    return -1;
}

// Links the unnamed new file into the folder under name: with AT_EMPTY_PATH
// where the host lets this process, else through /proc/self/fd (a user
// without the privilege AT_EMPTY_PATH asks for, on older kernels).
int LinkUnnamed(HostCalls& calls, Replacement& made, const char* name) {
    if (calls.LinkAt(made.fd, "", made.folder.Get(), name, AT_EMPTY_PATH) == 0) return 0;
    if (errno == EEXIST) return -1;
    char room[32];
    return calls.LinkAt(AT_FDCWD, ProcFdPath(made.fd, room), made.folder.Get(), name, AT_SYMLINK_FOLLOW);
}

// The new file's name given to it, just before it replaces the old one,
// with the signals held from there to the rename (see the commit): the
// pending name, again once a leftover of it is removed, else a unique one.
int NameUnnamed(HostCalls& calls, Replacement& made) {
    bool pending = true;          // the pending name is the one to try
    bool pending_judged = false;  // what stood at the pending name was judged already
    for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
        const HostNameText name = pending ? PendingName(made.path.Leaf()) : UniqueName(made.path.Leaf());
        if (LinkUnnamed(calls, made, name.CStr()) == 0) {
            made.name = name;
            made.slot = RegisterTempFile(made.folder.Get(), made.name.CStr());
            return 0;
        }
        if (errno != EEXIST) return -1;
        pending = pending && !pending_judged && FreedIfLeftover(calls, made.folder.Get(), name.CStr());
        pending_judged = true;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

ReplacementStart StartReplacement(HostCalls& calls, HostEntry& target, mode_t new_file_mode, Replacement& made) {
    ReplacementStart start;
    made.path = target.path;
    made.folder = std::move(target.folder);

    int fd = -1;
    bool unnamed = CanNameUnnamed(calls);
    if (unnamed) {
        fd = calls.OpenAt(made.folder.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        // An unnamed file is nobody else's to lock; the lock marks it as in
        // use once it has a name.
        if (fd >= 0) (void)calls.Lock(fd, LOCK_EX | LOCK_NB);
        // A file system without unnamed files (EOPNOTSUPP, or EISDIR and
        // EINVAL on older kernels) gets a named one.
        if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) unnamed = false;
    }
    if (!unnamed) fd = CreateNamed(calls, made);
    if (fd < 0) {
        int failure = errno;
        target.folder = std::move(made.folder);
        // A writable file in a folder that refuses new entries: the
        // replacement cannot be made there, so writing the file in place is
        // what remains.
        if (target.exists && (failure == EACCES || failure == EPERM)) {
            start.in_place = true;
            return start;
        }
        start.error = Failed(HostOperation::Create, failure, target.path.Folder());
        return start;
    }
    made.fd = fd;
    made.readable_folder =
        OwnedFd(calls, calls.OpenAt(made.folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));

    if (target.exists) {
        const struct stat& st = target.st;
        // The new file takes the old one's owner and group where the host
        // allows it; where it refuses the owner (an ordinary user replacing
        // another's file) the group alone, so that those who shared the old
        // file through it still can. Then its ACL and user attributes, and
        // the permission bits last: a change of owner may clear some of
        // them, and with an ACL the group bits are the ACL's mask.
        if (calls.ChangeOwner(fd, st.st_uid, st.st_gid) != 0) {
            // Another user's file, in a sticky folder (shared, as /tmp is)
            // that is not ours either: only the file's owner or the folder's
            // may rename over it, so the new file could never take its
            // place. A writable file is then written in place.
            if (RenameOverRefused(calls, made.folder.Get(), fd)) {
                AbandonReplacement(calls, made);
                target.folder = std::move(made.folder);
                start.in_place = true;
                return start;
            }
            (void)calls.ChangeOwner(fd, static_cast<uid_t>(-1), st.st_gid);
        }
        if (!CopyAttributes(calls, target, made.folder.Get(), fd)) {
            const int failure = errno;
            AbandonReplacement(calls, made);
            target.folder = std::move(made.folder);
            start.error = Failed(HostOperation::OpenOutput, failure, target.path.Whole());
            return start;
        }
        (void)calls.ChangeMode(fd, st.st_mode & 0777);
    } else {
        (void)calls.ChangeMode(fd, new_file_mode);
    }
    return start;
}

HostError CommitReplacement(HostCalls& calls, Replacement& made) {
    const int folder = made.folder.Get();
    int failure = 0;
    // The content made durable first, so that the name never stands for a
    // file whose bytes a crash could lose.
    if (calls.Sync(made.fd) != 0) failure = errno;
    {
        // From the new file's naming to the rename and its unregistering, no
        // ending signal cuts in: a name given is always taken away again.
        EndingSignalsHeld held;
        if (failure == 0 && made.name.Empty() && NameUnnamed(calls, made) != 0) failure = errno;
        if (failure == 0 && calls.RenameAt(folder, made.name.CStr(), folder, made.path.LeafCStr()) != 0)
            failure = errno;
        if (failure != 0 && !made.name.Empty()) calls.UnlinkAt(folder, made.name.CStr(), 0);
        UnregisterTempFile(made.slot);
        made.slot = -1;
    }
    // Closed only now: the lock marked the new file as in use until here.
    // Its bytes were flushed before the rename, so nothing a close could
    // still report changes what is in place.
    calls.Close(made.fd);
    made.fd = -1;
    if (failure != 0) return Failed(HostOperation::Commit, failure, made.path.Whole());
    // The rename itself made durable. A host that cannot flush a folder
    // (EINVAL) has nothing to flush.
    if (made.readable_folder && calls.Sync(made.readable_folder.Get()) != 0 && errno != EINVAL)
        return Failed(HostOperation::Commit, errno, made.path.Folder());
    return {};
}

void AbandonReplacement(HostCalls& calls, Replacement& made) {
    if (made.fd >= 0) calls.Close(made.fd);
    made.fd = -1;
    if (!made.name.Empty()) calls.UnlinkAt(made.folder.Get(), made.name.CStr(), 0);
    UnregisterTempFile(made.slot);
    made.slot = -1;
    made.name.Truncate(0);
}

}  // namespace quorvex
