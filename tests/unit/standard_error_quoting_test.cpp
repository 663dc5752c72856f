// DOS names and typed answers on a standard-error line: whole up to the
// limit, cut there beyond it with the length said, and quoted either way.
#include "console/standard_error_quoting.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/shell_word.h"

namespace quorvex {
namespace {

using test::ReadShellWord;

struct ShownCase {
    const char* what;
    std::string name;
    std::string shown;
};

TEST(ShownName, WholeUpToTheLimitCutOneBytePast) {
    const std::string at_limit = "C:\\" + std::string(kMaxShownName - 3, 'A');
    const std::string quoted_at_limit = "'" + at_limit + "'";
    const ShownCase cases[] = {
        {"exactly the limit", at_limit, quoted_at_limit},
        {"one byte over", at_limit + "B", quoted_at_limit + "... (65 bytes)"},
        {"far over", at_limit + std::string(236, 'B'), quoted_at_limit + "... (300 bytes)"},
        {"a control as the last byte kept", at_limit.substr(0, kMaxShownName - 1) + "\x1b",
         "'" + at_limit.substr(0, kMaxShownName - 1) + "'$'\\033'"},
        {"a control as the first byte cut", at_limit + "\x1b", quoted_at_limit + "... (65 bytes)"},
        {"one byte under, bare", std::string(kMaxShownName - 1, 'X'), std::string(kMaxShownName - 1, 'X')},
    };
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShownName(c.name), c.shown);
    }
    EXPECT_EQ(ReadShellWord(ShownName(at_limit)), at_limit);
}

// A host path is never cut: the folder to look in is its end.
TEST(ShownPath, WholeAtAnyLength) {
    const std::string path = "/srv/" + std::string(300, 'p') + "/X.DAT";
    EXPECT_EQ(ShownPath(path), path);
    EXPECT_EQ(ReadShellWord(ShownPath(path + "\x7f")), path + "\x7f");
}

}  // namespace
}  // namespace quorvex
