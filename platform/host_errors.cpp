#include "platform/host_errors.h"

#include <cerrno>
#include <cstddef>

namespace quorvex {
namespace {

constexpr std::size_t kOperations = 8;

struct Row {
    int errno_value;
    int number[kOperations];  // by HostOperation, in its order
};

// Columns: Lookup, OpenInput, OpenOutput, Create, Read, Write, DeviceWrite,
// Commit.
//
// A refused write or close to a character device is always 57. A sharing or
// lock conflict and a read-only file system are 70; any other refused access
// (permissions, a folder where a file was wanted) is 75. A missing entry is
// 76 for a folder of the path and 53 for the file being read. Running out of
// room is 61 when data is written or flushed and 67 when a file is created,
// as is running out of open files.
constexpr Row kTable[] = {
    {ENOENT, {76, 53, 76, 76, 57, 57, 57, 76}},
    {ENOTDIR, {76, 76, 76, 76, 57, 57, 57, 76}},
    {ELOOP, {76, 76, 76, 76, 57, 57, 57, 76}},
    {ENAMETOOLONG, {64, 64, 64, 64, 57, 57, 57, 64}},
    {EACCES, {75, 75, 75, 75, 75, 75, 57, 75}},
    {EPERM, {75, 75, 75, 75, 75, 75, 57, 75}},
    {EISDIR, {75, 75, 75, 75, 75, 75, 57, 75}},
    {ENOTEMPTY, {75, 75, 75, 75, 75, 75, 57, 75}},
    {EEXIST, {75, 75, 75, 67, 57, 57, 57, 75}},
    {EROFS, {70, 70, 70, 70, 70, 70, 57, 70}},
    {ETXTBSY, {70, 70, 70, 70, 70, 70, 57, 70}},
    {EBUSY, {70, 70, 70, 70, 70, 70, 57, 70}},
    {EAGAIN, {70, 70, 70, 70, 57, 57, 24, 70}},
    {ENOSPC, {67, 53, 67, 67, 57, 61, 57, 61}},
    {EDQUOT, {67, 53, 67, 67, 57, 61, 57, 61}},
    {EFBIG, {67, 53, 67, 67, 57, 61, 57, 61}},
    {EMFILE, {67, 53, 67, 67, 57, 57, 57, 67}},
    {ENFILE, {67, 53, 67, 67, 57, 57, 57, 67}},
    {ENOMEM, {7, 7, 7, 7, 7, 7, 7, 7}},
    {EIO, {57, 57, 57, 57, 57, 57, 57, 57}},
    {ENXIO, {68, 68, 68, 68, 68, 68, 68, 68}},
    {ENODEV, {68, 68, 68, 68, 68, 68, 68, 68}},
    {ETIMEDOUT, {24, 24, 24, 24, 24, 24, 24, 24}},
    {EPIPE, {57, 57, 57, 57, 57, 57, 57, 57}},
    {EXDEV, {57, 57, 57, 57, 57, 57, 57, 57}},
    {EBADF, {57, 57, 57, 57, 57, 57, 57, 57}},
};

// Any errno the table does not hold.
constexpr int kOtherwise[kOperations] = {76, 53, 75, 67, 57, 75, 57, 75};

}  // namespace

int RunTimeErrorFor(HostOperation operation, int errno_value) {
    auto column = static_cast<std::size_t>(operation);
    for (const Row& row : kTable)
        if (row.errno_value == errno_value) return row.number[column];
    return kOtherwise[column];
}

}  // namespace quorvex
