// Standard output as a byte sink. Bytes are gathered and written at each
// Flush(), which the console calls only before it reads input and at the end,
// so a whole run costs a write(2) or two. A write that fails (a closed pipe,
// a full disk) is dropped, and the first failure kept for Refusal():
// redirected output that refuses bytes must not stop the program. A partial
// write is continued.
#include "platform/process/fd_sink.h"

#include <errno.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/process/write_all.h"

namespace quorvex {
namespace {

// Writes the bytes, keeping in refused the first failure other than a
// closed pipe's.
void WriteKeepingRefusal(int fd, const char* data, std::size_t size, int& refused) {
    if (WriteAll(fd, data, size) == size) return;
    if (refused == 0 && errno != EPIPE) refused = errno != 0 ? errno : EIO;
}

std::string Described(int refused) { return refused == 0 ? std::string() : std::string(std::strerror(refused)); }

}  // namespace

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
    WriteKeepingRefusal(fd_, pending_.data(), length_, refused_);
    length_ = 0;
}

std::string FdSink::Refusal() const { return Described(refused_); }

void FdWriter::Write(std::string_view bytes) {
    if (!bytes.empty()) WriteKeepingRefusal(fd_, bytes.data(), bytes.size(), refused_);
}

std::string FdWriter::Refusal() const { return Described(refused_); }

}  // namespace quorvex
