/*
 * Walks the lines in order and appends one glyph per byte; neither attr nor end_attr reaches the
 * result.
 */
#include "show/plain_text.h"

#include "dos/code_page_437.h"

namespace quorvex {

std::string PlainText(const std::vector<ShownLine>& lines) {
    std::string text;
    for (const ShownLine& line : lines) {
        for (const ShownCharacter& c : line.characters) text += Cp437Glyph(c.byte);
        if (line.ended) text += '\n';
    }
    return text;
}

}  // namespace quorvex
