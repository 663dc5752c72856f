// A display file of any bytes, read into lines and written in each form
// quorvex-show writes: ANSI art, an HTML fragment, plain text.
//
// Input: the display file's bytes.
// Properties: the lines account for every byte of the file (characters,
// four per code, the line ends); the ANSI art holds no control byte but
// its own colour sequences and CR LF pairs, and ends with the reset; the
// HTML is well-formed UTF-8 in which every '<' opens one of its own tags,
// every '&' one of its own references, and no control byte but LF stands;
// the plain text is well-formed UTF-8 with no control byte but LF.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "show/ansi_art.h"
#include "show/display_file.h"
#include "show/html_fragment.h"
#include "show/plain_text.h"

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Well-formed UTF-8 of code points that are no control characters (C0,
// DEL, C1), LF aside.
void CheckText(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        const std::size_t length = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
        FUZZ_CHECK(length != 0 && i + length <= text.size());
        std::uint32_t c = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            FUZZ_CHECK((b >> 6) == 2);
            c = c << 6 | (b & 0x3F);
        }
        FUZZ_CHECK(c == '\n' || !(c < 0x20 || (c >= 0x7F && c < 0xA0)));
        i += length;
    }
}

void CheckAnsi(std::string_view ansi) {
    constexpr std::string_view kReset = "\x1b[0m";
    FUZZ_CHECK(ansi.size() >= kReset.size() && ansi.substr(ansi.size() - kReset.size()) == kReset);
    for (std::size_t i = 0; i < ansi.size(); ++i) {
        const auto c = static_cast<unsigned char>(ansi[i]);
        if (c == 0x1B) {
            // ESC [ then digits and semicolons, then m.
            FUZZ_CHECK(i + 1 < ansi.size() && ansi[i + 1] == '[');
            std::size_t end = i + 2;
            while (end < ansi.size() && ((ansi[end] >= '0' && ansi[end] <= '9') || ansi[end] == ';')) ++end;
            FUZZ_CHECK(end < ansi.size() && ansi[end] == 'm');
            i = end;
        } else if (c == '\r') {
            FUZZ_CHECK(i + 1 < ansi.size() && ansi[i + 1] == '\n');
            ++i;
        } else {
            FUZZ_CHECK(!IsControl(c));
        }
    }
}

void CheckHtml(std::string_view html) {
    CheckText(html);
    constexpr std::string_view kTags[] = {
        "<span class=\"quorvex-blink\" style=\"", "<span style=\"", "</span>", "</pre>", "<pre ", "<style>", "</style>",
    };
    constexpr std::string_view kReferences[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};
    const std::size_t body = html.find("</style>\n<pre ");
    FUZZ_CHECK(body != std::string_view::npos);
    const std::size_t text_start = html.find(">\n", body + 9);
    FUZZ_CHECK(text_start != std::string_view::npos);
    int spans = 0;
    for (std::size_t i = text_start + 2; i < html.size();) {
        if (html[i] == '<') {
            if (html.substr(i, 7) == "</span>") {
                FUZZ_CHECK(spans == 1);
                --spans;
                i += 7;
                continue;
            }
            if (html.substr(i, 6) == "</pre>") {
                FUZZ_CHECK(spans == 0);
                FUZZ_CHECK(html.substr(i) == "</pre>\n");
                return;
            }
            bool known = false;
            for (std::string_view tag : kTags) known = known || (tag.starts_with("<span") && html.substr(i).starts_with(tag));
            FUZZ_CHECK(known);
            FUZZ_CHECK(spans == 0);
            ++spans;
            // The style holds only the two colours: "color:#RRGGBB;background-color:#RRGGBB".
            const std::size_t style = html.find("style=\"", i) + 7;
            const std::size_t close = html.find("\">", style);
            FUZZ_CHECK(close != std::string_view::npos && close - style == 38);
            for (std::size_t k = style; k < close; ++k) {
                const char c = html[k];
                FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '#' ||
                           c == ':' || c == ';' || c == '-');
            }
            i = close + 2;
        } else if (html[i] == '&') {
            bool known = false;
            for (std::string_view reference : kReferences) known = known || html.substr(i).starts_with(reference);
            FUZZ_CHECK(known);
            ++i;
        } else {
            FUZZ_CHECK(html[i] != '>' && html[i] != '"' && html[i] != '\'');
            FUZZ_CHECK(html[i] == '\n' || spans == 1);
            ++i;
        }
    }
    FUZZ_CHECK(false);  // no closing </pre>
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const std::vector<quorvex::ShownLine> lines = quorvex::ShownLines(file);

    // Every byte accounted for: characters, codes and line ends.
    std::size_t characters = 0, line_ends = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        characters += lines[k].characters.size();
        FUZZ_CHECK(lines[k].ended || k + 1 == lines.size());
        for (const quorvex::ShownCharacter& c : lines[k].characters) FUZZ_CHECK(c.byte != '\n');
    }
    for (std::size_t i = 0; i < size; ++i)
        if (file[i] == '\n') line_ends += i > 0 && file[i - 1] == '\r' ? 2 : 1;
    const std::size_t rest = size - characters - line_ends;
    FUZZ_CHECK(rest % 4 == 0);
    // A CR whose LF makes it a line end is not a character, and "@X" codes
    // make up the rest.
    std::size_t codes = 0;
    for (std::size_t i = 0; i + 1 < size; ++i) codes += file[i] == '@' && (file[i + 1] == 'X' || file[i + 1] == 'x');
    FUZZ_CHECK(rest / 4 <= codes);

    CheckAnsi(quorvex::AnsiArt(lines));
    CheckHtml(quorvex::HtmlFragment(lines));
    const std::string plain = quorvex::PlainText(lines);
    CheckText(plain);
    return 0;
}
