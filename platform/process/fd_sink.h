#pragma once
// A file descriptor (standard output, standard error) as a byte sink.
#include <memory>

#include "platform/process/byte_sink.h"

namespace quorvex {

std::unique_ptr<ByteSink> OpenFdSink(int fd);

}  // namespace quorvex
