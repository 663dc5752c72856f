#pragma once
// A small file read whole through the host files, as a viewer reads one: up
// to a size past which it is no such file.
#include <cstddef>
#include <string>

#include "platform/files/host_files.h"

namespace quorvex {

struct WholeFile {
    HostError error;       // a refused read
    bool too_big = false;  // the file holds more than the size given
    std::string bytes;
};

// Reads the open handle to its end and finishes with it (closed when read
// whole, given up otherwise).
WholeFile ReadWholeFile(HostFiles& host, int handle, std::size_t max_size);

}  // namespace quorvex
