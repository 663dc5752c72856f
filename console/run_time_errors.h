#pragma once
// The run-time errors: their numbers and messages, the exceptions that carry
// an error or the break from the service that met it to the end of the
// program, and the standard-error line of an error end.
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvex {

namespace error {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kOutOfStringSpace = 14;
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kDeviceFault = 25;
inline constexpr int kOutOfPaper = 27;
inline constexpr int kFileNotFound = 53;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kDiskMediaError = 72;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace error

// The message of a run-time error number; "Unprintable error" for a number
// the table does not hold.
std::string_view ErrorMessage(int number);

// The standard-error line of an error end or a warning, line feed included:
// the program's command and ": " (where it has one), then the diagnosis when
// there is one, else the message and the number. Nothing in it acts on the
// terminal (TerminalSafe()).
[[gnu::cold]] std::string DiagnosisLine(std::string_view command, int number, std::string_view diagnosis);

// The place of a service call in the status utility, printed as
// segment:offset in an error report.
struct CallSite {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
};

// A run-time error on its way from the service that met it to the one place
// that ends the program. The diagnosis is what the host's user is told on
// standard error once the terminal is put back, as "<command>: <diagnosis>":
// what failed, in the host's terms, and what to do about it. Without one the
// line names the error's message and number.
struct RunTimeError {
    int number = 0;
    CallSite site;
    std::string diagnosis;
};

// The break key on its way to the end of the program.
struct ProgramBreak {};

// How the console parts end the program early: each call throws, the error
// as a RunTimeError located at the service call being made, the break as a
// ProgramBreak. Neither returns.
class ErrorSink {
public:
    virtual ~ErrorSink() = default;
    [[noreturn]] virtual void RaiseError(int number, std::string diagnosis = {}) = 0;
    [[noreturn]] virtual void BreakProgram() = 0;
};

}  // namespace quorvex
