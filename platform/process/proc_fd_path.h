#pragma once
// "/proc/self/fd/N": the path by which this process reaches its open
// descriptor N. Opening it opens the very file the descriptor is open on,
// with no name looked up in any folder.

namespace quorvex {

// The path for descriptor fd, written into room (32 bytes hold it for any
// descriptor); returns room.
const char* ProcFdPath(int fd, char (&room)[32]);

}  // namespace quorvex
