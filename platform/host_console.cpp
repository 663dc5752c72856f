// The program's ties to the host, made once at start.
#include "platform/host_console.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/files/posix_host_files.h"
#include "platform/keys/stream_keyboard.h"
#include "platform/keys/terminal_keyboard.h"
#include "platform/keys/terminfo_keys.h"
#include "platform/process/signal_cleanup.h"
#include "platform/terminal/terminal.h"
#include "platform/screen/terminal_display.h"

namespace quorvex {
namespace {

// The size of the screen nobody sees, when neither standard input nor
// standard output is a terminal.
constexpr int kInvisibleColumns = 80;
constexpr int kInvisibleRows = 25;

}  // namespace

// The screen is the terminal on standard output when that is one, else the
// terminal of standard input (opened again by name for writing), else an
// in-memory screen that nothing is sent from. The keyboard is the terminal
// when standard input is one, else the bytes of standard input.
void OpenHostConsole(HostConsole& host, std::string_view drive_variable_prefix) {
    InstallSignalHandlers();
    // One look at standard output's modes tells whether it is a terminal and
    // gives the modes to keep; standard input on that same device is that
    // terminal without a look of its own.
    struct termios output_modes {};
    struct stat output_status {};
    host.output_console = ::tcgetattr(1, &output_modes) == 0 && ::fstat(1, &output_status) == 0;
    const InputKind input = ExamineInput(0, host.output_console ? &output_status : nullptr);
    host.input_console = input == InputKind::kTerminal;
    if (host.input_console || host.output_console) InstallTerminalSignalHandlers();

    std::unique_ptr<Terminal> terminal;
    if (host.output_console)
        terminal = Terminal::Open(1, output_modes, output_status);
    else if (host.input_console)
        terminal = Terminal::Open(0);

    // The terminal answers the queries at start meanwhile: the host files
    // need no answer, the display does.
    host.files = OpenPosixHostFiles(drive_variable_prefix);
    TerminalDisplay* terminal_display = nullptr;
    if (terminal) {
        auto display = std::make_unique<TerminalDisplay>(terminal->Fd(), terminal->Settings(), terminal.get());
        terminal_display = display.get();
        host.terminal_display_ = std::move(display);
        host.display = host.terminal_display_.get();
    } else {
        host.display = &host.invisible_display_.emplace(kInvisibleColumns, kInvisibleRows);
    }
    if (host.input_console && terminal) {
        // A stop and continue, or a new window size, while a key is awaited:
        // the display takes the terminal back and draws the screen again, and
        // the wait goes on. Before the first key is awaited the terminal goes
        // into keypad-transmit mode, where it sends the keys its terminfo
        // entry lists. Replies to the queries at start that come late are
        // taken out of the keys.
        std::vector<KeySequence> terminal_keys;
        if (const TerminfoEntry* entry = terminal->Entry()) terminal_keys = KeyboardFromEntry(*entry).keys;
        TerminalInput& reader = terminal->Input();
        host.terminal_keyboard_ = std::make_unique<TerminalKeyboard>(
            reader, terminal->Settings().utf8, reader.TakeTypedAhead(), *terminal,
            [terminal_display] { terminal_display->Flush(); }, std::move(terminal_keys),
            [terminal_display] { terminal_display->TransmitKeypad(); });
        host.keyboard = host.terminal_keyboard_.get();
    } else {
        host.keyboard = &host.stream_keyboard_.emplace(0, input == InputKind::kRegularFile);
    }
    host.terminal = std::move(terminal);
}

}  // namespace quorvex
