/*
 * Folds errno values into the coarser HostFailure kinds, several values sharing one kind where the
 * distinction is dropped. It works from the value passed in and never reads errno, so the caller
 * must save that before another call overwrites it.
 */
#include "platform/files/host_errors.h"

#include <cerrno>

namespace quorvex {

HostFailure HostFailureOf(int errno_value) {
    switch (errno_value) {
        case 0:
            return HostFailure::None;
        case ENOENT:
            return HostFailure::Missing;
        case ENOTDIR:
        // Also what an open with O_NOFOLLOW reports when the last component is a link.
        case ELOOP:
            return HostFailure::NotAFolder;
        case ENAMETOOLONG:
            return HostFailure::NameTooLong;
        case EACCES:
        case EPERM:
        case ENOTEMPTY:
            return HostFailure::AccessRefused;
        case EISDIR:
            return HostFailure::IsAFolder;
        case EEXIST:
            return HostFailure::AlreadyExists;
        case EROFS:
            return HostFailure::ReadOnlyMedium;
        case ETXTBSY:
        case EBUSY:
            return HostFailure::InUse;
        // On Linux EWOULDBLOCK is the same number, so a lock that LockWithin gave up on arrives
        // here.
        case EAGAIN:
            return HostFailure::TryAgain;
        case ENOSPC:
        case EDQUOT:
            return HostFailure::NoSpace;
        case EFBIG:
            return HostFailure::FileTooBig;
        case EMFILE:
        case ENFILE:
            return HostFailure::TooManyOpen;
        case ENOMEM:
            return HostFailure::OutOfMemory;
        case ENXIO:
        case ENODEV:
            return HostFailure::NoSuchDevice;
        case ETIMEDOUT:
            return HostFailure::TimedOut;
        case EIO:
        case EPIPE:
        case EXDEV:
        case EBADF:
            return HostFailure::IoError;
        // Values not listed, such as EINVAL or ENOSYS, still count as failures.
        default:
            return HostFailure::Other;
    }
}

}  // namespace quorvex
