/*
 * Turns a display file's text into lines of bytes, each paired with the colour in force where it
 * stands. One pass carries the colour across line ends, and a colour code changes it without
 * leaving a character.
 */
#include "show/display_file.h"

#include "platform/screen/cell.h"

namespace quorvex {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The attribute of an "@Xbf" code at file[i], or -1 when none starts there.
int CodeAt(std::string_view file, std::size_t i) {
    // The length test comes first, so that a code cut off by the end of the file stays plain text.
    if (file.size() - i < 4 || file[i] != '@' || (file[i + 1] != 'X' && file[i + 1] != 'x')) return -1;
    const int background = HexDigit(file[i + 2]);
    const int foreground = HexDigit(file[i + 3]);
    if (background < 0 || foreground < 0) return -1;
    // The background is the high half: @X1F gives 1 << 4 | 15, which is 31.
    return background << 4 | foreground;
}

}  // namespace

std::vector<ShownLine> ShownLines(std::string_view file) {
    std::vector<ShownLine> lines;
    std::uint8_t attr = kDefaultAttr;
    ShownLine line{{}, attr, false};
    bool open = false;  // the current line holds something: a character or a code
    for (std::size_t i = 0; i < file.size();) {
        if (const int code = CodeAt(file, i); code >= 0) {
            attr = static_cast<std::uint8_t>(code);
            open = true;
            i += 4;
        } else if (file[i] == '\n' || (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n')) {
            line.end_attr = attr;
            line.ended = true;
            lines.push_back(std::move(line));
            line = ShownLine{{}, attr, false};
            open = false;
            i += file[i] == '\r' ? 2 : 1;
        } else {
            line.characters.push_back({static_cast<std::uint8_t>(file[i]), attr});
            open = true;
            ++i;
        }
    }
    // A file ending in a line end gets no extra empty line, but a last line holding only a code is
    // kept.
    if (open) {
        line.end_attr = attr;
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace quorvex
