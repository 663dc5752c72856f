// The name rules: a name turned into its canonical form, or the error it
// stands for. Drive C: stands in C:\BBS, D: at its root, E: in E:\GEN\SUB;
// no other drive exists.
#include <gtest/gtest.h>

#include <string>

#include "console/file_names.h"
#include "console/run_time_errors.h"

namespace quorvex {
namespace {

std::optional<std::string> DirectoryOf(char drive) {
    switch (drive) {
        case 'C': return "BBS";
        case 'D': return "";
        case 'E': return "GEN\\SUB";
        default: return std::nullopt;
    }
}

std::string Repeat(std::string_view part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out.append(part);
    return out;
}

// "C:\" and thirteen eight-letter folders: 120 characters.
const std::string kDeep = "C:\\" + Repeat("ABCDEFGH\\", 13);

struct NameCase {
    std::string name;
    std::string canonical;  // expected when error is 0
    int error;
};

std::ostream& operator<<(std::ostream& os, const NameCase& c) { return os << '"' << c.name << '"'; }

constexpr int kBad = error::kBadFileName;
constexpr int kNoDevice = error::kDeviceUnavailable;

const NameCase kCases[] = {
    // Drive and current directory; small letters made capitals.
    {"QUORVEX.CFG", "C:\\BBS\\QUORVEX.CFG", 0},
    {"quorvex.cfg", "C:\\BBS\\QUORVEX.CFG", 0},
    {"c:\\pcb\\quorvex.dat", "C:\\PCB\\QUORVEX.DAT", 0},
    {"C:/PCB/X.DAT", "C:/PCB/X.DAT", 0},
    {"C:X.DAT", "C:\\BBS\\X.DAT", 0},
    {"d:x.dat", "D:\\X.DAT", 0},
    {"E:X", "E:\\GEN\\SUB\\X", 0},
    {"E:..\\X", "E:\\GEN\\X", 0},
    {"Z:X.DAT", "", kNoDevice},        // its current directory is needed
    {"Z:\\X.DAT", "Z:\\X.DAT", 0},     // not needed: the host decides
    {"", "C:\\BBS\\", 0},
    // "." and "..", above the root.
    {"..\\X.DAT", "C:\\X.DAT", 0},
    {".\\X.DAT", "C:\\BBS\\X.DAT", 0},
    {"GEN\\..\\X", "C:\\BBS\\X", 0},
    {"A\\.\\.\\B", "C:\\BBS\\A\\B", 0},
    {"..\\..\\X", "", kBad},
    {"\\..\\X", "", kBad},
    {"..", "C:\\", 0},
    {".", "C:\\BBS\\", 0},
    {"X\\..", "C:\\BBS\\", 0},
    {"...", "", kBad},
    {"..X", "", kBad},
    {"A.B.C", "", kBad},
    {"A..", "", kBad},
    {".EXT", "C:\\BBS\\.EXT", 0},
    {"NAME.", "C:\\BBS\\NAME.", 0},
    // The ninth character without a dot starts the extension.
    {"ABCDEFGHIJ", "C:\\BBS\\ABCDEFGH.IJ", 0},
    {"ABCDEFGH.TXT", "C:\\BBS\\ABCDEFGH.TXT", 0},
    {"ABCDEFGHI.TXT", "", kBad},
    {"ABCDEFGHIJKLMNOP\\X", "C:\\BBS\\ABCDEFGH.IJKLMNOP\\X", 0},
    {"A.LONGEXTENSION", "C:\\BBS\\A.LONGEXTENSION", 0},
    // Forbidden bytes: controls, from 0x7F up, and the eleven.
    {"A B", "C:\\BBS\\A B", 0},
    {"A\x1F", "", kBad},
    {"A\x7F", "", kBad},
    {"STRA\xE1" "E", "", kBad},
    {"A\"B", "", kBad},
    {"A+B", "", kBad},
    {"A,B", "", kBad},
    {"C:\\A:B", "", kBad},
    {"A;B", "", kBad},
    {"A<B", "", kBad},
    {"A=B", "", kBad},
    {"A>B", "", kBad},
    {"A[B", "", kBad},
    {"A]B", "", kBad},
    {"A|B", "", kBad},
    {"A!#$%&'()-@^_`{}~", "C:\\BBS\\A!#$%&'(.)-@^_`{}~", 0},
    // Wildcards only before the last component.
    {"*.DAT", "", kBad},
    {"A?", "", kBad},
    {"\\*\\X.DAT", "C:\\*\\X.DAT", 0},
    {"\\?\\..\\X", "C:\\X", 0},
    // The built-in device names; COM3: and LPT4: are none, so their ":" is
    // a forbidden byte.
    {"KYBD:", "", kNoDevice},
    {"scrn:", "", kNoDevice},
    {"CONS:X", "", kNoDevice},
    {"COM1:", "", kNoDevice},
    {"COM2:", "", kNoDevice},
    {"LPT1:", "", kNoDevice},
    {"LPT3:", "", kNoDevice},
    {"PIPE:", "", kNoDevice},
    {"COM3:", "", kBad},
    {"LPT4:", "", kBad},
    // 129 characters pass, the 130th fails, counting the dot put in and the
    // characters a later ".." takes away.
    {kDeep + "ABCDEFG.T", kDeep + "ABCDEFG.T", 0},
    {kDeep + "ABCDEFG.TX", "", kBad},
    {kDeep + "ABCDEFGH", kDeep + "ABCDEFGH", 0},
    {kDeep + "ABCDEFGHI", "", kBad},
    {kDeep + "ABCDEFGH.\\..\\X", "", kBad},
    {kDeep + "ABCDEF\\..\\X", kDeep + "X", 0},
};

TEST(FileNames, TheTable) {
    for (const NameCase& c : kCases) {
        CanonicalName result = MakeCanonicalName(c.name, 'C', DirectoryOf);
        EXPECT_EQ(result.error, c.error) << c;
        if (c.error == 0) {
            EXPECT_EQ(result.name, c.canonical) << c;
        }
    }
}

TEST(FileNames, TheCurrentDirectoryCounts) {
    std::string deep = Repeat("ABCDEFGH\\", 13) + "ABCDEFG";  // "C:\", 124, "\": 128
    auto directory_of = [&deep](char) -> std::optional<std::string> { return deep; };
    EXPECT_EQ(MakeCanonicalName("X", 'C', directory_of).error, 0);
    EXPECT_EQ(MakeCanonicalName("XY", 'C', directory_of).error, kBad);
}

}  // namespace
}  // namespace quorvex
