// quorvex-show [--ansi | --html] [FILE]: a display file as a board's caller
// sees it. The @X codes become colours and the code page 437 bytes their
// glyphs, drawn at the cursor through the program's own console, so the
// terminal is left as it was found. Written to a pipe or a file, the text
// comes out plain: glyphs as UTF-8, no codes, LF line ends. --ansi writes it
// as an ANSI art file for other boards, --html as a fragment of a web page.
//
// Without FILE it shows the display file that QUORVEX.CFG in the working
// directory names, found as quorvex finds it: the same file services, the
// same drive mapping and lookup regardless of case, the same default path.
// FILE with a drive letter ("C:\PCB\QUORVEX.DAT") is a DOS name found the
// same way; any other FILE is a host path.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/file_diagnosis.h"
#include "console/files.h"
#include "console/run_time_errors.h"
#include "console/screen_output.h"
#include "console/standard_error_quoting.h"
#include "platform/files/posix_host_files.h"
#include "platform/host_console.h"
#include "platform/process/fd_sink.h"
#include "platform/files/host_paths.h"
#include "platform/process/eintr.h"
#include "platform/process/shell_quoting.h"
#include "platform/process/write_all.h"
#include "platform/screen/cell.h"
#include "show/ansi_art.h"
#include "show/display_file.h"
#include "show/html_fragment.h"
#include "show/plain_text.h"
#include "status/status_utility.h"

