/*
 * Works on a string_view that is narrowed from both ends, so characters are copied only into the
 * returned text; a line of blanks gives an empty single field.
 */
#include "console/field_extraction.h"

namespace quorvex {
namespace {

constexpr char kBlank = ' ';
constexpr char kQuote = '"';
constexpr char kComma = ',';

}  // namespace

ExtractedField ExtractField(std::string_view line) {
    std::size_t start = line.find_first_not_of(kBlank);
    if (start == std::string_view::npos) return {};
    line.remove_prefix(start);

    if (line.front() == kQuote) {
        line.remove_prefix(1);
        const std::size_t close = line.find(kQuote);
        if (close == std::string_view::npos) return {std::string(line), true};
        const std::string_view rest = line.substr(close + 1);
        return {std::string(line.substr(0, close)), rest.find_first_not_of(kBlank) == std::string_view::npos};
    }

    const std::size_t comma = line.find(kComma);
    std::string_view field = line.substr(0, comma);
    // For ",x" the field is empty, find_last_not_of gives npos, and npos + 1 wraps to 0, so
    // nothing is removed.
    field.remove_suffix(field.size() - (field.find_last_not_of(kBlank) + 1));
    return {std::string(field), comma == std::string_view::npos};
}

}  // namespace quorvex
