#include "platform/text/bounded_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quorvex {
namespace {

// A text that does not fit is refused whole and leaves what was there; one
// that just fits is taken, its closing NUL in the last byte of the buffer.
TEST(BoundedText, TakesUpToItsLimitAndRefusesMoreWhole) {
    BoundedText<8> text;  // room for 7 bytes and the NUL
    ASSERT_TRUE(text.Assign("abc"));
    EXPECT_FALSE(text.Append("defgh"));  // 8 bytes would be one too many
    EXPECT_EQ(text.View(), "abc");
    ASSERT_TRUE(text.Append("defg"));
    EXPECT_EQ(text.View(), "abcdefg");
    EXPECT_EQ(std::string(text.CStr()), "abcdefg");
    EXPECT_FALSE(text.Assign("12345678"));
    EXPECT_EQ(text.View(), "abcdefg");
    text.Truncate(2);
    EXPECT_EQ(std::string(text.CStr()), "ab");
    text.Truncate(5);  // no longer than it is
    EXPECT_EQ(text.View(), "ab");
}

// An empty view may carry no data at all (a default one, or an absent
// environment value); taking it copies nothing. Under the undefined-
// behaviour sanitizer a copy from its null data fails this test.
TEST(BoundedText, EmptyViewsWithoutDataAddNothing) {
    BoundedText<4> text;
    ASSERT_TRUE(text.Append(std::string_view()));
    EXPECT_TRUE(text.Empty());
    ASSERT_TRUE(text.Assign("ab"));
    ASSERT_TRUE(text.Append(std::string_view()));
    EXPECT_EQ(text.View(), "ab");
    ASSERT_TRUE(text.Assign(std::string_view()));
    EXPECT_TRUE(text.Empty());
    EXPECT_EQ(std::string(text.CStr()), "");
}

// Assigning a part of its own text moves the bytes, which may overlap.
TEST(BoundedText, AssignsAPartOfItself) {
    BoundedText<16> text;
    ASSERT_TRUE(text.Assign("/srv/dos/c"));
    ASSERT_TRUE(text.Assign(text.View().substr(4)));
    EXPECT_EQ(text.View(), "/dos/c");
    BoundedText<16> copy = text;
    EXPECT_EQ(copy.View(), "/dos/c");
}

}  // namespace
}  // namespace quorvex
