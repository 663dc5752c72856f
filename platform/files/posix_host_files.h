#pragma once
// The host file system behind drive letters: names are found as
// host_paths.h says, and output to a disk file takes the old file's place
// only when Close() succeeds (replacing_writer.h; in a folder that refuses
// new files, in_place_writer.h). Through a link of one's own the file it
// points to is replaced, and the link stays.
#include <memory>
#include <string>
#include <string_view>

#include "platform/files/host_calls.h"
#include "platform/files/host_files.h"
#include "platform/files/host_paths.h"

namespace quorvex {

// The host files with drives at the roots given and the working directory
// (a real path, "" where it is gone); every system call goes through calls.
std::unique_ptr<HostFiles> MakePosixHostFiles(const DriveRoots& roots, const std::string& working_directory,
                                              HostCalls& calls = SystemCalls());

// The host files of this process: the drive roots from the environment, in
// the variables of the program's prefix (DriveRootsFromEnvironment), and the
// working directory.
std::unique_ptr<HostFiles> OpenPosixHostFiles(std::string_view drive_variable_prefix);

}  // namespace quorvex
