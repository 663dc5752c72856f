// The quoting of outside bytes for standard error, over arbitrary bytes.
//
// Properties: the quoted word and the guarded line are valid UTF-8 and hold
// no control character (C0, DEL, C1) and no line or paragraph separator;
// the quoted word reads back, as a shell reads it, as exactly the input;
// the guard leaves a quoted word, and its own output, as they are.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/process/shell_quoting.h"
#include "shared/shell_word.h"

namespace {

// Valid UTF-8 (shortest forms, no surrogates, nothing past U+10FFFF) with no
// character that acts on a terminal. Decoded here on its own, apart from the
// code under test.
bool SafeForTerminal(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        std::uint32_t point = 0;
        std::size_t size = 0;
        if (b < 0x80) {
            point = b;
            size = 1;
        } else if ((b & 0xE0) == 0xC0) {
            point = b & 0x1F;
            size = 2;
        } else if ((b & 0xF0) == 0xE0) {
            point = b & 0x0F;
            size = 3;
        } else if ((b & 0xF8) == 0xF0) {
            point = b & 0x07;
            size = 4;
        } else {
            return false;
        }
        if (i + size > text.size()) return false;
        for (std::size_t k = 1; k < size; ++k) {
            const auto c = static_cast<std::uint8_t>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            point = (point << 6) | (c & 0x3F);
        }
        static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < kLeast[size] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        if (point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x2028 || point == 0x2029) return false;
        i += size;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string quoted = quorvex::ShellQuoted(bytes);
    FUZZ_CHECK(SafeForTerminal(quoted));
    const auto read_back = quorvex::test::ReadShellWord(quoted);
    FUZZ_CHECK(read_back.has_value() && *read_back == bytes);
    FUZZ_CHECK(quorvex::TerminalSafe(quoted) == quoted);

    const std::string guarded = quorvex::TerminalSafe(bytes);
    FUZZ_CHECK(SafeForTerminal(guarded));
    FUZZ_CHECK(quorvex::TerminalSafe(guarded) == guarded);
    return 0;
}
