// The user-list lookup over arbitrary user lists.
//
// Input: the first four bytes are the user number looked up, the rest is
// the user list. Properties: a name found is not empty and holds no ':' or
// line feed; it opens a line whose third field is exactly that number in
// decimal; and no line before it has a number field of that value.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/files/user_names.h"

namespace {

// The user number of a line, when its third field is a plain decimal number.
bool NumberOf(std::string_view line, unsigned long& value) {
    std::size_t first = line.find(':');
    if (first == 0 || first == std::string_view::npos) return false;
    std::size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) return false;
    std::string_view rest = line.substr(second + 1);
    std::string_view number = rest.substr(0, rest.find(':'));
    if (number.empty()) return false;
    auto [at, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    return error == std::errc() && at == number.data() + number.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::uint32_t uid = 0;
    std::memcpy(&uid, data, 4);
    const std::string_view passwd(reinterpret_cast<const char*>(data) + 4, size - 4);
    const std::string name = quorvex::UserNameIn(passwd, static_cast<uid_t>(uid));

    std::string_view rest = passwd;
    bool found = false;
    while (!rest.empty() && !found) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        unsigned long value = 0;
        if (!NumberOf(line, value) || value != uid) continue;
        found = true;
        FUZZ_CHECK(line.substr(0, line.find(':')) == name);
    }
    if (!found) FUZZ_CHECK(name.empty());
    FUZZ_CHECK(name.find(':') == std::string::npos && name.find('\n') == std::string::npos);
    return 0;
}
