/*
 * Gathers the environment variables that tell of the terminal into one struct of views, from which
 * the terminal's kind and its use of RGB colours are worked out. Both answers depend only on the
 * struct passed in, not on the process.
 */
#include "platform/terminal/terminal_environment.h"

#include <cstdlib>

namespace quorvex {
namespace {

std::string_view Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

bool Alacritty(const TerminalEnvironment& environment) {
    return !environment.alacritty_window_id.empty() || !environment.alacritty_log.empty() ||
           !environment.alacritty_socket.empty();
}

// Inside tmux or GNU screen the variables of the terminal outside are still
// set, but what reaches that terminal is the multiplexer's.
bool InsideMultiplexer(const TerminalEnvironment& environment) {
    return environment.term.starts_with("screen") || environment.term.starts_with("tmux") ||
           !environment.tmux.empty() || !environment.sty.empty();
}

}  // namespace

// The views point into the process environment and own nothing, so changing these variables later
// can leave them dangling.
TerminalEnvironment TerminalEnvironment::FromProcess() {
    return {
        .term = Variable("TERM"),
        .colorterm = Variable("COLORTERM"),
        .tmux = Variable("TMUX"),
        .sty = Variable("STY"),
        .xterm_version = Variable("XTERM_VERSION"),
        .vte_version = Variable("VTE_VERSION"),
        .kitty_window_id = Variable("KITTY_WINDOW_ID"),
        .alacritty_window_id = Variable("ALACRITTY_WINDOW_ID"),
        .alacritty_log = Variable("ALACRITTY_LOG"),
        .alacritty_socket = Variable("ALACRITTY_SOCKET"),
        .mlterm = Variable("MLTERM"),
    };
}

TerminalKind TerminalKindOf(const TerminalEnvironment& environment) {
    const TerminalKind kind = ProfileForTerm(environment.term).kind;
    // Only the xterm-like kind gives way to alacritty's variables; any other kind that TERM picks
    // stands.
    if (kind == TerminalKind::XtermLike && Alacritty(environment)) return TerminalKind::Alacritty;
    return kind;
}

bool TakesDirectColour(const TerminalEnvironment& environment) {
    // Tested before the multiplexer, so this holds inside tmux too; the match is exact, case
    // included.
    if (environment.colorterm == "truecolor" || environment.colorterm == "24bit") return true;
    // This must precede the emulators' variables: with TERM=screen, VTE_VERSION set and COLORTERM
    // unset, the answer is false.
    if (InsideMultiplexer(environment)) return false;
    return !environment.xterm_version.empty() || !environment.vte_version.empty() ||
           !environment.kitty_window_id.empty() || Alacritty(environment) || !environment.mlterm.empty() ||
           environment.term == "st-256color" || environment.term == "rxvt-unicode-256color";
}

}  // namespace quorvex
