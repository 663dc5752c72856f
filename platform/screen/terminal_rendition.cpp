#include "platform/screen/terminal_rendition.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/screen/cell.h"
#include "platform/terminal/terminal_sequences.h"

namespace quorvex {
namespace {

// The PC orders its colours blue, green, red (bit 0 blue, bit 2 red); ANSI
// orders them red, green, blue.
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

// The PC's sixteen colours as the colour text modes show them (0xRRGGBB):
// two thirds of full strength for the low colours, one third added for the
// bright ones, and brown (6) with its green halved.
constexpr std::array<std::uint32_t, 16> kPcRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// mlterm keeps only the first ten parameters of a sequence and then drops
// the colour the eleventh belongs to, so no sequence holds more.
constexpr int kMaxParameters = 10;

// A rendition's parameters in groups that must stay in one sequence: a
// single parameter, or the five of an RGB colour.
class Parameters {
public:
    void Add(int n) {
        Group group{{}, 1};
        seq::AppendNumber(group.text, n);
        groups_.push_back(std::move(group));
    }

    // 38;2;r;g;b or 48;2;r;g;b.
    void AddDirect(int introducer, int colour) {
        const std::uint32_t rgb = kPcRgb[static_cast<std::size_t>(colour & 15)];
        Group group{{}, 5};
        seq::AppendNumber(group.text, introducer);
        for (int n : {seq::kSgrDirectColour, static_cast<int>((rgb >> 16) & 0xFF),
                      static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF)}) {
            group.text.push_back(';');
            seq::AppendNumber(group.text, n);
        }
        groups_.push_back(std::move(group));
    }

    // The groups as few SGR sequences as hold them, each of at most
    // kMaxParameters parameters.
    std::string Sequences() const {
        std::string out;
        int count = 0;
        for (const Group& group : groups_) {
            if (count > 0 && count + group.count > kMaxParameters) {
                out.push_back(seq::kSgrFinal);
                count = 0;
            }
            if (count == 0)
                out += seq::kCsi;
            else
                out.push_back(';');
            out += group.text;
            count += group.count;
        }
        if (count > 0) out.push_back(seq::kSgrFinal);
        return out;
    }

private:
    struct Group {
        std::string text;
        int count;
    };
    std::vector<Group> groups_;
};

int Ansi(int colour) { return kAnsiColour[static_cast<std::size_t>(colour % 8)]; }

}  // namespace

Rendition RenditionOf(std::uint8_t attr) { return Rendition{AttrForeground(attr), AttrBackground(attr), AttrBlink(attr)}; }

// Colours as ANSI colours: foreground 0-7 as 30-37, 8-15 as the bright
// 90-97 (in BoldBright, as bold 30-37), each PC colour as the ANSI colour of
// the same name; blink as 5. Backgrounds are 40-47, black included: the PC
// screen is black, and light colours such as yellow stay legible on a
// terminal whose own background is light. In Direct mode foreground and
// background are the PC's own RGB values instead, so a theme's palette
// changes none of them. Only the end of the program gives the terminal its
// default colours back (fg and bg -1: the reset alone).
void AppendRendition(std::string& out, ColourMode mode, const Rendition& wanted,
                     const std::optional<Rendition>& current) {
    if (mode == ColourMode::None) return;
    if (current && *current == wanted) return;
    const bool bold_bright = mode == ColourMode::BoldBright;
    const bool direct = mode == ColourMode::Direct;
    auto foreground = [&](Parameters& params, int fg) {
        if (direct) return params.AddDirect(seq::kSgrExtendedForeground, fg);
        const bool bright = fg >= 8 && !bold_bright;
        params.Add((bright ? seq::kSgrBrightForeground : seq::kSgrForeground) + Ansi(fg));
    };
    auto background = [&](Parameters& params, int bg) {
        if (direct) return params.AddDirect(seq::kSgrExtendedBackground, bg);
        params.Add(seq::kSgrBackground + Ansi(bg));
    };

    // From a reset: every parameter that differs from the terminal's default.
    Parameters full;
    full.Add(seq::kSgrReset);
    if (wanted.fg >= 0) {
        if (bold_bright && wanted.fg >= 8) full.Add(seq::kSgrBold);
        foreground(full, wanted.fg);
    }
    if (wanted.blink) full.Add(seq::kSgrBlink);
    if (wanted.bg >= 0) background(full, wanted.bg);

    // From the current rendition: only what changes. Only a reset brings
    // back the default foreground or background.
    Parameters delta;
    const bool delta_usable =
        current && (wanted.fg >= 0 || current->fg < 0) && (wanted.bg >= 0 || current->bg < 0);
    if (delta_usable) {
        if (wanted.fg != current->fg) {
            if (bold_bright) {
                const bool was_bold = current->fg >= 8;
                const bool bold = wanted.fg >= 8;
                if (bold != was_bold) delta.Add(bold ? seq::kSgrBold : seq::kSgrNormalIntensity);
            }
            foreground(delta, wanted.fg);
        }
        if (wanted.blink != current->blink) delta.Add(wanted.blink ? seq::kSgrBlink : seq::kSgrBlinkOff);
        if (wanted.bg != current->bg) background(delta, wanted.bg);
    }
    const std::string from_reset = full.Sequences();
    const std::string change = delta.Sequences();
    out += delta_usable && change.size() < from_reset.size() ? change : from_reset;
}

}  // namespace quorvex
