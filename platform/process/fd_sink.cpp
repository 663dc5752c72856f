// Standard output as a byte sink. Bytes are gathered and written at each
// Flush(), which the console calls only before it reads input and at the end,
// so a whole run costs a write(2) or two. A write that fails (a closed pipe,
// a full disk) is dropped:
// redirected output that refuses bytes must not stop the program. A partial
// write is continued.
#include "platform/process/fd_sink.h"

#include "platform/process/write_all.h"

namespace quorvex {
namespace {

class FdSink : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    ~FdSink() override { Flush(); }

    void Write(std::string_view bytes) override {
        // Room for a screenful at once, rather than growing step by step.
        if (pending_.capacity() < kFirstRoom) pending_.reserve(kFirstRoom);
        pending_.append(bytes);
        if (pending_.size() >= kMaxPending) Flush();
    }

    void Flush() override {
        if (pending_.empty()) return;
        WriteAll(fd_, pending_.data(), pending_.size());
        pending_.clear();
    }

private:
    static constexpr std::size_t kFirstRoom = 2048;
    static constexpr std::size_t kMaxPending = 64 * 1024;

    int fd_;
    std::string pending_;
};

}  // namespace

std::unique_ptr<ByteSink> OpenFdSink(int fd) { return std::make_unique<FdSink>(fd); }

}  // namespace quorvex
