#pragma once
// Writes every byte to a file descriptor, going on after a partial write or
// an interrupted one and giving up at the first real failure. Uses only
// write(2), so signal handlers may call it.
#include <cstddef>

namespace quorvex {

// The number of bytes written; less than size when the descriptor refused.
std::size_t WriteAll(int fd, const char* data, std::size_t size);

}  // namespace quorvex
