#pragma once
// The system calls the host file system makes, behind one interface, so that
// a test can watch them (in which order a file is flushed, renamed and its
// folder flushed) or make one of them fail. Each call is the POSIX call of
// the same purpose, returning what it returns and leaving errno as it does;
// the real ones go on where a handled signal interrupts them (EINTR).
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace quorvex {

class HostCalls {
public:
    virtual ~HostCalls() = default;

    // openat(2).
    virtual int OpenAt(int folder, const char* name, int flags, mode_t mode);
    // openat2(2) with RESOLVE_NO_SYMLINKS: the path, relative to the open
    // folder given, opened only when no symbolic link is met on the way
    // (ELOOP otherwise); ENOSYS where the host lacks the call.
    virtual int OpenWithoutLinks(int folder, const char* path, int flags);
    virtual int Close(int fd);
    // fstatat(2); fstat(2) is StatAt(fd, "", st, AT_EMPTY_PATH).
    virtual int StatAt(int folder, const char* name, struct stat* st, int flags);
    virtual ssize_t ReadLinkAt(int folder, const char* name, char* buffer, std::size_t size);
    // faccessat(2).
    virtual int AccessAt(int folder, const char* name, int mode, int flags);
    // getdents64(2): entries of an open folder.
    virtual ssize_t ReadFolder(int fd, void* buffer, std::size_t size);

    virtual ssize_t Read(int fd, void* buffer, std::size_t size);
    virtual ssize_t ReadAt(int fd, void* buffer, std::size_t size, off_t offset);
    virtual ssize_t Write(int fd, const void* data, std::size_t size);
    virtual ssize_t WriteAt(int fd, const void* data, std::size_t size, off_t offset);
    virtual int Sync(int fd);
    virtual int Truncate(int fd, off_t length);
    // flock(2).
    virtual int Lock(int fd, int operation);
    // Waits a while (nanosleep), as between tries at a lock held elsewhere.
    virtual void Pause(int milliseconds);

    virtual int ChangeOwner(int fd, uid_t owner, gid_t group);
    virtual int ChangeMode(int fd, mode_t mode);
    // listxattr(2), getxattr(2) on a path, which they follow: the path of
    // a descriptor in /proc/self/fd, the file a descriptor opened as a path
    // only (which the calls on descriptors do not take) stands for.
    virtual ssize_t ListAttributes(const char* path, char* list, std::size_t size);
    virtual ssize_t GetAttribute(const char* path, const char* name, void* value, std::size_t size);
    // flistxattr(2), fgetxattr(2), fsetxattr(2) on an open file.
    virtual ssize_t ListAttributesOf(int fd, char* list, std::size_t size);
    virtual ssize_t GetAttributeOf(int fd, const char* name, void* value, std::size_t size);
    virtual int SetAttribute(int fd, const char* name, const void* value, std::size_t size);

    virtual int LinkAt(int from_folder, const char* from, int to_folder, const char* to, int flags);
    virtual int RenameAt(int from_folder, const char* from, int to_folder, const char* to);
    virtual int UnlinkAt(int folder, const char* name, int flags);
};

// The host's own calls.
HostCalls& SystemCalls();

// A descriptor closed (through the calls that opened it) when it goes.
class OwnedFd {
public:
    OwnedFd() = default;
    OwnedFd(HostCalls& calls, int fd) : calls_(&calls), fd_(fd) {}
    OwnedFd(OwnedFd&& other) noexcept : calls_(other.calls_), fd_(other.Release()) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept {
        if (this != &other) {
            Reset();
            calls_ = other.calls_;
            fd_ = other.Release();
        }
        return *this;
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() { Reset(); }

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset() {
        if (fd_ >= 0 && calls_ != nullptr) calls_->Close(fd_);
        fd_ = -1;
    }

private:
    HostCalls* calls_ = nullptr;
    int fd_ = -1;
};

}  // namespace quorvex
