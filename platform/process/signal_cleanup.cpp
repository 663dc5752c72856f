#include "platform/process/signal_cleanup.h"

#include "platform/process/write_all.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace quorvex {
namespace {

constexpr std::size_t kRestoreCapacity = 256;
constexpr std::size_t kTempSlots = 4;
// A temporary's name is one entry of its folder: the longest the host takes
// (NAME_MAX) and its NUL.
constexpr std::size_t kNameCapacity = NAME_MAX + 1;

// Filled before the handlers can need them; the handler reads them only.
struct TerminalRecord {
    int fd = -1;
    bool have_modes = false;
    struct termios modes {};
    char bytes[kRestoreCapacity] = {};
    std::size_t size = 0;
};

TerminalRecord g_terminal;
std::atomic<bool> g_terminal_armed{false};

// All zero until a slot is taken (folder is read only while used), so that
// the table stays in memory nobody has touched.
struct TempSlot {
    std::atomic<bool> used{false};
    int folder = 0;
    char name[kNameCapacity] = {};
};
TempSlot g_temps[kTempSlots];

void RemoveTempFiles() {
    for (auto& slot : g_temps) {
        if (slot.used.exchange(false)) ::unlinkat(slot.folder, slot.name, 0);
    }
}

// The signals that end the program, each of which puts back what the
// program changed before the process dies of it: those sent from outside to
// end it, and those of a fault in the program itself.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Signals whose default action would kill the program where the failing call
// is better: a closed output pipe (EPIPE, the bytes dropped) and a write past
// the file-size limit (EFBIG, "Disk full" like any full disk).
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};
// The stops of job control, and the signals of the terminal's events.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr int kEventSignals[] = {SIGCONT, SIGWINCH};

std::atomic<unsigned> g_terminal_events{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

// Removes the temporary files, puts the terminal back and dies of the same
// signal with its default action, so the parent sees the signal and a crash
// still leaves its core dump.
void OnEndingSignal(int signo) {
    int saved_errno = errno;
    RemoveTempFiles();
    RestoreTerminal();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signo, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signo);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    errno = saved_errno;
    ::raise(signo);
}

// Gives the terminal back as the end does (restore bytes and saved modes,
// which stay recorded for later), stops with the signal's default action,
// and once continued reports it, so the program takes the terminal again.
// Only a program in the terminal's foreground touches it: one stopped for
// reading or writing in the background leaves the shell's terminal alone.
// Where the stop is refused (an orphaned process group) the program goes on
// at once, and takes the terminal again just the same.
void OnStopSignal(int signo) {
    const int saved_errno = errno;
    if (g_terminal_armed.load() && g_terminal.fd >= 0 && ::tcgetpgrp(g_terminal.fd) == ::getpgrp()) {
        WriteAll(g_terminal.fd, g_terminal.bytes, g_terminal.size);
        if (g_terminal.have_modes) ::tcsetattr(g_terminal.fd, TCSANOW, &g_terminal.modes);
    }
    struct sigaction action {};
    struct sigaction ours {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signo, &action, &ours);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signo);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signo);
    // Continued.
    ::sigaction(signo, &ours, nullptr);
    g_terminal_events.fetch_or(kTerminalContinued);
    errno = saved_errno;
}

void OnEventSignal(int signo) {
    g_terminal_events.fetch_or(signo == SIGWINCH ? kTerminalResized : kTerminalContinued);
}

// Gives signo its handler, unless it was ignored when the program started
// (nohup's SIGHUP, SIGINT and SIGQUIT of a background job): whoever started
// the program ignored it on purpose, and it stays ignored. The handler goes
// in first and the ignored action back, so the common case is one call.
void Handle(int signo, void (*handler)(int), const sigset_t& mask, int flags = 0) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = mask;
    action.sa_flags = flags;
    struct sigaction before;  // filled in by a call that succeeds
    if (::sigaction(signo, &action, &before) != 0) return;
    if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler == SIG_IGN) ::sigaction(signo, &before, nullptr);
}

// One ending at a time: every ending signal waits while a handler runs.
sigset_t EndingMask() {
    sigset_t mask;
    sigemptyset(&mask);
    for (int signo : kEndingSignals) sigaddset(&mask, signo);
    for (int signo : kCrashSignals) sigaddset(&mask, signo);
    return mask;
}

}  // namespace

void SetTerminalRestore(int fd, const struct termios* saved, const char* bytes, std::size_t size) {
    g_terminal_armed.store(false);
    g_terminal.fd = fd;
    g_terminal.have_modes = saved != nullptr;
    if (saved != nullptr) g_terminal.modes = *saved;
    g_terminal.size = size < kRestoreCapacity ? size : kRestoreCapacity;
    std::memcpy(g_terminal.bytes, bytes, g_terminal.size);
    g_terminal_armed.store(true);
}

void SetTerminalRestoreBytes(const char* bytes, std::size_t size) {
    if (!g_terminal_armed.exchange(false)) return;
    g_terminal.size = size < kRestoreCapacity ? size : kRestoreCapacity;
    std::memcpy(g_terminal.bytes, bytes, g_terminal.size);
    g_terminal_armed.store(true);
}

void RestoreTerminal() {
    if (!g_terminal_armed.exchange(false)) return;
    if (g_terminal.fd < 0) return;
    WriteAll(g_terminal.fd, g_terminal.bytes, g_terminal.size);
    // At once, without throwing away what the user typed for the shell.
    if (g_terminal.have_modes) ::tcsetattr(g_terminal.fd, TCSANOW, &g_terminal.modes);
}

bool TerminalEventsPending() { return g_terminal_events.load() != 0; }

unsigned TakeTerminalEvents() { return g_terminal_events.exchange(0); }

void AddTerminalEventSignals(sigset_t& set) {
    for (int signo : kEventSignals) sigaddset(&set, signo);
    sigaddset(&set, SIGTSTP);
}

int RegisterTempFile(int folder, const char* name) {
    std::size_t length = std::strlen(name);
    if (length >= kNameCapacity) return -1;
    for (std::size_t i = 0; i < kTempSlots; ++i) {
        TempSlot& slot = g_temps[i];
        if (slot.used.load()) continue;
        slot.folder = folder;
        std::memcpy(slot.name, name, length + 1);
        slot.used.store(true);
        return static_cast<int>(i);
    }
    return -1;
}

EndingSignalsHeld::EndingSignalsHeld() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int signo : kEndingSignals) sigaddset(&ending, signo);
    ::sigprocmask(SIG_BLOCK, &ending, &before_);
}

EndingSignalsHeld::~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

void UnregisterTempFile(int slot) {
    if (slot >= 0 && static_cast<std::size_t>(slot) < kTempSlots) g_temps[slot].used.store(false);
}

void InstallSignalHandlers() {
    const sigset_t mask = EndingMask();
    for (int signo : kEndingSignals) Handle(signo, OnEndingSignal, mask);
    for (int signo : kCrashSignals) Handle(signo, OnEndingSignal, mask);
    for (int signo : kIgnoredSignals) Handle(signo, SIG_IGN, mask);
}

void InstallTerminalSignalHandlers() {
    const sigset_t mask = EndingMask();
    // The calls they interrupt go on (SA_RESTART); a wait for a key is
    // interrupted all the same and looks at the events.
    for (int signo : kStopSignals) Handle(signo, OnStopSignal, mask, SA_RESTART);
    sigset_t none;
    sigemptyset(&none);
    for (int signo : kEventSignals) Handle(signo, OnEventSignal, none, SA_RESTART);
}

}  // namespace quorvex
