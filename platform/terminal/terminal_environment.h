#pragma once
// What the environment says of the terminal: TERM picks its row, and the
// terminal's own variables say what TERM does not, whether it takes RGB
// colours and which emulator gives xterm's name.
#include <string_view>

#include "platform/terminal/terminal_profile.h"

namespace quorvex {

// The variables, empty where unset.
struct TerminalEnvironment {
    std::string_view term{};
    std::string_view colorterm{};
    // Set inside tmux and GNU screen.
    std::string_view tmux{};
    std::string_view sty{};
    // Set by the emulators themselves.
    std::string_view xterm_version{};
    std::string_view vte_version{};
    std::string_view kitty_window_id{};
    std::string_view alacritty_window_id{};
    std::string_view alacritty_log{};
    std::string_view alacritty_socket{};
    std::string_view mlterm{};

    // The running program's environment.
    static TerminalEnvironment FromProcess();
};

// The row's kind: the one TERM picks, except that alacritty, also where it
// gives xterm's name, is known by its own variables.
TerminalKind TerminalKindOf(const TerminalEnvironment& environment);

// Whether the terminal takes RGB colours: COLORTERM says so (truecolor or
// 24bit), or, outside tmux and GNU screen, which take them only where the
// terminal outside does, the terminal names itself as one of those that
// render them exactly.
bool TakesDirectColour(const TerminalEnvironment& environment);

}  // namespace quorvex
