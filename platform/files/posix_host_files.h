#pragma once
// The host file system behind drive letters.
//
// Each drive letter names a host folder as its root (QUORVEX_DRIVE_A to
// QUORVEX_DRIVE_Z; C: is "/" when its variable is not set). The current
// drive is the drive whose root holds the working directory (the longest
// such root), and its current directory is the working directory below that
// root; every other drive stands at its root. Where no root holds the
// working directory (or it has been removed), C: is current and has no
// current directory. A canonical name is mapped onto the host one component
// at a time: the exact spelling where it exists, else an entry that differs
// only in the case of a to z, else (a file being created) the canonical
// spelling; blanks at the end of a name or an extension are dropped, as DOS
// pads them. A last component that is a DOS device name (dos_devices.h),
// in a folder that exists, is that device: NUL and CON are the null device
// and the terminal, the others are devices this host does not have.
//
// Output to a disk file goes to a new file beside it, created exclusively,
// which takes the old file's owner, group and permission bits as far as the
// host allows, and is flushed and renamed over the file only when Close()
// succeeds; a symbolic link is followed, so the file it points to is
// replaced and the link stays. In a folder that refuses new files, a
// writable file is written in place instead, over its old bytes, and cut to
// the new length at the close.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/host_files.h"

namespace quorvex {

// The host folder of each drive's root, 'A' to 'Z'; nullopt where the drive
// does not exist.
using DriveRoots = std::array<std::optional<std::string>, 26>;

inline constexpr std::string_view kDriveVariablePrefix = "QUORVEX_DRIVE_";

// The environment variable that maps a drive: "QUORVEX_DRIVE_D".
std::string DriveVariable(char drive);

// The drives the environment names. A variable set to the empty text counts
// as not set.
DriveRoots DriveRootsFromEnvironment();

std::unique_ptr<HostFiles> MakePosixHostFiles(const DriveRoots& roots, const std::string& working_directory);

}  // namespace quorvex
