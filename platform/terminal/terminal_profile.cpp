#include "platform/terminal/terminal_profile.h"

#include <array>

#include "platform/terminal/terminal_sequences.h"

namespace quorvex {
namespace {

constexpr std::array<std::string_view, 1> kKittyPrefixes{"xterm-kitty"};
constexpr std::array<std::string_view, 1> kAlacrittyPrefixes{"alacritty"};
constexpr std::array<std::string_view, 1> kStNames{"st"};
constexpr std::array<std::string_view, 2> kStPrefixes{"st-", "stterm"};
constexpr std::array<std::string_view, 1> kRxvtPrefixes{"rxvt"};
constexpr std::array<std::string_view, 1> kMltermPrefixes{"mlterm"};
constexpr std::array<std::string_view, 1> kTmuxPrefixes{"tmux"};
constexpr std::array<std::string_view, 1> kScreenPrefixes{"screen"};
constexpr std::array<std::string_view, 1> kLinuxPrefixes{"linux"};
constexpr std::array<std::string_view, 1> kDumbNames{"dumb"};

constexpr auto kReported = CursorColourEnd::Reported;
constexpr auto kReset = CursorColourEnd::Reset;

// The first row is the one for any terminal no row names. xterm-compatible
// terminals shape the cursor by DECSCUSR: a steady underline for overwrite,
// a steady block for insert (the nearest a terminal has to the PC's lower
// half). Each is asked only what it answers, or ignores without a trace:
// - xterm (and VTE, which calls itself xterm) reports its cursor's colour
//   and style, and takes the colour back as reported.
// - kitty and alacritty take both queries; alacritty reports a colour that
//   is not the one it draws (black, for a block drawn inverted), so their
//   cursor colour is put back by the reset, which they take.
// - st reports its colour but not its style, and ignores the reset.
// - urxvt reports neither (and shows a reset's ST as text); mlterm reports
//   its style only and ignores the cursor colour (its reset swallows the
//   text that follows).
// - tmux reports neither while the colour is its default; GNU screen shows
//   a DCS's content as text, so it is never sent a style query.
// The Linux console has cursor sizes of its own, the lower half among them,
// and is asked only where its cursor stands; it keeps its own colour mode
// where RGB colours are said to work, as its palette is the PC's already.
constexpr std::array<TerminalProfile, 10> kProfiles{{
    {TerminalKind::XtermLike, {}, {}, true, ColourMode::Bright, true, seq::kUnderlineCursor, seq::kBlockCursor,
     seq::kBlockCursor, true, true, kReported},
    {TerminalKind::Kitty, {}, kKittyPrefixes, true, ColourMode::Bright, true, seq::kUnderlineCursor,
     seq::kBlockCursor, seq::kBlockCursor, true, true, kReset},
    {TerminalKind::Alacritty, {}, kAlacrittyPrefixes, true, ColourMode::Bright, true, seq::kUnderlineCursor,
     seq::kBlockCursor, seq::kBlockCursor, true, true, kReset},
    {TerminalKind::St, kStNames, kStPrefixes, true, ColourMode::Bright, true, seq::kUnderlineCursor,
     seq::kBlockCursor, seq::kBlockCursor, true, false, kReported},
    {TerminalKind::Rxvt, {}, kRxvtPrefixes, true, ColourMode::Bright, true, seq::kUnderlineCursor,
     seq::kBlockCursor, seq::kBlockCursor, false, false, kReported},
    {TerminalKind::Mlterm, {}, kMltermPrefixes, true, ColourMode::Bright, true, seq::kUnderlineCursor,
     seq::kBlockCursor, seq::kBlockCursor, false, true, kReported},
    {TerminalKind::Tmux, {}, kTmuxPrefixes, true, ColourMode::Bright, true, seq::kUnderlineCursor,
     seq::kBlockCursor, seq::kBlockCursor, false, false, kReset},
    {TerminalKind::Screen, {}, kScreenPrefixes, true, ColourMode::Bright, true, seq::kUnderlineCursor,
     seq::kBlockCursor, seq::kBlockCursor, false, false, kReported},
    {TerminalKind::LinuxConsole, {}, kLinuxPrefixes, true, ColourMode::BoldBright, false,
     seq::kLinuxUnderlineCursor, seq::kLinuxHalfCursor, seq::kLinuxDefaultCursor, false, false, kReported},
    {TerminalKind::Dumb, kDumbNames, {}, false, ColourMode::None, false, {}, {}, {}, false, false, kReported},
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
