// quorvex: readies the console and file services and hands over to the
// status utility; the services end the program once it has returned.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "console/services.h"
#include "platform/host_console.h"
#include "platform/process/fd_sink.h"
#include "platform/process/signal_cleanup.h"
#include "platform/process/standard_streams.h"
#include "platform/process/write_all.h"
#include "status/status_utility.h"

// What ends the program when an exception escapes main, which the one way
// out (Services::Run) never lets happen: a line on standard error, then
// abort(), whose handler puts the terminal back. Static builds link it in
// place of the C++ library's default handler (see CMakeLists.txt), which
// would bring a whole demangler into every run to name the exception's type.
extern "C" [[noreturn]] void QuorvexTerminate() noexcept {
    static constexpr char kLine[] = "quorvex: terminate called after throwing an exception\n";
    (void)!::write(2, kLine, sizeof kLine - 1);
    std::abort();
}

namespace {

// The end when no memory was left, from the first line of main on: the
// terminal put back, one line on standard error and the error's number.
// Nothing is allocated any more, so the line is a fixed text, written
// with write(2) alone.
int OutOfMemory() {
    quorvex::RestoreTerminal();
    static constexpr char kLine[] =
        "quorvex: Out of memory (run-time error 7): the host gave the program no more memory; a higher "
        "limit (ulimit -v) lets it run\n";
    (void)quorvex::WriteAll(2, kLine, sizeof kLine - 1);
    return quorvex::error::kOutOfMemory;
}

int RunQuorvex(int argc, char** argv) {
    // First of all, so that no file the program opens can take the place of
    // a standard stream it was started without.
    quorvex::OpenClosedStandardStreams();
    quorvex::HostConsole host;
    quorvex::OpenHostConsole(host, quorvex::kProgramTexts.drive_variable);
    // Standard output gets the console's redirected text, which the console
    // gathers and hands over in a few large pieces, and standard error one
    // line at the end: neither needs a buffer of its own.
    quorvex::FdWriter out(1);
    quorvex::FdWriter err(2);
    quorvex::Services services({*host.display, *host.keyboard, out, err, *host.files,
                                host.input_console, host.output_console, quorvex::kProgramTexts});
    // The command tail: the arguments joined by single blanks.
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail.push_back(' ');
        tail.append(argv[i]);
    }
    return services.Run([&] { quorvex::RunStatusUtility(services, tail); });
}

}  // namespace

int main(int argc, char** argv) {
    // Services::Run() is the one way out of the status utility; what it
    // cannot hold is memory running out before it (the console, a screen
    // model of a very large terminal) or inside its own end. By the time
    // the handler runs, the console and the files have been given up.
    try {
        return RunQuorvex(argc, argv);
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    } catch (...) {
        // Nothing else is expected to reach here; the terminal goes back
        // before the run-time library reports it.
        quorvex::RestoreTerminal();
        throw;
    }
}
