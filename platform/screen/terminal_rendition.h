#pragma once
// The terminal's graphic rendition and the one function that turns a cell
// colour into the sequence that sets it.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/terminal/terminal_profile.h"

namespace quorvex {

// fg and bg -1 are the terminal's default colours (after a reset), 0 to 7
// (fg 0 to 15) the PC colours.
struct Rendition {
    int fg = -1;
    int bg = -1;
    bool blink = false;
    friend bool operator==(const Rendition&, const Rendition&) = default;
};

Rendition RenditionOf(std::uint8_t attr);

// Appends the shortest sequence that takes the terminal from `current`
// (nullopt: not known) to `wanted`: a reset with every parameter, or only
// the parameters that change. Nothing when the mode has no colour or
// nothing changes. A sequence holds at most ten parameters: where RGB
// colours need more, the background goes in a second sequence.
void AppendRendition(std::string& out, ColourMode mode, const Rendition& wanted,
                     const std::optional<Rendition>& current);

}  // namespace quorvex
