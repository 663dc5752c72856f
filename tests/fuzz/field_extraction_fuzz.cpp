// Taking the one field out of arbitrary typed lines.
//
// Input: the typed line.
// Properties: the field is a stretch of the line; an unquoted field has no
// comma and no blanks at its ends; a line is one field exactly when the
// rules say so; any text without a double quote comes back whole from
// between quotes, blanks around them allowed; an unquoted field typed again
// gives itself; and a comma after an unquoted line always makes a second
// field while leaving the first as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/field_extraction.h"
#include "fuzz/fuzz_check.h"

namespace {

using quorvex::ExtractedField;
using quorvex::ExtractField;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const ExtractedField field = ExtractField(line);

    FUZZ_CHECK(line.find(field.text) != std::string_view::npos);

    const std::size_t start = line.find_first_not_of(' ');
    const bool quoted = start != std::string_view::npos && line[start] == '"';
    if (!quoted) {
        FUZZ_CHECK(field.text.find(',') == std::string::npos);
        FUZZ_CHECK(field.text.empty() || (field.text.front() != ' ' && field.text.back() != ' '));
        FUZZ_CHECK(field.single == (line.find(',') == std::string_view::npos));

        // Typed again, the field gives itself.
        FUZZ_CHECK(ExtractField(field.text) == (ExtractedField{field.text, true}));

        // A comma after it starts a second field; the first stays.
        const std::string with_comma = std::string(line) + ",";
        const ExtractedField split = ExtractField(with_comma);
        FUZZ_CHECK(!split.single && split.text == field.text);
    } else {
        const std::size_t close = line.find('"', start + 1);
        const bool only_blanks_after =
            close == std::string_view::npos || line.find_first_not_of(' ', close + 1) == std::string_view::npos;
        FUZZ_CHECK(field.single == only_blanks_after);
        FUZZ_CHECK(field.text.find('"') == std::string::npos);
    }

    // The line without its double quotes, typed between quotes with blanks
    // around them, comes back whole.
    std::string text;
    for (char c : line)
        if (c != '"') text.push_back(c);
    FUZZ_CHECK(ExtractField("  \"" + text + "\"  ") == (ExtractedField{text, true}));
    FUZZ_CHECK(ExtractField("\"" + text) == (ExtractedField{text, true}));
    return 0;
}
