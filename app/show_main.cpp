// quorvex-show [FILE]: a display file as a board's caller sees it. The @X
// codes become colours and the code page 437 bytes their glyphs, drawn at the
// cursor through the program's own console, so the terminal is left as it
// was found. Written to a pipe or a file, the text comes out plain: glyphs as
// UTF-8, no codes, LF line ends.
//
// Without FILE it shows the display file that QUORVEX.CFG in the working
// directory names, found as quorvex finds it: the same file services, the
// same drive mapping and lookup regardless of case, the same default path.
// FILE with a drive letter ("C:\PCB\QUORVEX.DAT") is a DOS name found the
// same way; any other FILE is a host path.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

#include "console/file_diagnosis.h"
#include "console/files.h"
#include "console/run_time_errors.h"
#include "console/screen_output.h"
#include "platform/host_console.h"
#include "platform/process/write_all.h"
#include "platform/screen/cell.h"
#include "platform/screen/code_page_437.h"
#include "show/display_file.h"
#include "status/status_utility.h"

namespace {

constexpr std::string_view kUsage =
    "usage: quorvex-show [FILE]\n"
    "Shows a Quorvex display file as bulletin-board callers see it.\n"
    "  FILE        a host path, or a DOS name with a drive letter (C:\\PCB\\QUORVEX.DAT);\n"
    "              without FILE, the display file that QUORVEX.CFG here names\n"
    "  -h, --help  this text\n";

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Display files are a few lines; anything much bigger is not one.
constexpr std::size_t kMaxDisplayFile = 64 * 1024;

// Why a display file could not be had: the name as given and the reason,
// or (name empty) a diagnosis of the file services that says it all.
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
    quorvex::Files files(host, errors);
    std::string name;
    try {
        files.OpenFile(quorvex::kConfigurationFile, 1, quorvex::FileMode::ForInput);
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
void Append(std::string& file, const char* block, std::size_t size, const std::string& name) {
    file.append(block, size);
    if (file.size() > kMaxDisplayFile) throw Failure{name, "not a display file (larger than 64 KiB)"};
}

// The bytes of the file a DOS name stands for, through the host files. A
// refusal is told as quorvex tells it on standard error: the name, the host
// path and what to do; a name from QUORVEX.CFG that the name rules refuse
// is told the same way, as setup is then what mends it.
std::string ReadDosFile(quorvex::HostFiles& host, const std::string& name, bool configured) {
    quorvex::CanonicalName canonical = quorvex::CanonicalNameOnHost(name, host);
    if (canonical.error != 0) {
        if (configured) throw Failure{{}, quorvex::NameDiagnosis(name, canonical)};
        throw Failure{name, Described(canonical.error)};
    }
    quorvex::HostOpen opened = host.OpenInput(canonical.name);
    if (opened.error) throw Failure{{}, quorvex::HostDiagnosis({name, canonical.name, {}}, opened.error)};
    std::string file;
    char block[4096];
    for (;;) {
        quorvex::HostTransfer read = host.Read(opened.handle, block, sizeof block);
        if (read.error) {
            host.Abandon(opened.handle);
            throw Failure{{}, quorvex::HostDiagnosis({name, canonical.name, {}}, read.error)};
        }
        if (read.count == 0) break;
        try {
            Append(file, block, read.count, name);
        } catch (const Failure&) {
            host.Abandon(opened.handle);
            throw;
        }
    }
    host.Close(opened.handle);
    return file;
}

std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure{path, std::strerror(errno)};
    std::string file;
    char block[4096];
    while (in.read(block, sizeof block) || in.gcount() > 0)
        Append(file, block, static_cast<std::size_t>(in.gcount()), path);
    if (in.bad()) throw Failure{path, std::strerror(errno)};
    return file;
}

// Shows the file; false, with errno, when standard output refused the plain
// text (a full disk, a closed pipe), which is the whole of the program's work.
bool Show(const std::string& file) {
    const std::vector<quorvex::ShownLine> lines = quorvex::ShownLines(file);
    quorvex::HostConsole host = quorvex::OpenHostConsole();
    if (!host.output_console) {
        std::string plain;
        for (const quorvex::ShownLine& line : lines) {
            for (const quorvex::ShownCharacter& c : line.characters) plain += quorvex::Cp437Glyph(c.byte);
            if (line.ended) plain += '\n';
        }
        const bool written = quorvex::WriteAll(STDOUT_FILENO, plain.data(), plain.size()) == plain.size();
        const int failure = errno;
        host.display->Restore(0, 0);
        errno = failure;
        return written;
    }

    quorvex::ScreenOutput screen(*host.display, *host.out, false);
    auto set_colour = [&](std::uint8_t attr) {
        screen.SetBackground(quorvex::AttrBackground(attr));
        screen.SetColour(quorvex::AttrForeground(attr) + (quorvex::AttrBlink(attr) ? 16 : 0));
    };
    for (const quorvex::ShownLine& line : lines) {
        for (const quorvex::ShownCharacter& c : line.characters) {
            set_colour(c.attr);
            screen.WriteBytes(std::string_view(reinterpret_cast<const char*>(&c.byte), 1));
        }
        // A last line without a line end gets one too, so that what follows
        // on the terminal starts on a row of its own.
        set_colour(line.end_attr);
        screen.LineEnd();
    }
    screen.Finish();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string argument;
    if (argc == 2) argument = argv[1];
    if (argument == "-h" || argument == "--help") {
        std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : kExitFailure;
    }
    if (argc > 2 || (!argument.empty() && argument[0] == '-')) {
        std::fputs("usage: quorvex-show [FILE] (quorvex-show --help tells more)\n", stderr);
        return kExitUsage;
    }

    std::string name = argument;  // empty: the one QUORVEX.CFG names
    std::string file;
    try {
        if (argc == 2 && !HasDriveLetter(name)) {
            file = ReadHostFile(name);
        } else {
            std::unique_ptr<quorvex::HostFiles> host = quorvex::OpenPosixHostFiles();
            if (argc == 1) name = ConfiguredName(*host);
            file = ReadDosFile(*host, name, argc == 1);
        }
        if (file.find('\0') != std::string::npos) throw Failure{name, "not a display file (it holds NUL bytes)"};
    } catch (const Failure& failure) {
        if (failure.name.empty())
            std::fprintf(stderr, "quorvex-show: %s\n", failure.why.c_str());
        else
            std::fprintf(stderr, "quorvex-show: %s: %s\n", failure.name.c_str(), failure.why.c_str());
        return kExitFailure;
    }
    if (!Show(file)) {
        std::fprintf(stderr, "quorvex-show: standard output: %s\n", std::strerror(errno));
        return kExitFailure;
    }
    return 0;
}