namespace {

constexpr std::string_view kUsageLine = "usage: quorvex-show [--ansi | --html] [FILE]";
constexpr std::string_view kUsage =
    "usage: quorvex-show [--ansi | --html] [FILE]\n"
    "Shows a Quorvex display file as bulletin-board callers see it.\n"
    "  FILE        a host path, or a DOS name with a drive letter (C:\\PCB\\QUORVEX.DAT);\n"
    "              without FILE, the display file that QUORVEX.CFG here names\n"
    "  --ansi      write it as an ANSI art file (code page 437, CR LF) to standard output\n"
    "  --html      write it as an HTML fragment (UTF-8) to standard output\n"
    "  -h, --help  this text\n";

// What the file is made into.
enum class Form { Screen, Ansi, Html };

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Display files are a few lines; anything much bigger is not one.
constexpr std::size_t kMaxDisplayFile = 64 * 1024;

// Why a display file could not be had: the name as standard error shows it
// (quoted as outside data) and the reason, or (name empty) a diagnosis of
// the file services that says it all.
struct Failure {
    std::string name;
    std::string why;
};

// The file services report a run-time error through their sink; here it
// comes back as the console's own exception to the one place that reports it
// (a viewer has no call sites to name, so the site stays empty).
using quorvex::RunTimeError;
class ThrowingErrors final : public quorvex::ErrorSink {
public:
    [[noreturn]] void RaiseError(int number, std::string diagnosis) override {
        throw RunTimeError{number, {}, std::move(diagnosis)};
    }
    [[noreturn]] void BreakProgram() override { throw RunTimeError{quorvex::kBreakExitStatus, {}, {}}; }
};

std::string Described(int number) { return std::string(quorvex::ErrorMessage(number)); }

// The display file's DOS name as quorvex reads it from QUORVEX.CFG.
std::string ConfiguredName(quorvex::HostFiles& host) {
    ThrowingErrors errors;
    quorvex::Files files(host, errors, nullptr, quorvex::kProgramTexts);
    std::string name;
    try {
        files.OpenConfiguration(quorvex::kConfigurationFile, 1, quorvex::FileMode::ForInput);
        files.ReadLine(1, name);
        files.CloseFile(1);
    } catch (const RunTimeError& e) {
        if (!e.diagnosis.empty()) throw Failure{{}, e.diagnosis};
        std::string why = Described(e.number);
        if (e.number == quorvex::error::kFileNotFound)
            why += " in the working directory: run quorvex setup here, or name the display file";
        throw Failure{std::string(quorvex::kConfigurationFile), why};
    }
    return name.empty() ? std::string(quorvex::kDefaultOutputPath) : name;
}

bool HasDriveLetter(std::string_view name) {
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// Adds a block read to the file's bytes, refusing what is too big to be one.
void Append(std::string& file, const char* block, std::size_t size, const std::string& shown_name) {
    file.append(block, size);
    if (file.size() > kMaxDisplayFile) throw Failure{shown_name, "not a display file (larger than 64 KiB)"};
}

// The bytes of the file a DOS name stands for, through the host files. A
// refusal is told as quorvex tells it on standard error: the name, the host
// path and what to do; a name from QUORVEX.CFG that the name rules refuse
// is told the same way, as setup is then what mends it.
std::string ReadDosFile(quorvex::HostFiles& host, const std::string& name, bool configured) {
    quorvex::CanonicalName canonical = quorvex::CanonicalNameOnHost(name, host);
    if (canonical.error != 0) {
        if (configured) throw Failure{{}, quorvex::NameDiagnosis(quorvex::kProgramTexts, name, canonical)};
        throw Failure{quorvex::ShownName(name), Described(canonical.error)};
    }
    quorvex::HostOpen opened = host.OpenInput(canonical.name);
    if (opened.error) throw Failure{{}, quorvex::HostDiagnosis(quorvex::kProgramTexts, {name, canonical.name, {}}, opened.error)};
    std::string file;
    char block[4096];
    for (;;) {
        quorvex::HostTransfer read = host.Read(opened.handle, block, sizeof block);
        if (read.error) {
            host.Abandon(opened.handle);
            throw Failure{{}, quorvex::HostDiagnosis(quorvex::kProgramTexts, {name, canonical.name, {}}, read.error)};
        }
        if (read.count == 0) break;
        try {
            Append(file, block, read.count, quorvex::ShownName(name));
        } catch (const Failure&) {
            host.Abandon(opened.handle);
            throw;
        }
    }
    host.Close(opened.handle);
    return file;
}

// The host path a path given on the command line names, for messages.
std::string Absolute(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    std::string folder(PATH_MAX, '\0');
    if (::getcwd(folder.data(), folder.size()) == nullptr) return path;
    folder.resize(std::strlen(folder.c_str()));
    return folder == "/" ? "/" + path : folder + "/" + path;
}

// What the host refused when a host path would not open: for a path that
// is not there, the first of its folders that is missing, else the file.
quorvex::HostError OpenRefusal(int errno_value, const std::string& path) {
    if (errno_value == ENOENT) {
        for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            const std::string folder = path.substr(0, slash);
            struct stat st {};
            if (::stat(folder.c_str(), &st) != 0 && errno == ENOENT)
                return {quorvex::HostFailure::Missing, quorvex::HostOperation::Lookup, folder, {}};
        }
    }
    return {quorvex::HostFailureOf(errno_value), quorvex::HostOperation::OpenInput, path, {}};
}

// A host path is the user's own and is opened as given. Only a regular file
// is read: a FIFO or a device named by mistake would wait for a writer or
// read on without end. The open does not wait either (O_NONBLOCK).
std::string ReadHostFile(const std::string& path) {
    const std::string host_path = Absolute(path);
    const quorvex::FileConcerned concerned{path, {}, host_path};
    const int fd = quorvex::RetryOnInterrupt(
        [&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
    if (fd < 0) throw Failure{{}, quorvex::HostDiagnosis(quorvex::kProgramTexts, concerned, OpenRefusal(errno, host_path))};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int failure = errno;
        ::close(fd);
        throw Failure{{}, quorvex::HostDiagnosis(quorvex::kProgramTexts, concerned, OpenRefusal(failure, host_path))};
    }
    if (quorvex::HostError refused = quorvex::NotADiskFile(st, quorvex::HostOperation::OpenInput, host_path)) {
        ::close(fd);
        throw Failure{{}, quorvex::HostDiagnosis(quorvex::kProgramTexts, concerned, refused)};
    }
    std::string file;
    char block[4096];
    for (;;) {
        const ssize_t count = quorvex::RetryOnInterrupt([&] { return ::read(fd, block, sizeof block); });
        if (count < 0) {
            const int failure = errno;
            ::close(fd);
            throw Failure{{}, quorvex::HostDiagnosis(quorvex::kProgramTexts, concerned, {quorvex::HostFailureOf(failure),
                                                                 quorvex::HostOperation::Read, host_path, {}})};
        }
        if (count == 0) break;
        try {
            Append(file, block, static_cast<std::size_t>(count), quorvex::ShownPath(path));
        } catch (const Failure&) {
            ::close(fd);
            throw;
        }
    }
    ::close(fd);
    return file;
}

// Writes the whole of text to standard output; false, with errno, when it
// refused (a full disk, a closed pipe).
bool WriteOut(const std::string& text) {
    return quorvex::WriteAll(STDOUT_FILENO, text.data(), text.size()) == text.size();
}

// Shows the file; false, with errno, when standard output refused the plain
// text (a full disk, a closed pipe), which is the whole of the program's work.
bool Show(const std::string& file) {
    const std::vector<quorvex::ShownLine> lines = quorvex::ShownLines(file);
    quorvex::HostConsole host;
    quorvex::OpenHostConsole(host);
    if (!host.output_console) {
        const bool written = WriteOut(quorvex::PlainText(lines));
        const int failure = errno;
        host.display->Restore(0, 0);
        errno = failure;
        return written;
    }

    quorvex::FdSink out(STDOUT_FILENO);
    quorvex::ScreenOutput screen(*host.display, out, false);
    auto set_colour = [&](std::uint8_t attr) {
        screen.SetBackground(quorvex::AttrBackground(attr));
        screen.SetColour(quorvex::AttrForeground(attr) + (quorvex::AttrBlink(attr) ? 16 : 0));
    };
    for (const quorvex::ShownLine& line : lines) {
        for (const quorvex::ShownCharacter& c : line.characters) {
            set_colour(c.attr);
            // Every byte is drawn as its glyph: the file's control bytes
            // neither ring, clear nor move anything on the terminal.
            screen.ScreenPutByte(c.byte);
        }
        // A last line without a line end gets one too, so that what follows
        // on the terminal starts on a row of its own.
        set_colour(line.end_attr);
        screen.LineEnd();
    }
    screen.Finish();
    return true;
}

// A DOS name given with a drive and no separator ("C:PCBGENSTATUS") is
// most often one whose backslashes the shell took away, typed unquoted.
std::string UnquotedNote(const std::string& name) {
    if (name.size() <= 2 || name.find_first_of("\\/") != std::string::npos) return {};
    return "; it has a drive but no backslash: a shell takes away backslashes typed without quotes, so put the "
           "name in single quotes (quorvex-show 'C:\\PCB\\GEN\\STATUS')";
}

// A wrong command line: what is wrong, then the usage, on standard error.
int Usage(const std::string& what) {
    std::fprintf(stderr, "quorvex-show: %s\n%.*s (quorvex-show --help tells more)\n", what.c_str(),
                 static_cast<int>(kUsageLine.size()), kUsageLine.data());
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    Form form = Form::Screen;
    std::vector<std::string> names;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (options && (argument == "-h" || argument == "--help")) {
            std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
            return std::fflush(stdout) == 0 ? 0 : kExitFailure;
        }
        if (options && (argument == "--ansi" || argument == "--html")) {
            const Form chosen = argument == "--ansi" ? Form::Ansi : Form::Html;
            if (form != Form::Screen && form != chosen) return Usage("--ansi and --html exclude each other");
            form = chosen;
        } else if (options && argument == "--") {
            options = false;
        } else if (options && !argument.empty() && argument[0] == '-') {
            return Usage("unknown option " + quorvex::ShellQuoted(argument));
        } else {
            names.push_back(argument);
        }
    }
    if (names.size() > 1) return Usage("one FILE at most");

    // Code page 437 bytes are not the terminal's: shown there, some pairs of
    // them would be UTF-8 control characters that the terminal obeys.
    if (form == Form::Ansi && ::isatty(STDOUT_FILENO)) {
        std::fputs("quorvex-show: --ansi writes code page 437 bytes for a board, not for this terminal; "
                   "redirect it to a file (quorvex-show --ansi > STATUS.ANS)\n",
                   stderr);
        return kExitFailure;
    }

    const bool configured = names.empty();
    std::string name = configured ? std::string() : names.front();  // empty: the one QUORVEX.CFG names
    const bool host_path = !configured && !HasDriveLetter(name);
    std::string file;
    try {
        if (host_path) {
            file = ReadHostFile(name);
        } else {
            std::unique_ptr<quorvex::HostFiles> host = quorvex::OpenPosixHostFiles();
            if (configured) name = ConfiguredName(*host);
            file = ReadDosFile(*host, name, configured);
        }
        if (file.find('\0') != std::string::npos) {
            const std::string shown = host_path ? quorvex::ShownPath(name) : quorvex::ShownName(name);
            throw Failure{shown, "not a display file (it holds NUL bytes)"};
        }
    } catch (const Failure& failure) {
        std::string line = failure.name.empty() ? failure.why : failure.name + ": " + failure.why;
        if (!configured && !host_path) line += UnquotedNote(name);
        std::fprintf(stderr, "quorvex-show: %s\n", quorvex::TerminalSafe(line).c_str());
        return kExitFailure;
    }

    bool shown = false;
    if (form == Form::Screen) {
        shown = Show(file);
    } else {
        // A closed pipe is told as a refusal of standard output, not died of.
        std::signal(SIGPIPE, SIG_IGN);
        const std::vector<quorvex::ShownLine> lines = quorvex::ShownLines(file);
        shown = WriteOut(form == Form::Ansi ? quorvex::AnsiArt(lines) : quorvex::HtmlFragment(lines));
    }
    if (!shown) {
        std::fprintf(stderr, "quorvex-show: standard output: %s\n", std::strerror(errno));
        return kExitFailure;
    }
    return 0;
}
