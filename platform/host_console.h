#pragma once
// The program's ties to the host, made once at start: the console test, the
// display, the keyboard and the host file system. Standard output and
// standard error are byte sinks (fd_sink.h) their user makes beside it.
#include <memory>
#include <string_view>
#include <optional>

#include "platform/files/host_files.h"
#include "platform/keys/keyboard.h"
#include "platform/keys/stream_keyboard.h"
#include "platform/screen/display.h"
#include "platform/terminal/tty_modes.h"

namespace quorvex {

struct HostConsole {
    // Written out, not defaulted: GCC 12 then zeroes the whole object,
    // the keyboard's block of standard input among it, at every start.
    HostConsole() {}
    // The display and the keyboard may be held inside it: it stays where it
    // was made.
    HostConsole(const HostConsole&) = delete;
    HostConsole& operator=(const HostConsole&) = delete;

    // The terminal taken over at start (null without one); declared first so
    // that it outlives the display and the keyboard that use it.
    std::unique_ptr<TtyModes> terminal;
    // The console test: standard input and output each a terminal.
    bool input_console = false;
    bool output_console = false;

private:
    friend void OpenHostConsole(HostConsole& host, std::string_view drive_variable_prefix);
    // Those of the terminal, made on the heap, or, without one, a screen
    // nobody sees and the bytes of standard input, held here. Declared
    // before the host files, so that the files are given up first, and the
    // display before the keyboard, so that the keyboard, which uses the
    // display, goes before it.
    std::unique_ptr<Display> terminal_display_;
    std::optional<CellDisplay> invisible_display_;
    std::unique_ptr<Keyboard> terminal_keyboard_;
    std::optional<StreamKeyboard> stream_keyboard_;

public:
    Display* display = nullptr;
    Keyboard* keyboard = nullptr;
    std::unique_ptr<HostFiles> files;
};

// Makes the console test, takes the terminal over (modes saved once, restore
// prepared for every way out) and installs the signal handlers; host is
// fresh. The host files map the drives the program's variables name (the
// prefix and a letter: OpenPosixHostFiles).
void OpenHostConsole(HostConsole& host, std::string_view drive_variable_prefix);

}  // namespace quorvex
