// Standard output as a byte sink. A write that fails (a closed pipe, a full
// disk) is dropped: redirected output that refuses bytes must not stop the
// program. A partial write is continued.
#include <errno.h>
#include <unistd.h>

#include "platform/host_console.h"

namespace quorvex {
namespace {

class FdSink : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) {}

    void Write(std::string_view bytes) override {
        while (!bytes.empty()) {
            ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<ByteSink> OpenFdSink(int fd) { return std::make_unique<FdSink>(fd); }

}  // namespace quorvex
