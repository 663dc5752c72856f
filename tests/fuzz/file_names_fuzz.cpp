// The name rules over arbitrary names, on a few drives with current
// directories of different depths (one close to the 129-character limit).
//
// Input: the first byte picks the current drive, the rest is the name.
// Properties: only the errors the rules give (64, 68); a good canonical name
// is within 129 characters, starts with the drive and a separator, has no
// lower-case letter, no forbidden byte, no "." or ".." component; it is its
// own canonical name; and a name in upper case gives the same result as
// the name as typed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/file_names.h"
#include "console/run_time_errors.h"
#include "fuzz/fuzz_check.h"

namespace {

using quorvex::CanonicalName;
using quorvex::MakeCanonicalName;

// 116 characters: with "F:\" and a closing "\" the directory alone leaves
// eight characters for a name.
const std::string kDeepDirectory =
    "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HHHHHHHH\\IIIIIIII\\JJJJJJJJ\\KKKKKKKK\\"
    "LLLLLLLL.XYZ\\MMMM";

std::optional<std::string> DirectoryOf(char drive) {
    switch (drive) {
        case 'A': return std::string();
        case 'C': return std::string("BBS");
        case 'D': return std::string("BBS\\GEN\\SUB.DIR");
        case 'F': return kDeepDirectory;
        default: return std::nullopt;  // no such drive
    }
}

bool IsForbidden(unsigned char byte) {
    return byte < 0x20 || byte >= 0x7F || std::string_view("\"+,:;<=>[]|").find(static_cast<char>(byte)) != std::string_view::npos;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

void CheckCanonical(const std::string& name, char drive) {
    FUZZ_CHECK(name.size() >= 3 && name.size() <= quorvex::kMaxCanonicalName);
    FUZZ_CHECK(name[1] == ':');
    FUZZ_CHECK(name[0] == drive);
    FUZZ_CHECK(name[2] == '\\' || name[2] == '/');
    std::size_t start = 3;
    for (std::size_t i = 3; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != '\\' && name[i] != '/') {
            auto byte = static_cast<unsigned char>(name[i]);
            FUZZ_CHECK(!(byte >= 'a' && byte <= 'z'));
            FUZZ_CHECK(!IsForbidden(byte));
            continue;
        }
        std::string_view component(name.data() + start, i - start);
        FUZZ_CHECK(component != "." && component != "..");
        FUZZ_CHECK(component.find('.') == component.rfind('.'));  // at most one dot
        start = i + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static constexpr char kDrives[] = {'A', 'C', 'D', 'F', 'Z'};
    const char current = kDrives[data[0] % sizeof kDrives];
    const std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);

    const CanonicalName result = MakeCanonicalName(name, current, DirectoryOf);
    FUZZ_CHECK(result.error == 0 || result.error == quorvex::error::kBadFileName ||
               result.error == quorvex::error::kDeviceUnavailable);

    const CanonicalName upper = MakeCanonicalName(Upper(name), current, DirectoryOf);
    FUZZ_CHECK(upper.error == result.error && upper.name == result.name.View());

    if (result.error != 0) {
        FUZZ_CHECK(result.name.Empty());
        return 0;
    }
    const char drive = name.size() >= 2 && name[1] == ':' ? Upper(name.substr(0, 1))[0] : current;
    CheckCanonical(std::string(result.name.View()), drive);

    const CanonicalName again = MakeCanonicalName(result.name, current, DirectoryOf);
    FUZZ_CHECK(again.error == 0 && again.name == result.name.View());
    return 0;
}
