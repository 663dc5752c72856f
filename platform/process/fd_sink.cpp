// Standard output as a byte sink. Bytes are gathered and written at each
// Flush(), which the console calls only before it reads input and at the end,
// so a whole run costs a write(2) or two. A write that fails (a closed pipe,
// a full disk) is dropped:
// redirected output that refuses bytes must not stop the program. A partial
// write is continued.
#include "platform/process/fd_sink.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/process/write_all.h"

namespace quorvex {

FdSink::~FdSink() { Flush(); }

// Gathered in a buffer of the sink's own, so that output allocates nothing;
// a full buffer goes out before more comes in.
void FdSink::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        if (length_ == kMaxPending) Flush();
        const std::size_t room = std::min(kMaxPending - length_, bytes.size());
        std::memcpy(pending_.data() + length_, bytes.data(), room);
        length_ += room;
        bytes.remove_prefix(room);
    }
    if (length_ == kMaxPending) Flush();
}

void FdSink::Flush() {
    if (length_ == 0) return;
    WriteAll(fd_, pending_.data(), length_);
    length_ = 0;
}

void FdWriter::Write(std::string_view bytes) {
    if (!bytes.empty()) WriteAll(fd_, bytes.data(), bytes.size());
}

}  // namespace quorvex
