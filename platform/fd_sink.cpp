// Standard output as a byte sink. A write that fails (a closed pipe, a full
// disk) is dropped: redirected output that refuses bytes must not stop the
// program. A partial write is continued.
#include "platform/host_console.h"
#include "platform/write_all.h"

namespace quorvex {
namespace {

class FdSink : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) {}

    void Write(std::string_view bytes) override { WriteAll(fd_, bytes.data(), bytes.size()); }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<ByteSink> OpenFdSink(int fd) { return std::make_unique<FdSink>(fd); }

}  // namespace quorvex
