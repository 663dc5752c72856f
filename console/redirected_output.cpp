#include "console/redirected_output.h"

#include <cstdint>

namespace quorvex {
namespace {

constexpr int kTabWidth = 8;

}  // namespace

void RedirectedOutput::LineEnd() {
    out_.Write("\r\n");
    column_ = 1;
}

// The bytes go out in runs between those that are not copied. The column is
// counted on the way: a stretch of ordinary bytes moves it by its length, a
// tab to the next tab stop, VT and FF back to column 1 (as they put the
// print position there on the screen).
void RedirectedOutput::Write(std::string_view bytes) {
    // NUL, tab, LF, VT, FF and CR: the bytes that do more than move the column on.
    auto special = [](char byte) {
        const auto value = static_cast<std::uint8_t>(byte);
        return value < 14 && ((1u << value) & 0x3E01u) != 0;
    };
    std::size_t run = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t plain = i;
        while (i < bytes.size() && !special(bytes[i])) ++i;
        column_ += static_cast<int>(i - plain);
        if (i == bytes.size()) break;
        switch (bytes[i]) {
            case 0:
            case 10:
            case 13:
                if (i > run) out_.Write(bytes.substr(run, i - run));
                if (bytes[i] != 0) LineEnd();
                run = i + 1;
                break;
            case 9:
                column_ = ((column_ - 1) / kTabWidth + 1) * kTabWidth + 1;
                break;
            default:  // 11 and 12
                column_ = 1;
                break;
        }
        ++i;
    }
    if (run < bytes.size()) out_.Write(bytes.substr(run));
}

}  // namespace quorvex
