#include "console/redirected_output.h"

#include <cstring>

namespace quorvex {
namespace {

constexpr int kTabWidth = 8;

}  // namespace

void RedirectedOutput::Gather(std::string_view bytes) {
    if (bytes.size() > kGathered - length_) {
        Pass();
        if (bytes.size() > kGathered) {
            out_.Write(bytes);
            return;
        }
    }
    std::memcpy(gathered_.data() + length_, bytes.data(), bytes.size());
    length_ += bytes.size();
}

void RedirectedOutput::Pass() {
    if (length_ == 0) return;
    out_.Write(std::string_view(gathered_.data(), length_));
    length_ = 0;
}

void RedirectedOutput::LineEnd() {
    Gather("\r\n");
    column_ = 1;
}

// The bytes go out in runs between those that are not copied (NUL, and LF
// and CR, which become CR LF). The column is counted on the way: an
// ordinary byte moves it on by one, a tab to the next tab stop, VT and FF
// back to column 1 (as they put the print position there on the screen).
void RedirectedOutput::Write(std::string_view bytes) {
    std::size_t run = 0;  // the first byte not yet gathered
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        switch (bytes[i]) {
            case '\0':
            case '\n':
            case '\r':
                if (i > run) Gather(bytes.substr(run, i - run));
                if (bytes[i] != '\0') LineEnd();
                run = i + 1;
                break;
            case '\t':
                column_ = ((column_ - 1) / kTabWidth + 1) * kTabWidth + 1;
                break;
            case '\v':
            case '\f':
                column_ = 1;
                break;
            default:
                ++column_;
        }
    }
    if (run < bytes.size()) Gather(bytes.substr(run));
}

}  // namespace quorvex
