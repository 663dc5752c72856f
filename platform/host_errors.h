#pragma once
// The one table that turns a host refusal (an errno) into the run-time error
// number it stands for. The same errno can mean different things depending
// on what was being done: a missing entry is "Path not found" while the
// folders of a path are walked but "File not found" when the file itself is
// opened for reading, and no space is "Disk full" on a write but "Too many
// files" when a file is created.
namespace quorvex {

enum class HostOperation {
    Lookup,       // walking the folders of a path
    OpenInput,    // opening the file itself for reading
    OpenOutput,   // opening an existing file or device for writing
    Create,       // creating a new file
    Read,
    Write,        // writing to a disk file
    DeviceWrite,  // writing to a character device or FIFO
    Commit,       // flushing, closing and putting a finished file in place
};

int RunTimeErrorFor(HostOperation operation, int errno_value);

}  // namespace quorvex
