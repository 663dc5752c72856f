#include "console/run_time_errors.h"

#include <array>

#include "platform/process/shell_quoting.h"

namespace quorvex {

namespace {

// A message held in the table itself, so that the table holds no pointers,
// which a position-independent program would have to relocate at every
// start.
struct Message {
    int number;
    char text[23];  // with its terminating NUL
};

}  // namespace

std::string_view ErrorMessage(int number) {
    static constexpr std::array<Message, 18> kMessages{{
        {error::kIllegalFunctionCall, "Illegal function call"},
        {error::kOutOfMemory, "Out of memory"},
        {error::kOutOfStringSpace, "Out of string space"},
        {error::kDeviceTimeout, "Device timeout"},
        {error::kDeviceFault, "Device fault"},
        {error::kOutOfPaper, "Out of paper"},
        {error::kFileNotFound, "File not found"},
        {error::kDeviceIoError, "Device I/O error"},
        {error::kDiskFull, "Disk full"},
        {error::kInputPastEnd, "Input past end of file"},
        {error::kBadFileName, "Bad file name"},
        {error::kTooManyFiles, "Too many files"},
        {error::kDeviceUnavailable, "Device unavailable"},
        {error::kPermissionDenied, "Permission denied"},
        {error::kDiskNotReady, "Disk not ready"},
        {error::kDiskMediaError, "Disk-media error"},
        {error::kPathFileAccessError, "Path/File access error"},
        {error::kPathNotFound, "Path not found"},
    }};
    for (const Message& message : kMessages)
        if (message.number == number) return message.text;
    return "Unprintable error";
}

std::string DiagnosisLine(std::string_view command, int number, std::string_view diagnosis) {
    std::string line;
    if (!command.empty()) line.append(command).append(": ");
    if (diagnosis.empty()) {
        line += ErrorMessage(number);
        line += " (run-time error ";
        line += std::to_string(number);
        line += ')';
    } else {
        // The diagnosis shows its outside data quoted already; whatever byte
        // would still act on the terminal is escaped here, the one place
        // every standard-error line of the program passes.
        line += TerminalSafe(diagnosis);
    }
    line += '\n';
    return line;
}

}  // namespace quorvex
