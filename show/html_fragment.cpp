#include "show/html_fragment.h"

#include <array>
#include <cstdint>

#include "platform/screen/cell.h"
#include "dos/code_page_437.h"

namespace quorvex {
namespace {

// The VGA text palette: the low colours at two thirds of full intensity
// (brown with its green halved), the bright ones with a third added.
constexpr std::array<std::string_view, 16> kVgaPalette = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

// A blinking character shows its foreground half the time, as the PC's
// blink does; the background stays. An animation's colour wins over the
// span's inline one.
constexpr std::string_view kStyle =
    "<style>.quorvex-blink{animation:quorvex-blink 1s step-end infinite}"
    "@keyframes quorvex-blink{50%{color:transparent}}</style>\n";

void AppendEscaped(std::string& out, std::uint8_t byte) {
    switch (byte) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += Cp437Glyph(byte);
    }
}

void OpenSpan(std::string& out, std::uint8_t attr) {
    out += "<span ";
    if (AttrBlink(attr)) out += "class=\"quorvex-blink\" ";
    out += "style=\"color:";
    out += kVgaPalette[static_cast<std::size_t>(AttrForeground(attr))];
    out += ";background-color:";
    out += kVgaPalette[static_cast<std::size_t>(AttrBackground(attr))];
    out += "\">";
}

}  // namespace

std::string HtmlFragment(const std::vector<ShownLine>& lines) {
    std::string out(kStyle);
    // A line end right after the start tag is dropped by HTML parsers, so
    // this one is there for them to drop, and an empty first line stays.
    out += "<pre class=\"quorvex\" style=\"color:#AAAAAA;background-color:#000000\">\n";
    for (const ShownLine& line : lines) {
        // Each line's spans close on it, so every line stands alone.
        int current = -1;
        for (const ShownCharacter& c : line.characters) {
            if (c.attr != current) {
                if (current >= 0) out += "</span>";
                OpenSpan(out, c.attr);
                current = c.attr;
            }
            AppendEscaped(out, c.byte);
        }
        if (current >= 0) out += "</span>";
        if (line.ended) out += '\n';
    }
    out += "</pre>\n";
    return out;
}

}  // namespace quorvex
