#pragma once
// The host file system behind drive letters: names are found as
// host_paths.h says, links and all.
//
// Output to a disk file goes to a new file beside it, created exclusively,
// which takes the old file's owner, group and permission bits as far as the
// host allows, and is flushed and renamed over the file only when Close()
// succeeds; a link of one's own is followed, so the file it points to is
// replaced and the link stays. In a folder that refuses new files, a
// writable file is written in place instead, over its old bytes, and cut to
// the new length at the close.
#include <memory>
#include <string>

#include "platform/files/host_calls.h"
#include "platform/files/host_files.h"
#include "platform/files/host_paths.h"

namespace quorvex {

// The host files with drives at the roots given and the working directory
// (a real path, "" where it is gone); every system call goes through calls.
std::unique_ptr<HostFiles> MakePosixHostFiles(const DriveRoots& roots, const std::string& working_directory,
                                              HostCalls& calls = SystemCalls());

// The host files of this process: the drive roots from the environment
// (DriveRootsFromEnvironment) and the working directory.
std::unique_ptr<HostFiles> OpenPosixHostFiles();

}  // namespace quorvex
