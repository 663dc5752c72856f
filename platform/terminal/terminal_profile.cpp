#include "platform/terminal/terminal_profile.h"

#include <array>

#include "platform/terminal/terminal_sequences.h"

namespace quorvex {
namespace {

constexpr std::array<std::string_view, 1> kLinuxPrefixes{"linux"};
constexpr std::array<std::string_view, 1> kDumbNames{"dumb"};

// The first row is the one for any terminal no row names. xterm-compatible
// terminals (and tmux, screen) shape the cursor by DECSCUSR: a steady
// underline for overwrite, a steady block for insert (the nearest a terminal
// has to the PC's lower half), and report their cursor's style and colour.
// The Linux console has cursor sizes of its own, the lower half among them,
// and is asked only where its cursor stands; it keeps its own colour mode
// where RGB colours are said to work, as its palette is the PC's already.
constexpr std::array<TerminalProfile, 3> kProfiles{{
    {TerminalKind::XtermLike, {}, {}, true, ColourMode::Bright, true, seq::kUnderlineCursor, seq::kBlockCursor,
     seq::kBlockCursor, true},
    {TerminalKind::LinuxConsole, {}, kLinuxPrefixes, true, ColourMode::BoldBright, false,
     seq::kLinuxUnderlineCursor, seq::kLinuxHalfCursor, seq::kLinuxDefaultCursor, false},
    {TerminalKind::Dumb, kDumbNames, {}, false, ColourMode::None, false, {}, {}, {}, false},
}};

}  // namespace

const TerminalProfile& ProfileForTerm(std::string_view term) {
    for (const TerminalProfile& row : kProfiles)
        for (std::string_view name : row.term_names)
            if (term == name) return row;
    const TerminalProfile* found = &kProfiles.front();
    std::size_t longest = 0;
    for (const TerminalProfile& row : kProfiles)
        for (std::string_view prefix : row.term_prefixes)
            if (prefix.size() > longest && term.starts_with(prefix)) {
                found = &row;
                longest = prefix.size();
            }
    return *found;
}

TerminalProfile ProfileFor(TerminalKind kind, bool colour, bool direct_colour) {
    TerminalProfile profile = kProfiles.front();
    for (const TerminalProfile& row : kProfiles)
        if (row.kind == kind) profile = row;
    if (!colour)
        profile.colour = ColourMode::None;
    else if (direct_colour && profile.direct_colour)
        profile.colour = ColourMode::Direct;
    return profile;
}

}  // namespace quorvex
