// TEMPORARY stand-in, replaced by the terminal layer.
#include "platform/host_console.h"

#include <unistd.h>

#include "platform/signal_cleanup.h"

namespace quorvex {
namespace {
class FdSink : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    void Write(std::string_view bytes) override { (void)!::write(fd_, bytes.data(), bytes.size()); }
private:
    int fd_;
};
class ByteKeyboard : public Keyboard {
public:
    bool KeyWaiting() override { return true; }
    std::optional<Key> ReadKey() override {
        unsigned char c;
        if (::read(0, &c, 1) != 1) return std::nullopt;
        return ByteKey(c);
    }
    void DiscardWaiting() override {}
};
}  // namespace

std::unique_ptr<ByteSink> OpenFdSink(int fd) { return std::make_unique<FdSink>(fd); }

HostConsole OpenHostConsole() {
    InstallSignalHandlers();
    HostConsole host;
    host.input_console = ::isatty(0) == 1;
    host.output_console = ::isatty(1) == 1;
    host.display = std::make_unique<CellDisplay>(80, 25, 24, 1);
    host.keyboard = std::make_unique<ByteKeyboard>();
    host.out = OpenFdSink(1);
    host.files = OpenPosixHostFiles();
    return host;
}

}  // namespace quorvex
