#include "console/host_failure_numbers.h"

#include <cstddef>

namespace quorvex {
namespace {

constexpr std::size_t kOperations = 8;
constexpr std::size_t kFailures = static_cast<std::size_t>(HostFailure::Other) + 1;

using Row = int[kOperations];

// Rows by HostFailure, in its order; columns by HostOperation: Lookup,
// OpenInput, OpenOutput, Create, Read, Write, DeviceWrite, Commit.
//
// A refused write or close to a character device is always 57. A sharing or
// lock conflict and a read-only file system are 70; any other refused access
// (permissions, a folder where a file was wanted) is 75. A missing entry is
// 76 for a folder of the path and 53 for the file being read. Running out of
// room is 61 when data is written or flushed and 67 when a file is created,
// as is running out of open files. A link or file refused so that no other
// user can choose what is opened is 75 wherever it is met.
constexpr Row kTable[kFailures] = {
    /* None */ {0, 0, 0, 0, 0, 0, 0, 0},
    /* NoSuchDrive */ {68, 68, 68, 68, 68, 68, 68, 68},
    /* NoCurrentDirectory */ {68, 68, 68, 68, 68, 68, 68, 68},
    /* NoSuchDevice */ {68, 68, 68, 68, 68, 68, 68, 68},
    /* Missing */ {76, 53, 76, 76, 57, 57, 57, 76},
    /* NotAFolder */ {76, 76, 76, 76, 57, 57, 57, 76},
    /* NameTooLong */ {64, 64, 64, 64, 57, 57, 57, 64},
    /* AccessRefused */ {75, 75, 75, 75, 75, 75, 57, 75},
    /* IsAFolder */ {75, 75, 75, 75, 75, 75, 57, 75},
    /* AlreadyExists */ {75, 75, 75, 67, 57, 57, 57, 75},
    /* ReadOnlyMedium */ {70, 70, 70, 70, 70, 70, 57, 70},
    /* InUse */ {70, 70, 70, 70, 70, 70, 57, 70},
    /* TryAgain */ {70, 70, 70, 70, 57, 57, 24, 70},
    /* NoSpace */ {67, 53, 67, 67, 57, 61, 57, 61},
    /* FileTooBig */ {67, 53, 67, 67, 57, 61, 57, 61},
    /* TooManyOpen */ {67, 53, 67, 67, 57, 57, 57, 67},
    /* OutOfMemory */ {7, 7, 7, 7, 7, 7, 7, 7},
    /* TimedOut */ {24, 24, 24, 24, 24, 24, 24, 24},
    /* IoError */ {57, 57, 57, 57, 57, 57, 57, 57},
    /* UntrustedLink */ {75, 75, 75, 75, 75, 75, 75, 75},
    /* SpecialFile */ {75, 75, 75, 75, 75, 75, 75, 75},
    /* SharedFile */ {75, 75, 75, 75, 75, 75, 75, 75},
    /* UntrustedSettings */ {75, 75, 75, 75, 75, 75, 75, 75},
    /* SharedLinks */ {75, 75, 75, 75, 75, 75, 75, 75},
    /* Other */ {76, 53, 75, 67, 57, 75, 57, 75},
};

}  // namespace

int RunTimeErrorOf(const HostError& error) {
    return kTable[static_cast<std::size_t>(error.failure)][static_cast<std::size_t>(error.operation)];
}

}  // namespace quorvex
