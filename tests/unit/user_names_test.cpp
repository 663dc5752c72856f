// Users found in a passwd(5) text: a name by its number, a home folder by
// its name.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/files/user_names.h"

namespace quorvex {
namespace {

constexpr std::string_view kPasswd =
    "root:x:0:0:root:/root:/bin/bash\n"
    "# a comment line\n"
    "anna:x:1001:1001:Anna:/home/anna:/bin/sh\n"
    "ann:x:1002:1002::/home/ann:/bin/sh\n"
    "short:x:1003\n"
    "ann:x:1004:1004::/home/second:/bin/sh\n"
    "bbs:x:1005:1005:Board:/srv/bbs";  // the last line without its line end

TEST(UserNames, HomeFolderByName) {
    struct Case {
        std::string user;
        std::optional<std::string> home;
    };
    const std::vector<Case> cases = {
        {"root", "/root"},
        {"ann", "/home/ann"},    // not anna's, whose name starts the same; the first of two
        {"anna", "/home/anna"},
        {"an", std::nullopt},    // only the start of names
        {"short", std::nullopt}, // an entry without a home field
        {"bbs", "/srv/bbs"},     // a last field that is the home itself
        {"nobody", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(HomeFolderIn(kPasswd, c.user), c.home) << c.user;
}

TEST(UserNames, NameByNumber) {
    EXPECT_EQ(UserNameIn(kPasswd, 0), "root");
    EXPECT_EQ(UserNameIn(kPasswd, 1002), "ann");
    EXPECT_EQ(UserNameIn(kPasswd, 1003), "short");
    EXPECT_EQ(UserNameIn(kPasswd, 4242), "");
}

}  // namespace
}  // namespace quorvex
