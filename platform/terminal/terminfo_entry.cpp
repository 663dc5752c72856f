#include "platform/terminal/terminfo_entry.h"

namespace quorvex {
namespace {

// The magic numbers of the two formats: 16-bit and 32-bit numbers.
constexpr int kMagicShortNumbers = 0432;
constexpr int kMagicLongNumbers = 01036;
constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kExtendedHeaderBytes = 10;

// The little-endian signed 16-bit number at `at`, which the caller has made
// sure lies within bytes.
int Short(std::string_view bytes, std::size_t at) {
    const unsigned value = static_cast<unsigned char>(bytes[at]) |
                           (static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8);
    return value >= 0x8000 ? static_cast<int>(value) - 0x10000 : static_cast<int>(value);
}

// Takes the next `length` bytes of the file as a section; false when they
// are not all there.
bool Take(std::string_view bytes, std::size_t& at, std::size_t length, std::string_view& section) {
    if (at > bytes.size() || length > bytes.size() - at) return false;
    section = bytes.substr(at, length);
    at += length;
    return true;
}

// Sections of numbers start on an even byte of the file.
void Align(std::size_t& at) { at += at % 2; }

// The string at `offset` of a string table, up to its NUL. Absent when the
// offset is negative (-1 absent, -2 cancelled, anything else odd), lies
// outside the table, or the string does not end within the table.
std::optional<std::string_view> TableString(std::string_view table, int offset) {
    if (offset < 0 || static_cast<std::size_t>(offset) >= table.size()) return std::nullopt;
    const std::size_t begin = static_cast<std::size_t>(offset);
    const std::size_t end = table.find('\0', begin);
    if (end == std::string_view::npos) return std::nullopt;
    return table.substr(begin, end - begin);
}

}  // namespace

std::optional<TerminfoEntry> TerminfoEntry::Parse(std::string_view bytes) {
    TerminfoEntry entry;
    std::size_t at = 0;
    std::size_t number_size = 0;
    if (!entry.ParseStandard(bytes, at, number_size)) return std::nullopt;
    entry.ParseExtended(bytes, at, number_size);
    return entry;
}

bool TerminfoEntry::IsEntry(std::string_view bytes) {
    TerminfoEntry entry;
    std::size_t at = 0;
    std::size_t number_size = 0;
    return entry.ParseStandard(bytes, at, number_size);
}

bool TerminfoEntry::ParseStandard(std::string_view bytes, std::size_t& at, std::size_t& number_size) {
    if (bytes.size() < kHeaderBytes || bytes.size() > kMaxBytes) return false;
    const int magic = Short(bytes, 0);
    number_size = 0;
    if (magic == kMagicShortNumbers) number_size = 2;
    if (magic == kMagicLongNumbers) number_size = 4;
    if (number_size == 0) return false;
    const int names_bytes = Short(bytes, 2);
    const int booleans = Short(bytes, 4);
    const int numbers = Short(bytes, 6);
    const int strings = Short(bytes, 8);
    const int table_bytes = Short(bytes, 10);
    if (names_bytes < 0 || booleans < 0 || numbers < 0 || strings < 0 || table_bytes < 0) return false;

    at = kHeaderBytes;
    std::string_view skipped;
    if (!Take(bytes, at, static_cast<std::size_t>(names_bytes) + static_cast<std::size_t>(booleans), skipped))
        return false;
    Align(at);
    if (!Take(bytes, at, static_cast<std::size_t>(numbers) * number_size, skipped) ||
        !Take(bytes, at, static_cast<std::size_t>(strings) * 2, offsets_) ||
        !Take(bytes, at, static_cast<std::size_t>(table_bytes), table_))
        return false;
    Align(at);
    return true;
}

std::optional<std::string_view> TerminfoEntry::String(std::size_t number) const {
    if (number >= offsets_.size() / 2) return std::nullopt;
    return TableString(table_, Short(offsets_, number * 2));
}

// The extended section: its header, booleans, numbers, the offsets of the
// string values and then of every extended capability's name (booleans,
// numbers, strings, in that order), and one table holding the values
// followed by the names. The names start right after the last value
// present, as the compiler writes them.
void TerminfoEntry::ParseExtended(std::string_view bytes, std::size_t at, std::size_t number_size) {
    std::string_view header;
    if (!Take(bytes, at, kExtendedHeaderBytes, header)) return;
    const int booleans = Short(header, 0);
    const int numbers = Short(header, 2);
    const int strings = Short(header, 4);
    const int table_bytes = Short(header, 8);
    if (booleans < 0 || numbers < 0 || strings < 0 || table_bytes < 0) return;
    const std::size_t string_count = static_cast<std::size_t>(strings);
    const std::size_t names_before_strings = static_cast<std::size_t>(booleans) + static_cast<std::size_t>(numbers);

    std::string_view skipped, value_offsets, name_offsets, table;
    if (!Take(bytes, at, static_cast<std::size_t>(booleans), skipped)) return;
    Align(at);
    if (!Take(bytes, at, static_cast<std::size_t>(numbers) * number_size, skipped) ||
        !Take(bytes, at, string_count * 2, value_offsets) ||
        !Take(bytes, at, (names_before_strings + string_count) * 2, name_offsets) ||
        !Take(bytes, at, static_cast<std::size_t>(table_bytes), table))
        return;

    std::vector<std::optional<std::string_view>> values(string_count);
    std::size_t names_begin = 0;
    for (std::size_t i = 0; i < string_count; ++i) {
        const int offset = Short(value_offsets, i * 2);
        values[i] = TableString(table, offset);
        if (values[i]) names_begin = static_cast<std::size_t>(offset) + values[i]->size() + 1;
    }
    const std::string_view names = table.substr(names_begin);
    extended_.reserve(string_count);
    for (std::size_t i = 0; i < string_count; ++i) {
        if (!values[i]) continue;
        const std::optional<std::string_view> name = TableString(names, Short(name_offsets, (names_before_strings + i) * 2));
        if (name && !name->empty()) extended_.emplace_back(*name, *values[i]);
    }
}

}  // namespace quorvex
