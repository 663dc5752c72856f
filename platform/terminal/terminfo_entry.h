#pragma once
// A compiled terminfo entry, read from the bytes of its file: the string
// capabilities of its standard section by number, and the string
// capabilities of its extended section by name. Both compiled formats are
// read: the one with 16-bit numbers (magic 0432) and the one with 32-bit
// numbers (magic 01036); numbers and booleans are skipped, as nothing here
// needs them.
//
// The file comes from outside the program. Every count and offset is checked
// against the bytes there are before it is used; a string that does not end
// within its table, or an offset that points nowhere, counts as absent, and
// an extended section that does not fit is left out whole.
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvex {

class TerminfoEntry {
public:
    // The largest file taken as an entry (the compiler's own limit).
    static constexpr std::size_t kMaxBytes = 32768;

    // The entry held in bytes, which must outlive it; nullopt when they are
    // no compiled entry (another magic number, a header or a standard
    // section that does not fit, more than kMaxBytes).
    static std::optional<TerminfoEntry> Parse(std::string_view bytes);
    // Whether Parse() takes bytes as an entry, without reading the extended
    // section (which, not fitting, is only left out).
    static bool IsEntry(std::string_view bytes);

    // The standard string capability of that number, when it is present.
    std::optional<std::string_view> String(std::size_t number) const;
    // The extended string capabilities, name and value, in the file's order.
    const std::vector<std::pair<std::string_view, std::string_view>>& ExtendedStrings() const { return extended_; }

private:
    TerminfoEntry() = default;

    std::string_view offsets_;  // the standard section's string offsets
    std::string_view table_;    // its string table
    std::vector<std::pair<std::string_view, std::string_view>> extended_;

    // The header and the standard section; false when they are no entry's.
    // at: where the extended section starts.
    bool ParseStandard(std::string_view bytes, std::size_t& at, std::size_t& number_size);
    void ParseExtended(std::string_view bytes, std::size_t at, std::size_t number_size);
};

}  // namespace quorvex
