#include "platform/terminal/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/process/deadline.h"
#include "platform/process/eintr.h"
#include "platform/process/proc_fd_path.h"
#include "platform/process/signal_cleanup.h"
#include "platform/process/write_all.h"
#include "platform/terminal/keypad_modes.h"
#include "platform/terminal/start_queries.h"
#include "platform/terminal/terminal_environment.h"
#include "platform/terminal/terminal_sequences.h"
#include "platform/terminal/terminfo_files.h"

namespace quorvex {
namespace {

constexpr int kDefaultColumns = 80;
constexpr int kDefaultRows = 25;
constexpr int kMinColumns = 8;
// Terminals far larger than any screen exist (a window with a tiny font, or
// a terminal told its size by stty); the program draws on them where the
// cursor stands as on any other. The limit is what the cell model can hold.
constexpr int kMaxColumns = 10000;
constexpr int kMinRows = 2;  // a text window and a bottom row
constexpr int kMaxRows = 10000;

// How long the terminal may take to answer the queries at start; one that
// has not answered by then is taken not to answer.
constexpr auto kReportWait = std::chrono::milliseconds(100);
// How long its replies are looked for at all (over a slow link they come
// after the start's wait): until then they are taken out of the keys.
constexpr auto kReplyWindow = std::chrono::seconds(2);

bool NamesUtf8(std::string_view name) {
    for (std::string_view spelling : {"UTF-8", "utf-8", "UTF8", "utf8"})
        if (name.find(spelling) != std::string_view::npos) return true;
    return false;
}

std::string_view Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

bool ColourWanted() {
    const char* no_color = std::getenv("NO_COLOR");
    return no_color == nullptr || no_color[0] == '\0';
}

}  // namespace

// The character set is read off the locale's name, as the first of the
// three variables that is set names it; no locale is loaded for it (that
// reads locale files, and a locale named but not installed, common in small
// containers, still says what the terminal expects).
bool LocaleIsUtf8(std::string_view lc_all, std::string_view lc_ctype, std::string_view lang) {
    for (std::string_view value : {lc_all, lc_ctype, lang})
        if (!value.empty()) return NamesUtf8(value);
    return false;
}

int ScreenColumns(int reported) {
    return reported <= 0 ? kDefaultColumns : std::clamp(reported, kMinColumns, kMaxColumns);
}

int ScreenRows(int reported) { return reported <= 0 ? kDefaultRows : std::clamp(reported, kMinRows, kMaxRows); }

Terminal::Terminal(int fd, bool owned, const struct termios& saved, std::size_t waiting)
    : fd_(fd), owned_(owned), quiet_(saved), field_(saved), input_(fd, waiting, saved.c_iflag) {
    quiet_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON);
    quiet_.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    quiet_.c_cc[VMIN] = 1;
    quiet_.c_cc[VTIME] = 0;

    field_ = quiet_;
    field_.c_lflag &= ~static_cast<tcflag_t>(ISIG | IEXTEN);
    field_.c_iflag &= ~static_cast<tcflag_t>(IXON | ISTRIP | BRKINT);
}

Terminal::~Terminal() {
    // The end sequence has normally put the terminal back already (a second
    // restore does nothing). Where the run never got to it, memory running
    // out while the console is made, the terminal goes away by unwinding,
    // and main's end would restore it only after its descriptor is closed:
    // it is put back here, while the descriptor is still open, once the
    // replies to the queries at start that have come are dropped, so that
    // none reaches the shell (memory may still be short: the restore comes
    // whatever happens to them).
    try {
        DropLateReplies();
    } catch (...) {
    }
    RestoreTerminal();
    if (owned_) ::close(fd_);
}

std::unique_ptr<Terminal> Terminal::Open(int fd) {
    int own = -1;
    if (const char* name = ::ttyname(fd)) own = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    const int use = own >= 0 ? own : fd;
    struct termios saved {};
    if (::tcgetattr(use, &saved) != 0) {
        if (own >= 0) ::close(own);
        return nullptr;
    }
    return TakeOver(use, own >= 0, saved);
}

