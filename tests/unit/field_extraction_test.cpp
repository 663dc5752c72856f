/*
 * Checks how a typed line is cut into its first field, with a flag telling whether that field was
 * all the line held. Unquoted text runs to a comma and loses its outer blanks; quoted text runs to
 * the closing quote and keeps them.
 */
#include "console/field_extraction.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvex {
namespace {

TEST(FieldExtraction, Table) {
    struct Case {
        std::string_view line;
        std::string text;
        // False once a comma, or anything but blanks after a closing quote, follows the field; a
        // lone comma therefore gives empty text and false.
        bool single;
    };
    const std::vector<Case> cases = {
        {"", "", true},
        {"     ", "", true},
        {"3", "3", true},
        {"   Gone fishing   ", "Gone fishing", true},
        {"MiXeD case", "MiXeD case", true},
        {"tab\x09stays", "tab\x09stays", true},  // only blanks are trimmed
        {"ends in \xFF ", "ends in \xFF", true},
        {"Out, back at 5", "Out", false},
        {",", "", false},
        {"a ,", "a", false},
        {"\"Out, back at 5\"", "Out, back at 5", true},
        {"  \"  padded  \"  ", "  padded  ", true},
        {"\"abc  ", "abc  ", true},  // no closing quote: up to the end
        {"\"\"", "", true},
        {"\"quoted\" more", "quoted", false},
        {"\"quoted\",more", "quoted", false},
        {"\"quoted\"x", "quoted", false},
        {"say \"hi\"", "say \"hi\"", true},  // a quote inside the text stays
        {"a\"b,c", "a\"b", false},
    };
    for (const Case& c : cases) {
        // The brackets make leading and trailing blanks visible when a case fails.
        SCOPED_TRACE(::testing::Message() << "line [" << c.line << "]");
        const ExtractedField field = ExtractField(c.line);
        EXPECT_EQ(field.text, c.text);
        EXPECT_EQ(field.single, c.single);
    }
}

}  // namespace
}  // namespace quorvex
