#include "platform/screen/terminal_profile.h"

#include "platform/screen/terminal_sequences.h"

namespace quorvex {
namespace {

// xterm-compatible terminals (and tmux, screen) shape the cursor by DECSCUSR:
// a steady underline for overwrite, a steady block for insert (the nearest
// a terminal has to the PC's lower half), and report their cursor's style
// and colour. The Linux console has cursor sizes of its own, the lower half
// among them, and is asked only where its cursor stands.
constexpr TerminalProfile kXterm{"xterm-like", true, ColourMode::Bright, seq::kUnderlineCursor, seq::kBlockCursor,
                                 seq::kBlockCursor, true};
constexpr TerminalProfile kLinuxConsole{"Linux console", true, ColourMode::BoldBright, seq::kLinuxUnderlineCursor,
                                        seq::kLinuxHalfCursor, seq::kLinuxDefaultCursor, false};
constexpr TerminalProfile kNoColour{"no colour", true, ColourMode::None, seq::kUnderlineCursor, seq::kBlockCursor,
                                    seq::kBlockCursor, true};
constexpr TerminalProfile kDumb{"dumb", false, ColourMode::None, {}, {}, {}, false};

}  // namespace

TerminalProfile ProfileFor(TerminalKind kind, bool colour, bool direct_colour) {
    switch (kind) {
        case TerminalKind::Plain:
            return kDumb;
        case TerminalKind::LinuxConsole: {
            TerminalProfile profile = kLinuxConsole;
            if (!colour) profile.colour = ColourMode::None;
            return profile;
        }
        case TerminalKind::Ansi:
            break;
    }
    if (!colour) return kNoColour;
    TerminalProfile profile = kXterm;
    if (direct_colour) profile.colour = ColourMode::Direct;
    return profile;
}

}  // namespace quorvex
