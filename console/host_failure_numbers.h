#pragma once
// The one table that turns a host refusal into the run-time error number it
// stands for. The same refusal can mean different things depending on what
// was being done: a missing entry is "Path not found" while the folders of a
// path are walked but "File not found" when the file itself is opened for
// reading, and no space is "Disk full" on a write but "Too many files" when
// a file is created.
#include "platform/files/host_errors.h"

namespace quorvex {

// 0 when the error holds no failure.
int RunTimeErrorOf(const HostError& error);

}  // namespace quorvex
