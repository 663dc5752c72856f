/*
 * Passes each file operation straight to the Linux call behind it and hands back its result, with
 * errno left for the caller to read. Calls that can stop on a signal before doing anything go
 * through RetryOnInterrupt; close and the calls on names, owners, modes and attributes are made
 * once. The class holds no state, so one shared object serves the callers of SystemCalls(), and a
 * derived class can replace single calls.
 */
#include "platform/files/host_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include <cerrno>

#include "platform/process/eintr.h"

namespace quorvex {

int HostCalls::OpenAt(int folder, const char* name, int flags, mode_t mode) {
    return RetryOnInterrupt([&] { return ::openat(folder, name, flags, mode); });
}

int HostCalls::OpenWithoutLinks(int folder, const char* path, int flags) {
#ifdef SYS_openat2
    // Zeroed first because the kernel refuses a mode other than 0 when the flags create no file.
    struct open_how how {};
    how.flags = static_cast<unsigned long long>(flags);
    how.resolve = RESOLVE_NO_SYMLINKS;
    return static_cast<int>(
        RetryOnInterrupt([&] { return ::syscall(SYS_openat2, folder, path, &how, sizeof how); }));
#else
    (void)folder;
    (void)path;
    (void)flags;
    // HostPaths::WholePathOpen takes ENOSYS as a sign to stop trying this call and walk the path
    // one component at a time.
    errno = ENOSYS;
    return -1;
#endif
}

// Not retried: on Linux the descriptor is gone even when close reports EINTR.
int HostCalls::Close(int fd) { return ::close(fd); }

int HostCalls::StatAt(int folder, const char* name, struct stat* st, int flags) {
    return ::fstatat(folder, name, st, flags);
}

// The bytes come without a terminating NUL, so the caller must cut the buffer to the count
// returned, as HostPaths::FollowLink does.
ssize_t HostCalls::ReadLinkAt(int folder, const char* name, char* buffer, std::size_t size) {
    return ::readlinkat(folder, name, buffer, size);
}

int HostCalls::AccessAt(int folder, const char* name, int mode, int flags) {
    return ::faccessat(folder, name, mode, flags);
}

ssize_t HostCalls::ReadFolder(int fd, void* buffer, std::size_t size) {
    return RetryOnInterrupt([&] { return ::getdents64(fd, buffer, size); });
}

ssize_t HostCalls::Read(int fd, void* buffer, std::size_t size) {
    return RetryOnInterrupt([&] { return ::read(fd, buffer, size); });
}

ssize_t HostCalls::ReadAt(int fd, void* buffer, std::size_t size, off_t offset) {
    return RetryOnInterrupt([&] { return ::pread(fd, buffer, size, offset); });
}

// A count below size is returned as it is; writing the rest is up to the caller.
ssize_t HostCalls::Write(int fd, const void* data, std::size_t size) {
    return RetryOnInterrupt([&] { return ::write(fd, data, size); });
}

ssize_t HostCalls::WriteAt(int fd, const void* data, std::size_t size, off_t offset) {
    return RetryOnInterrupt([&] { return ::pwrite(fd, data, size, offset); });
}

int HostCalls::Sync(int fd) { return RetryOnInterrupt([&] { return ::fsync(fd); }); }

int HostCalls::Truncate(int fd, off_t length) { return RetryOnInterrupt([&] { return ::ftruncate(fd, length); }); }

int HostCalls::Lock(int fd, int operation) { return RetryOnInterrupt([&] { return ::flock(fd, operation); }); }

void HostCalls::Pause(int milliseconds) {
    struct timespec wait {};
    // Split because tv_nsec must stay below one second: 1250 ms becomes 1 s and 250,000,000 ns,
    // and a 10 ms lock pause 0 s and 10,000,000 ns.
    wait.tv_sec = milliseconds / 1000;
    wait.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    ::nanosleep(&wait, nullptr);
}

int HostCalls::ChangeOwner(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }

int HostCalls::ChangeMode(int fd, mode_t mode) { return ::fchmod(fd, mode); }

ssize_t HostCalls::ListAttributes(const char* path, char* list, std::size_t size) {
    return ::listxattr(path, list, size);
}

ssize_t HostCalls::GetAttribute(const char* path, const char* name, void* value, std::size_t size) {
    return ::getxattr(path, name, value, size);
}

ssize_t HostCalls::ListAttributesOf(int fd, char* list, std::size_t size) { return ::flistxattr(fd, list, size); }

ssize_t HostCalls::GetAttributeOf(int fd, const char* name, void* value, std::size_t size) {
    return ::fgetxattr(fd, name, value, size);
}

int HostCalls::SetAttribute(int fd, const char* name, const void* value, std::size_t size) {
    // Flags of 0 create the attribute or replace one already there.
    return ::fsetxattr(fd, name, value, size, 0);
}

int HostCalls::LinkAt(int from_folder, const char* from, int to_folder, const char* to, int flags) {
    return ::linkat(from_folder, from, to_folder, to, flags);
}

int HostCalls::RenameAt(int from_folder, const char* from, int to_folder, const char* to) {
    return ::renameat(from_folder, from, to_folder, to);
}

int HostCalls::UnlinkAt(int folder, const char* name, int flags) { return ::unlinkat(folder, name, flags); }

HostCalls& SystemCalls() {
    // Built on the first call, so it is ready even for code that runs during static
    // initialisation.
    static HostCalls calls;
    return calls;
}

}  // namespace quorvex
