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
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

#include "console/file_diagnosis.h"
#include "console/files.h"
#include "console/host_failure_numbers.h"
#include "console/run_time_errors.h"
#include "console/screen_output.h"
#include "console/services.h"
#include "console/standard_error_quoting.h"
#include "platform/files/posix_host_files.h"
#include "platform/files/whole_file.h"
#include "platform/host_console.h"
#include "platform/process/fd_sink.h"
#include "platform/process/shell_quoting.h"
#include "platform/process/write_all.h"
#include "platform/screen/cell.h"
#include "show/ansi_art.h"
#include "show/display_file.h"
#include "show/html_fragment.h"
#include "show/plain_text.h"
#include "status/program_names.h"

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
// A file the file services refused as quorvex refuses it with its Path/File
// access error: one another user could have chosen (a planted link, a
// configuration of theirs, a hard link in a shared folder), a FIFO or
// device, a file without permission.
constexpr int kExitRefused = 75;

// Display files are a few lines; anything much bigger is not one.
constexpr std::size_t kMaxDisplayFile = 64 * 1024;

// Why a display file could not be had: the name as standard error shows it
// (quoted as outside data) and the reason, or (name empty) a diagnosis of
// the file services that says it all; and the exit status.
struct Failure {
    std::string name;
    std::string why;
    int status = kExitFailure;
};

// The exit status of a file the run-time error number stands for.
int StatusOf(int number) { return number == quorvex::error::kPathFileAccessError ? kExitRefused : kExitFailure; }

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
        if (!e.diagnosis.empty()) throw Failure{{}, e.diagnosis, StatusOf(e.number)};
        std::string why = Described(e.number);
        if (e.number == quorvex::error::kFileNotFound)
            why += " in the working directory: run quorvex setup here, or name the display file";
        throw Failure{std::string(quorvex::kConfigurationFile), why, StatusOf(e.number)};
    }
    return name.empty() ? std::string(quorvex::kDefaultOutputPath) : name;
}

bool HasDriveLetter(std::string_view name) {
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// The bytes of the file a DOS name, or a host path given on the command
// line, stands for, through the host files: found as quorvex finds its
// files, only a regular file, and none that another user could have chosen.
// A refusal is told as quorvex tells it on standard error: the name, the
// host path and what to do; a name from QUORVEX.CFG that the name rules
// refuse is told the same way, as setup is then what mends it.
std::string ReadDisplayFile(quorvex::HostFiles& host, const std::string& name, bool host_path, bool configured) {
    quorvex::CanonicalName canonical;
    quorvex::HostOpen opened;
    if (host_path) {
        opened = host.OpenHostPathInput(name);
    } else {
        canonical = quorvex::CanonicalNameOnHost(name, host);
        if (canonical.error != 0) {
            if (configured) throw Failure{{}, quorvex::NameDiagnosis(quorvex::kProgramTexts, name, canonical)};
            throw Failure{quorvex::ShownName(name), Described(canonical.error)};
        }
        opened = host.OpenInput(canonical.name);
    }
    const std::string_view canonical_name = host_path ? std::string_view() : canonical.name.View();
    // Drive C: is the host's root only because its variable is unset: that
    // is what to mend, as quorvex says.
    if (!host_path && opened.error.failure == quorvex::HostFailure::Missing && opened.error.missing_root.empty() &&
        canonical_name.starts_with("C:") && host.RootByDefault('C'))
        throw Failure{{}, quorvex::FileNamed({name, canonical_name, {}}) + quorvex::UnsetDriveC(quorvex::kProgramTexts, opened.error)};
    if (opened.error) {
        throw Failure{{}, quorvex::HostDiagnosis(quorvex::kProgramTexts, {name, canonical_name, {}}, opened.error),
                      StatusOf(quorvex::RunTimeErrorOf(opened.error))};
    }
    const std::string opened_path(opened.path);
    quorvex::WholeFile file = quorvex::ReadWholeFile(host, opened.handle, kMaxDisplayFile);
    const std::string shown = host_path ? quorvex::ShownPath(name) : quorvex::ShownName(name);
    if (file.too_big) throw Failure{shown, "not a display file (larger than 64 KiB)"};
    if (file.error) {
        if (file.error.path.empty()) file.error.path = opened_path;
        throw Failure{{}, quorvex::HostDiagnosis(quorvex::kProgramTexts, {name, canonical_name, opened_path}, file.error)};
    }
    return std::move(file.bytes);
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
    quorvex::OpenHostConsole(host, quorvex::kProgramTexts.drive_variable);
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
        std::unique_ptr<quorvex::HostFiles> host = quorvex::OpenPosixHostFiles(quorvex::kProgramTexts.drive_variable);
        if (configured) name = ConfiguredName(*host);
        file = ReadDisplayFile(*host, name, host_path, configured);
        if (file.find('\0') != std::string::npos) {
            const std::string shown = host_path ? quorvex::ShownPath(name) : quorvex::ShownName(name);
            throw Failure{shown, "not a display file (it holds NUL bytes)"};
        }
    } catch (const Failure& failure) {
        std::string line = failure.name.empty() ? failure.why : failure.name + ": " + failure.why;
        if (!configured && !host_path) line += UnquotedNote(name);
        std::fprintf(stderr, "quorvex-show: %s\n", quorvex::TerminalSafe(line).c_str());
        return failure.status;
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
