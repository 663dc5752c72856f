#include "console/redirected_output.h"

#include <cstdint>
#include <cstring>

namespace quorvex {
namespace {

constexpr int kTabWidth = 8;

// NUL, tab, LF, VT, FF and CR: the bytes that do more than move the column on.
constexpr bool IsSpecial(char byte) {
    const auto value = static_cast<std::uint8_t>(byte);
    return value < 14 && ((1u << value) & 0x3E01u) != 0;
}

// Whether any of the eight bytes of a word is below 14, as every special byte
// is: the borrow of the subtraction reaches a byte's top bit only where that
// byte was below 14 (exact for whether there is one; it may mark more).
constexpr bool AnyBelow14(std::uint64_t word) {
    return ((word - 0x0E0E0E0E0E0E0E0Eull) & ~word & 0x8080808080808080ull) != 0;
}

// Where the next special byte from `from` on stands, or the size: the text
// is looked at eight bytes at a time, and byte by byte only in a word that
// holds a byte below 14.
std::size_t NextSpecial(std::string_view bytes, std::size_t from) {
    const std::size_t size = bytes.size();
    std::size_t i = from;
    while (size - i >= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        if (!AnyBelow14(word)) {
            i += 8;
            continue;
        }
        for (const std::size_t end = i + 8; i < end; ++i)
            if (IsSpecial(bytes[i])) return i;
    }
    for (; i < size; ++i)
        if (IsSpecial(bytes[i])) return i;
    return size;
}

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

// The bytes go out in runs between those that are not copied. The column is
// counted on the way: a stretch of ordinary bytes moves it by its length, a
// tab to the next tab stop, VT and FF back to column 1 (as they put the
// print position there on the screen).
void RedirectedOutput::Write(std::string_view bytes) {
    std::size_t run = 0;
    std::size_t i = 0;
    for (;;) {
        const std::size_t special = NextSpecial(bytes, i);
        column_ += static_cast<int>(special - i);
        if (special == bytes.size()) break;
        switch (bytes[special]) {
            case 0:
            case 10:
            case 13:
                if (special > run) Gather(bytes.substr(run, special - run));
                if (bytes[special] != 0) LineEnd();
                run = special + 1;
                break;
            case 9:
                column_ = ((column_ - 1) / kTabWidth + 1) * kTabWidth + 1;
                break;
            default:  // 11 and 12
                column_ = 1;
                break;
        }
        i = special + 1;
    }
    if (run < bytes.size()) Gather(bytes.substr(run));
}

}  // namespace quorvex
