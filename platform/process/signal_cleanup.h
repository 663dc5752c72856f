#pragma once
// What must be undone when the program is killed by a signal, kept where a
// signal handler can reach it with async-signal-safe calls only: the
// terminal's saved modes with a prepared restore string, and the temporary
// files of output not yet committed.
//
// The normal end and the error end put the terminal back through the same
// RestoreTerminal() that the handlers use.
#include <signal.h>

#include <cstddef>

struct termios;

namespace quorvex {

// Records the terminal to put back: the saved modes of fd (may be null when
// only bytes need sending) and the bytes that undo every mode the program set.
void SetTerminalRestore(int fd, const struct termios* saved, const char* bytes, std::size_t size);
// Replaces only the restore bytes (the modes stay recorded).
void SetTerminalRestoreBytes(const char* bytes, std::size_t size);
// Writes the restore bytes and puts back the saved modes; afterwards nothing
// is recorded. Async-signal-safe; does nothing the second time.
void RestoreTerminal();

// A temporary file that a signal must remove: its name in a folder held
// open (the descriptor must stay open while it is registered). Returns a
// slot, or -1 when the name does not fit or every slot is taken (the file is
// then only removed by the normal paths, or by a later run).
int RegisterTempFile(int folder, const char* name);
void UnregisterTempFile(int slot);

// SIGINT, SIGTERM, SIGHUP and SIGQUIT held back while it lives: one sent
// meanwhile is delivered when it goes, so that a step that must not be cut
// in two (a temporary made and registered, a file rewritten in place) runs
// whole before the program dies of it. A hold inside another keeps the
// signals held until the outer one goes.
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t before_;
};

// What happened to the terminal behind the program's back, as bits: the
// program was stopped (the terminal given back to the shell first) and has
// continued, or the terminal's window changed size.
inline constexpr unsigned kTerminalContinued = 1;
inline constexpr unsigned kTerminalResized = 2;
// Whether any has happened since the last TakeTerminalEvents().
bool TerminalEventsPending();
// The events since the last call, cleared.
unsigned TakeTerminalEvents();
// Adds the signals that announce the events to a set, for a wait that holds
// them while it is not waiting and lets them in only during the wait
// (ppoll's mask), so that none slips in unseen between the last look at
// TerminalEventsPending() and the wait: SIGCONT, SIGWINCH and SIGTSTP.
// SIGTTIN and SIGTTOU are left out: held, they would change what the
// terminal's own calls do (a read from the background would fail with EIO
// instead of stopping, a write or a change of modes would go through), and
// the stop they make needs no holding, as the SIGCONT that ends every stop
// is held and cuts the next wait short.
void AddTerminalEventSignals(sigset_t& set);

// SIGINT, SIGTERM, SIGHUP and SIGQUIT, and the crash signals SIGSEGV, SIGBUS,
// SIGFPE, SIGILL and SIGABRT: remove the temporary files, restore the
// terminal, and die of the same signal with its default action. SIGPIPE and
// SIGXFSZ are ignored, so a closed redirected output or a write past the
// file-size limit fails as a call instead of killing the program. A signal
// that is ignored when this is called keeps being ignored (here and below).
void InstallSignalHandlers();
// Only where the program has a terminal to give back and take again:
// SIGTSTP, SIGTTIN and SIGTTOU put the terminal back as the end does, stop
// the program, and on continuing report kTerminalContinued; SIGCONT and
// SIGWINCH report their events. Without a terminal they keep their default
// actions.
void InstallTerminalSignalHandlers();

}  // namespace quorvex
