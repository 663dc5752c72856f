#pragma once
// Test folders that the host files treat in a particular way.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#endif

#include <string>
#include <utility>

namespace quorvex::test {

// A folder in which no new entry can be made while the files in it stay
// writable: immutable where the host allows it, which binds the superuser
// too, else without write permission, which binds everyone else.
class UnwritableFolder {
public:
    explicit UnwritableFolder(std::string path) : path_(std::move(path)) {
#ifdef FS_IOC_SETFLAGS
        int flags = 0;
        int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0) ::close(fd);
#endif
        if (!immutable_ && ::geteuid() != 0) read_only_ = ::chmod(path_.c_str(), 0555) == 0;
    }
    ~UnwritableFolder() {
#ifdef FS_IOC_SETFLAGS
        if (immutable_) {
            int flags = 0;
            int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0) ::close(fd);
        }
#endif
        if (read_only_) ::chmod(path_.c_str(), 0755);
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    bool ready() const { return immutable_ || read_only_; }

private:
    std::string path_;
    bool immutable_ = false;
    bool read_only_ = false;
};

}  // namespace quorvex::test
