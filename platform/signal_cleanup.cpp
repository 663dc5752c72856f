/*
 * Keeps the terminal's undo record and up to four temporary file paths in fixed static storage, so
 * a signal handler can use them without allocating. Ordinary code fills the storage; an atomic
 * flag beside each record tells the handler whether it is complete. A fatal signal removes the
 * files, restores the terminal and then ends the process by that same signal.
 */
#include "platform/signal_cleanup.h"

#include "platform/write_all.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace quorvex {
namespace {

constexpr std::size_t kRestoreCapacity = 256;
constexpr std::size_t kTempSlots = 4;
constexpr std::size_t kPathCapacity = 4096;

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

struct TempSlot {
    std::atomic<bool> used{false};
    char path[kPathCapacity] = {};
};
TempSlot g_temps[kTempSlots];

void RemoveTempFiles() {
    for (auto& slot : g_temps) {
        // The exchange frees the slot as it claims it, so a path is unlinked once at most.
        if (slot.used.exchange(false)) ::unlink(slot.path);
    }
}

void OnFatalSignal(int signo) {
    int saved_errno = errno;
    RemoveTempFiles();
    RestoreTerminal();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signo, &action, nullptr);
    // The signal is blocked while its handler runs; unblocked after the default action is back,
    // the raise below kills at once.
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signo);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    errno = saved_errno;
    ::raise(signo);
}

}  // namespace

void SetTerminalRestore(int fd, const struct termios* saved, const char* bytes, std::size_t size) {
    // Disarmed during the copy, so a handler that interrupts it skips the record instead of
    // reading it half written.
    g_terminal_armed.store(false);
    g_terminal.fd = fd;
    g_terminal.have_modes = saved != nullptr;
    if (saved != nullptr) g_terminal.modes = *saved;
    g_terminal.size = size < kRestoreCapacity ? size : kRestoreCapacity;
    std::memcpy(g_terminal.bytes, bytes, g_terminal.size);
    g_terminal_armed.store(true);
}

void SetTerminalRestoreBytes(const char* bytes, std::size_t size) {
    // With nothing armed this returns, so a late call cannot revive a record already used by
    // RestoreTerminal().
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

int RegisterTempFile(const char* path) {
    std::size_t length = std::strlen(path);
    // The terminating null needs room too: 4095 characters fit, 4096 do not.
    if (length >= kPathCapacity) return -1;
    for (std::size_t i = 0; i < kTempSlots; ++i) {
        TempSlot& slot = g_temps[i];
        if (slot.used.load()) continue;
        std::memcpy(slot.path, path, length + 1);
        // Set only after the path is whole, since the handler unlinks whatever a used slot holds.
        slot.used.store(true);
        return static_cast<int>(i);
    }
    return -1;
}

void UnregisterTempFile(int slot) {
    // The range check lets a caller hand back the -1 of a failed registration.
    if (slot >= 0 && static_cast<std::size_t>(slot) < kTempSlots) g_temps[slot].used.store(false);
}

void InstallSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    // Each handler blocks all four, so a second one cannot interrupt a cleanup under way.
    for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&action.sa_mask, signo);
    for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(signo, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace quorvex
