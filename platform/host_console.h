#pragma once
// The program's ties to the host, made once at start: the console test, the
// display, the keyboard and the host file system. Standard output and
// standard error are byte sinks (fd_sink.h) their user makes beside it.
#include <memory>

#include "platform/files/host_files.h"
#include "platform/keys/keyboard.h"
#include "platform/screen/display.h"
#include "platform/screen/tty_modes.h"

namespace quorvex {

struct HostConsole {
    // The terminal taken over at start (null without one); declared first so
    // that it outlives the display and the keyboard that use it.
    std::unique_ptr<TtyModes> terminal;
    // The console test: standard input and output each a terminal.
    bool input_console = false;
    bool output_console = false;
    std::unique_ptr<Display> display;
    std::unique_ptr<Keyboard> keyboard;
    std::unique_ptr<HostFiles> files;
};

// Makes the console test, takes the terminal over (modes saved once, restore
// prepared for every way out) and installs the signal handlers.
HostConsole OpenHostConsole();

}  // namespace quorvex
