#pragma once
// What must be undone when the program is killed by a signal, kept where a
// signal handler can reach it with async-signal-safe calls only: the
// terminal's saved modes with a prepared restore string, and the temporary
// files of output not yet committed.
//
// The normal end and the error end put the terminal back through the same
// RestoreTerminal() that the handlers use.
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

// A temporary file that a signal must remove; returns a slot, or -1 when the
// path does not fit (the file is then only removed by the normal paths).
int RegisterTempFile(const char* path);
void UnregisterTempFile(int slot);

// SIGINT, SIGTERM, SIGHUP and SIGQUIT, and the crash signals SIGSEGV, SIGBUS,
// SIGFPE, SIGILL and SIGABRT: remove the temporary files, restore the
// terminal, and die of the same signal with its default action. SIGPIPE and
// SIGXFSZ are ignored, so a closed redirected output or a write past the
// file-size limit fails as a call instead of killing the program. A signal
// that is ignored when this is called keeps being ignored.
void InstallSignalHandlers();

}  // namespace quorvex
