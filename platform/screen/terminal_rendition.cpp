#include "platform/screen/terminal_rendition.h"

#include <array>

#include "platform/screen/cell.h"
#include "platform/screen/terminal_sequences.h"

namespace quorvex {
namespace {

// The PC orders its colours blue, green, red (bit 0 blue, bit 2 red); ANSI
// orders them red, green, blue.
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendParameter(std::string& s, int n) {
    if (!s.empty()) s.push_back(';');
    seq::AppendNumber(s, n);
}

int Ansi(int colour) { return kAnsiColour[static_cast<std::size_t>(colour % 8)]; }

}  // namespace

Rendition RenditionOf(std::uint8_t attr) { return Rendition{AttrForeground(attr), AttrBackground(attr), AttrBlink(attr)}; }

// Colours as ANSI colours: foreground 0-7 as 30-37, 8-15 as the bright
// 90-97 (in BoldBright, as bold 30-37), each PC colour as the ANSI colour of
// the same name; blink as 5. Backgrounds are 40-47, black included: the PC
// screen is black, and light colours such as yellow stay legible on a
// terminal whose own background is light. Only the end of the program gives
// the terminal its default colours back.
void AppendRendition(std::string& out, ColourMode mode, const Rendition& wanted,
                     const std::optional<Rendition>& current) {
    if (mode == ColourMode::None) return;
    if (current && *current == wanted) return;
    const bool bold_bright = mode == ColourMode::BoldBright;
    auto foreground = [&](std::string& params, int fg) {
        const bool bright = fg >= 8 && !bold_bright;
        AppendParameter(params, (bright ? seq::kSgrBrightForeground : seq::kSgrForeground) + Ansi(fg));
    };
    auto background = [](std::string& params, int bg) { AppendParameter(params, seq::kSgrBackground + Ansi(bg)); };

    // From a reset: every parameter that differs from the terminal's default.
    std::string full;
    AppendParameter(full, seq::kSgrReset);
    if (wanted.fg >= 0) {
        if (bold_bright && wanted.fg >= 8) AppendParameter(full, seq::kSgrBold);
        foreground(full, wanted.fg);
    }
    if (wanted.blink) AppendParameter(full, seq::kSgrBlink);
    background(full, wanted.bg);

    // From the current rendition: only what changes. Only a reset brings
    // back the default foreground.
    std::string delta;
    const bool delta_usable = current && (wanted.fg >= 0 || current->fg < 0);
    if (delta_usable) {
        if (wanted.fg != current->fg) {
            if (bold_bright) {
                const bool was_bold = current->fg >= 8;
                const bool bold = wanted.fg >= 8;
                if (bold != was_bold) AppendParameter(delta, bold ? seq::kSgrBold : seq::kSgrNormalIntensity);
            }
            foreground(delta, wanted.fg);
        }
        if (wanted.blink != current->blink) AppendParameter(delta, wanted.blink ? seq::kSgrBlink : seq::kSgrBlinkOff);
        if (wanted.bg != current->bg) background(delta, wanted.bg);
    }
    out += seq::kCsi;
    out += delta_usable && delta.size() < full.size() ? delta : full;
    out.push_back(seq::kSgrFinal);
}

}  // namespace quorvex