// The terminal opened again through /proc's link to fd, which opens the very
// file fd is open on (no name to look up, nothing another user could put in
// its place), else by the name ttyname() gives (without /proc); either way
// only when it is that same terminal.
std::unique_ptr<Terminal> Terminal::Open(int fd, const struct termios& modes, const struct stat& status) {
    char link[32];
    int own = ::open(ProcFdPath(fd, link), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (own < 0) {
        if (const char* found = ::ttyname(fd)) own = ::open(found, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    struct stat opened {};
    if (own >= 0 && (::fstat(own, &opened) != 0 || !S_ISCHR(opened.st_mode) || opened.st_rdev != status.st_rdev)) {
        ::close(own);
        own = -1;
    }
    return TakeOver(own >= 0 ? own : fd, own >= 0, modes);
}

std::unique_ptr<Terminal> Terminal::TakeOver(int use, bool owned, const struct termios& saved) {
    // What is waiting now came through the modes found. (In line mode only
    // whole lines count; the rest of a line holds no line end to translate.)
    int waiting = 0;
    if (::ioctl(use, FIONREAD, &waiting) != 0 || waiting < 0) waiting = 0;
    std::unique_ptr<Terminal> terminal(new Terminal(use, owned, saved, static_cast<std::size_t>(waiting)));
    // The saved modes are what every way out puts back; the display adds
    // the bytes that undo what it sets.
    SetTerminalRestore(use, &saved, "", 0);
    terminal->SetFieldMode(true);

    TerminalSettings& settings = terminal->settings_;
    const ScreenSize size = terminal->Size();
    settings.width = size.columns;
    settings.height = size.rows;
    settings.utf8 = LocaleIsUtf8(Variable("LC_ALL"), Variable("LC_CTYPE"), Variable("LANG"));
    const TerminalEnvironment environment = TerminalEnvironment::FromProcess();
    settings.kind = TerminalKindOf(environment);
    settings.newline_returns = (saved.c_oflag & OPOST) != 0 && (saved.c_oflag & ONLCR) != 0;
    const TerminalProfile row = ProfileFor(settings.kind, true);
    settings.colour = ColourWanted() && row.colour != ColourMode::None;
    settings.direct_colour = TakesDirectColour(environment);
    // Where the terminal does not say where its cursor is (and on a dumb
    // terminal, which is not asked): as if it stood at the start of the
    // bottom row, where a shell leaves it after a command on a full screen.
    // The text window then scrolls once and printing starts on row R-1.
    settings.start_row = settings.height;
    settings.start_column = 1;
    settings.start_known = false;
    terminal->read_description_ = row.escapes;
    terminal->SendQueries(QueriesFor(row, settings.colour));
    return terminal;
}

// The terminal's keys and keypad mode from the terminfo entry that TERM
// names. Without an entry the built-in table of keys is all there is, and
// the keypad goes into transmit mode by the sequences most terminals take.
void Terminal::ReadTerminalDescription() {
    std::optional<std::string> bytes = ReadTerminfoEntry(Variable("TERM"), TerminfoPlacesFromEnvironment());
    if (bytes) {
        entry_bytes_ = std::move(*bytes);
        entry_ = TerminfoEntry::Parse(entry_bytes_);
    }
    if (!entry_) {
        settings_.keypad_on = seq::kKeypadTransmitOn;
        settings_.keypad_off = seq::kKeypadTransmitOff;
        return;
    }
    KeypadModes keypad = KeypadModesFromEntry(*entry_);
    settings_.keypad_on = std::move(keypad.on);
    settings_.keypad_off = std::move(keypad.off);
}

// The queries go out in one write. Field mode is set already, so that no
// reply echoes. The replies are read later, in FinishStart(), so that the
// terminal answers while the program does what needs no answer.
void Terminal::SendQueries(const StartQueries& queries) {
    start_ = std::chrono::steady_clock::now();
    if (queries.asked == 0) return;
    WriteAll(fd_, queries.bytes, queries.size);
    input_.Expect(queries.asked, start_ + kReplyWindow, settings_.utf8);
}

void Terminal::FinishStart() {
    if (started_) return;
    started_ = true;
    if (read_description_) ReadTerminalDescription();
    TakeOverInput();
}

// Reads the keys typed ahead and the replies to the queries, up to the
// start's wait, once; what the replies said is the display's.
void Terminal::TakeOverInput() {
    if (input_taken_) return;
    input_taken_ = true;
    input_.ReadStart(start_ + kReportWait);
    const TerminalAnswers& answers = input_.Answers();
    if (answers.cursor_position) {
        const auto [row, column] = *answers.cursor_position;
        settings_.start_row = std::clamp(row, 1, settings_.height);
        settings_.start_column = std::clamp(column, 1, settings_.width);
        settings_.start_known = row <= settings_.height && column <= settings_.width;
    }
    settings_.cursor_colour = answers.cursor_colour;
    settings_.cursor_style = answers.cursor_style;
}

void Terminal::DropLateReplies() {
    TakeOverInput();
    input_.DropLateReplies();
}

void Terminal::SetFieldMode(bool on) {
    if (mode_set_ && on == field_mode_) return;
    field_mode_ = on;
    ApplyMode();
}

void Terminal::ApplyMode() {
    mode_set_ = true;
    ::tcsetattr(fd_, TCSANOW, field_mode_ ? &field_ : &quiet_);
}

// After a stop the shell has had the terminal: the program's mode goes on
// again, whatever the terminal shows.
bool Terminal::TakeBack() {
    if (::tcgetpgrp(fd_) != ::getpgrp()) return false;
    ApplyMode();
    return true;
}

ScreenSize Terminal::Size() {
    struct winsize size {};
    if (::ioctl(fd_, TIOCGWINSZ, &size) != 0) size = {};
    return {ScreenColumns(size.ws_col), ScreenRows(size.ws_row)};
}

}  // namespace quorvex
