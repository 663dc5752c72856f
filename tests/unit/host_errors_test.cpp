// The host refusals (an errno, through the host's own kind of failure) as
// run-time errors, where the operation decides the meaning and where it does
// not.
#include <gtest/gtest.h>

#include <cerrno>

#include "console/host_failure_numbers.h"
#include "platform/files/host_errors.h"

namespace quorvex {
namespace {

using Op = HostOperation;

struct ErrnoCase {
    Op operation;
    int errno_value;
    int number;
};

TEST(HostErrors, TheTable) {
    const ErrnoCase cases[] = {
        // A missing entry: a folder of the path, or the file itself.
        {Op::Lookup, ENOENT, 76},
        {Op::OpenInput, ENOENT, 53},
        {Op::Create, ENOENT, 76},
        {Op::Lookup, ENOTDIR, 76},
        // Refused access and a folder where a file was wanted.
        {Op::OpenInput, EACCES, 75},
        {Op::OpenOutput, EACCES, 75},
        {Op::Create, EPERM, 75},
        {Op::OpenOutput, EISDIR, 75},
        // A read-only file system and a file in use.
        {Op::OpenOutput, EROFS, 70},
        {Op::Create, EROFS, 70},
        {Op::OpenOutput, ETXTBSY, 70},
        // No room: on writing and flushing, and on creating.
        {Op::Write, ENOSPC, 61},
        {Op::Commit, ENOSPC, 61},
        {Op::Write, EDQUOT, 61},
        {Op::Write, EFBIG, 61},
        {Op::Create, ENOSPC, 67},
        // Too many open files.
        {Op::Create, EMFILE, 67},
        {Op::OpenOutput, ENFILE, 67},
        {Op::OpenInput, EMFILE, 53},
        // Hardware and devices.
        {Op::Read, EIO, 57},
        {Op::Write, EIO, 57},
        {Op::Commit, EIO, 57},
        {Op::OpenInput, ENXIO, 68},
        {Op::Lookup, ENODEV, 68},
        {Op::DeviceWrite, EACCES, 57},
        {Op::DeviceWrite, ENOSPC, 57},
        {Op::DeviceWrite, ETIMEDOUT, 24},
        {Op::OpenInput, ENOMEM, 7},
        // Anything else: by operation.
        {Op::OpenInput, EINVAL, 53},
        {Op::Create, EINVAL, 67},
        {Op::Write, EINVAL, 75},
        {Op::Read, EINVAL, 57},
        {Op::Commit, EINVAL, 75},
    };
    for (const ErrnoCase& c : cases)
        EXPECT_EQ(RunTimeErrorOf({HostFailureOf(c.errno_value), c.operation}), c.number)
            << "operation " << static_cast<int>(c.operation) << ", errno " << c.errno_value;
}

}  // namespace
}  // namespace quorvex
