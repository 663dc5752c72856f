#pragma once
// Taking the one field out of a typed line: leading blanks skipped; a field
// that starts with a double quote runs to the next double quote (or the end)
// exactly as typed; any other field runs to the first comma, without its
// trailing blanks. A comma, or anything but blanks after a closing quote,
// starts a second field, and the line must then be typed again.
#include <string>
#include <string_view>

namespace quorvex {

struct ExtractedField {
    std::string text;
    bool single = true;  // false: the line holds more than one field

    friend bool operator==(const ExtractedField&, const ExtractedField&) = default;
};

ExtractedField ExtractField(std::string_view line);

}  // namespace quorvex
