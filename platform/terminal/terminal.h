#pragma once
// The terminal the program draws on and reads keys from, taken over once at
// start: its modes saved (and registered for every way out), its size, its
// character set, the kind of terminal, and where its cursor stands.
//
// For the whole run the terminal is in a quiet mode, no echo, no line
// editing and no translation of carriage returns (signals from keys and
// output processing stay), so keys typed ahead neither show nor garble the
// screen and reach the field as typed; field mode adds the rest of raw mode
// while a field is typed.
#include <sys/stat.h>
#include <termios.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/start_queries.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_link.h"
#include "platform/terminal/terminal_profile.h"
#include "platform/terminal/terminfo_entry.h"
#include "platform/terminal/tty_modes.h"

namespace quorvex {

// What the display needs to know of the terminal, as found at start.
struct TerminalSettings {
    int width = 80;
    int height = 25;
    // Where the terminal's cursor stands now; known is false when the
    // terminal did not say (the position is then only the program's guess
    // and the first move is absolute).
    int start_row = 1;
    int start_column = 1;
    bool start_known = true;
    bool utf8 = true;    // glyphs as UTF-8; otherwise as the locale's bytes
    bool colour = true;  // false under NO_COLOR: no colour sequences
    // The terminal takes RGB colours (TakesDirectColour()).
    bool direct_colour = false;
    TerminalKind kind = TerminalKind::XtermLike;
    // The terminal's output turns a line feed into carriage return and line
    // feed (OPOST and ONLCR): a line feed alone goes to the next row's start.
    bool newline_returns = false;
    // What puts the terminal in keypad-transmit mode while keys are awaited,
    // and takes it out again: its terminfo entry's, the usual ones for a
    // terminal without an entry, none for an entry that has none (or a dumb
    // terminal).
    std::string keypad_on;
    std::string keypad_off;
    // What the terminal reported of its cursor at start: its colour, as
    // TerminalAnswers holds it (empty when not reported), and its DECSCUSR
    // style (-1 when not reported). Both are put back at every end.
    std::string cursor_colour;
    int cursor_style = -1;
};


class Terminal final : public TtyModes, public TerminalLink {
public:
    // Takes over the terminal that fd is open on. The terminal is opened
    // again by name for reading and writing (fd itself when that fails).
    // Null when fd is no terminal whose modes can be read. Install the
    // signal handlers first: the restore is registered here, before
    // anything is drawn. From here until the first field is done the
    // terminal is in field mode, set once: a key typed meanwhile (during
    // the queries at start, or while the first screen is drawn) waits, as
    // it is, for that field. The queries at start go out here; their
    // replies and the terminfo entry are read by FinishStart(), so that the
    // terminal answers while the program does what needs neither.
    static std::unique_ptr<Terminal> Open(int fd);
    // The same for a terminal whose modes and status were read already (the
    // test of standard output), so they are not read again.
    static std::unique_ptr<Terminal> Open(int fd, const struct termios& modes, const struct stat& status);
    ~Terminal() override;

    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Field mode: no echo, no line editing, no signals from keys, no flow
    // control, CR not turned into LF; one byte at a time. Off: quiet mode.
    // Nothing is sent to the terminal when it is in that mode already.
    void SetFieldMode(bool on) override;
    bool TakeBack() override;
    ScreenSize Size() override;
    // The replies to the queries at start that have come by now are read
    // and dropped: none may stay once the terminal echoes again, to be shown
    // and read by the shell. The start's input is read first where it has
    // not been (its wait is the only one a terminal that does not answer
    // costs).
    void DropLateReplies() override;

    int Fd() const { return fd_; }
    // Reads the terminal's terminfo entry, then waits for the replies to the
    // queries at start, up to the end of their wait; once only. Each of the
    // calls below that needs them makes it first.
    void FinishStart();
    // What the display needs: size, start position, glyphs, colours, kind.
    const TerminalSettings& Settings() {
        FinishStart();
        return settings_;
    }
    // The one reader of the terminal's bytes, for the keyboard, once the
    // start has read the keys typed ahead (TakeTypedAhead()) and the
    // replies.
    TerminalInput& Input() {
        FinishStart();
        return input_;
    }
    // The terminal's terminfo entry, for the keyboard to read its keys
    // from; null without one (or on a terminal that takes no escapes).
    const TerminfoEntry* Entry() {
        FinishStart();
        return entry_ ? &*entry_ : nullptr;
    }

private:
    Terminal(int fd, bool owned, const struct termios& saved, std::size_t waiting);
    static std::unique_ptr<Terminal> TakeOver(int use, bool owned, const struct termios& saved);
    void ApplyMode();
    void SendQueries(const StartQueries& queries);
    void TakeOverInput();
    void ReadTerminalDescription();

    int fd_;
    bool owned_;
    struct termios quiet_;
    struct termios field_;
    bool field_mode_ = false;
    bool mode_set_ = false;  // one of the two modes has been set
    TerminalSettings settings_;
    // The start: when the queries went out, whether its terminfo entry is
    // to be read (a terminal that takes escapes), whether FinishStart() has
    // been made, and whether the start's input has been read (also at an
    // end that comes first).
    std::chrono::steady_clock::time_point start_{};
    bool read_description_ = false;
    bool started_ = false;
    bool input_taken_ = false;
    TerminalInput input_;
    // The entry's file, and the entry read from it, which points into it.
    std::string entry_bytes_;
    std::optional<TerminfoEntry> entry_;
};

// Whether the locale that LC_ALL, LC_CTYPE and LANG name (the first that is
// set and not empty) uses UTF-8.
bool LocaleIsUtf8(std::string_view lc_all, std::string_view lc_ctype, std::string_view lang);

// The screen size from what the terminal reports: 0 counts as unknown (80
// columns, 25 rows), and a size too small or too large to work with is
// brought within limits.
int ScreenColumns(int reported);
int ScreenRows(int reported);

}  // namespace quorvex
