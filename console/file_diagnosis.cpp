#include "console/file_diagnosis.h"

#include <cstdint>
#include <cstdio>

#include "console/run_time_errors.h"
#include "console/standard_error_quoting.h"
#include "dos/capitals.h"
#include "dos/code_page_437.h"
#include "platform/files/file_locks.h"
#include "platform/files/host_devices.h"
#include "platform/files/path_text.h"

namespace quorvex {
namespace {

// The file the program reads its settings from, which its setup writes:
// when it is missing or unusable, running setup is what mends it.
bool IsConfiguration(const ProgramTexts& program, const FileConcerned& file) {
    return file.configuration && !program.setup_command.empty();
}

// Callers ask IsConfiguration first, which is false when setup_command is empty, so the backquotes
// here are never left with nothing between them.
std::string RunSetup(const ProgramTexts& program) { return "run `" + std::string(program.setup_command) + "`"; }

// The program as the advice names it.
std::string Program(const ProgramTexts& program) {
    return program.command.empty() ? std::string("the program") : std::string(program.command);
}

// The folder of a canonical name, as DOS writes it ("C:\\PCB", "C:\\").
std::string DosFolderOf(std::string_view canonical) {
    std::string folder = Backslashed(canonical);
    const std::size_t slash = folder.find_last_of('\\');
    if (slash == std::string::npos) return ShownName(folder);
    folder.resize(slash == 2 ? 3 : slash);
    return ShownName(folder);
}

std::string Named(const FileConcerned& file) {
    std::string text = ShownName(file.dos_name);
    const std::string canonical = Backslashed(file.canonical);
    if (!canonical.empty() && canonical != file.dos_name) text.append(" (").append(ShownName(canonical)).append(")");
    return text + ": ";
}

// "type 'C:\PCB\X.DAT'", or, for a name read from the configuration, how to
// store that name instead.
std::string TypeName(const ProgramTexts* setup, std::string_view name) {
    const std::string type = "type " + ShownName(name);
    if (setup == nullptr || setup->setup_command.empty()) return type;
    return "run `" + std::string(setup->setup_command) + "` and " + type;
}

// The environment variable that maps a drive: the program's prefix and the
// letter ("QUORVEX_DRIVE_D").
std::string DriveVariable(const ProgramTexts& program, char drive) {
    return std::string(program.drive_variable) + drive;
}

// The drive a variable maps: the last letter of "QUORVEX_DRIVE_D".
std::string DriveOf(std::string_view variable) {
    // back() must not be called on an empty view, hence the general wording when no variable is
    // known.
    return variable.empty() ? std::string("the drive") : std::string(1, variable.back()) + ":";
}

// A user as the host knows it: "nobody (uid 65534)", or the number alone.
std::string Owner(const RefusedEntry& refused) {
    std::string number = "uid " + std::to_string(refused.owner_id);
    return refused.owner.empty() ? number : ShownPath(refused.owner) + " (" + number + ")";
}

// The switch has no default, so a compiler that checks enumerations can point out a new value;
// until it gets its own case, the return after the switch answers for it, as it does for None.
// KindOf, RuleBroken and HostDiagnosis are built the same way.
std::string FolderOpenTo(LinkRefusal why) {
    switch (why) {
        case LinkRefusal::FolderOfAnotherUser:
            return "a folder of another user";
        case LinkRefusal::FolderGroupWritable:
            return "a folder its group may write";
        case LinkRefusal::FolderOpenToAll:
        case LinkRefusal::None:
            break;
    }
    return "a folder everyone may write";
}

// Who may run the program with a file of theirs: the user's name, or
// their number where the host has no name for it.
std::string UserToRunAs(const RefusedEntry& refused) {
    return refused.owner.empty() ? "uid " + std::to_string(refused.owner_id) : ShownPath(refused.owner);
}

// Why settings that choose the file written are not read, and what mends it.
std::string SettingsRefused(const ProgramTexts& program, const std::string& it, const RefusedEntry& refused) {
    // The reason is the same in all three refusals, so it is worded once and set between the
    // description of the file and the remedy. It starts in lower case and ends without punctuation
    // because text follows it on both sides.
    const std::string chooses = "it names the file " + Program(program) +
                                " writes, so it is not used: no other user may choose that file";
    // The two write-bit cases can be mended by the owner with chmod alone. Ownership by another
    // user cannot, so that case leaves the switch for the longer advice below, which offers
    // running as that user or changing the owner.
    switch (refused.settings) {
        case SettingsRefusal::GroupWritable:
            return it + " belongs to " + Owner(refused) + ", but its group may write it (the group write bit); " +
                   chooses + ": make it writable by its owner alone (chmod go-w " + it + ")";
        case SettingsRefusal::WritableByAll:
            return it + " belongs to " + Owner(refused) + ", but everyone may write it (the other write bit); " +
                   chooses + ": make it writable by its owner alone (chmod go-w " + it + ")";
        case SettingsRefusal::AnotherUsersFile:
        case SettingsRefusal::None:
            break;
    }
    return it + " belongs to " + Owner(refused) + ", another user; " + chooses + ": run " + Program(program) +
           " as " + UserToRunAs(refused) + ", or have the file owned by you and writable by you alone (chown, then "
           "chmod go-w " + it + ")";
}

std::string KindOf(SpecialKind kind) {
    switch (kind) {
        case SpecialKind::Fifo:
            return "a FIFO (named pipe)";
        case SpecialKind::Socket:
            return "a socket";
        case SpecialKind::CharacterDevice:
            return "a character device";
        case SpecialKind::BlockDevice:
            return "a block device";
        case SpecialKind::None:
            break;
    }
    return "no regular file";
}

std::string RuleBroken(const ProgramTexts& program, const CanonicalName& refused, std::string_view dos_name) {
    switch (refused.rule) {
        case NameRule::BuiltInDevice:
            return ShownName(dos_name.substr(0, 5)) + " names a built-in device, which this host does not offer";
        case NameRule::TooLong:
            return "it is longer than 129 characters with its drive and current directory";
        case NameRule::RefusedByte: {
            auto byte = static_cast<unsigned char>(refused.byte);
            // Only the configuration's line can hold a line feed: written by
            // an editor that ends its lines with LF alone, the LF joins the
            // name.
            if (byte == '\n') {
                std::string text = "it holds a line feed (0x0A), refused in a DOS name";
                if (!program.configuration.empty())
                    text += ": the line of " + std::string(program.configuration) +
                            " ends with CR LF, not with LF alone";
                return text;
            }
            char text[64];
            if (byte >= 0x20 && byte < 0x7F)
                std::snprintf(text, sizeof text, "the character '%c' is refused in a DOS name", byte);
            else
                std::snprintf(text, sizeof text, "the byte 0x%02X (%s) is refused in a DOS name", byte,
                              std::string(Cp437Glyph(byte)).c_str());
            return text;
        }
        case NameRule::SecondDot:
            return "a component of it holds two dots";
        case NameRule::DotAfterNinth:
            return "a component of it has more than eight characters before its dot";
        case NameRule::AfterDotDot:
            return "\"..\" is followed by more characters in its component";
        case NameRule::AboveRoot:
            return "its \"..\" goes above the root of the drive";
        case NameRule::Wildcard:
            return "the file's own name holds a wildcard (* or ?)";
        case NameRule::NoCurrentDirectory:
            return "its drive has no current directory";
        case NameRule::None:
            break;
    }
    return "it breaks the name rules";
}

// A drive whose variable names a folder that is not there.
std::string RootMissing(const std::string& variable, const HostError& error) {
    return variable + " is set to " + ShownPath(error.missing_root) + ", a folder that does not exist; create it";
}

}  // namespace

std::string NameDiagnosis(const ProgramTexts& program, std::string_view dos_name, const CanonicalName& refused) {
    std::string text = ShownName(dos_name) + ": not a name this host can open: ";
    // A name below the current directory is too long because the working
    // folder lies deep below the drive's root: another answer to setup
    // cannot mend that (the configuration itself is such a name), a drive
    // mapped closer to the working folder does.
    if (refused.rule == NameRule::TooLong && refused.in_current_directory && refused.drive >= 'A' &&
        refused.drive <= 'Z') {
        const std::string variable = DriveVariable(program, refused.drive);
        return text + "with the working folder as its current directory it is longer than the 129 characters of a "
                      "DOS name; map drive " + std::string(1, refused.drive) + ": closer to the working folder (" +
               variable + "=<a folder nearer>, one that holds the working folder)";
    }
    text += RuleBroken(program, refused, dos_name) + "; correct it";
    if (!program.setup_command.empty())
        text += " (`" + std::string(program.setup_command) + "` stores a new display file path)";
    return text;
}

std::string HostDiagnosis(const ProgramTexts& program, const FileConcerned& file, const HostError& error) {
    const std::string path = !error.path.empty() ? error.path : std::string(file.host_path);
    const std::string it = path.empty() ? std::string("the file") : ShownPath(path);
    const std::string variable = error.drive == 0 ? std::string() : DriveVariable(program, error.drive);
    std::string text = Named(file);
    switch (error.failure) {
        case HostFailure::NoSuchDrive:
            return text + "drive " + DriveOf(variable) + " is mapped to no host folder; set " + variable +
                   " to the folder that is its root";
        case HostFailure::NoCurrentDirectory:
            if (path.empty())
                return text + "the working directory no longer exists, so drive " + DriveOf(variable) +
                       " has no current directory; start " + Program(program) + " in a folder that exists, below the one " +
                       variable + " names";
            if (!error.missing_root.empty())
                return text + "the working directory " + it + " is on no mapped drive: " + RootMissing(variable, error) +
                       " and start " + Program(program) + " in it or below it, or set " + variable +
                       " to a folder that holds the working directory";
            return text + "the working directory " + it + " is on no mapped drive, so drive " + DriveOf(variable) +
                   " has no current directory; set " + variable +
                   " to a folder that holds it, or start " + Program(program) + " in a folder of the drive";
        case HostFailure::NoSuchDevice:
            // A device the host has, that would not open: for CON, the
            // terminal, that means a run without one (cron, a daemon).
            if (!error.path.empty()) {
                if (error.path == kConsoleDevicePath)
                    return text + "CON is the terminal, and the program runs without one (" + ShownPath(error.path) +
                           " cannot be opened); name a file";
                return text + "the device " + ShownPath(error.path) + " is not there; name a file";
            }
            return text + "this host has no such device (of the DOS devices it has NUL and CON); name a file";
        case HostFailure::Missing:
            if (!error.missing_root.empty())
                return text + RootMissing(variable, error) + ", or set " + variable + " to the folder that is drive " +
                       DriveOf(variable) + "'s root";
            if (error.operation == HostOperation::OpenInput) {
                // Setup writes the configuration where it was looked up, the
                // folder the program was started in; the host path may be
                // where a link of that name leads, elsewhere.
                if (IsConfiguration(program, file))
                    return text + "there is no file " + it + "; " + RunSetup(program) + " in " +
                           DosFolderOf(file.canonical) + " to make it";
                return text + "there is no file " + it + "; check the name";
            }
            return text + "the folder " + it + " does not exist; create it or correct the path";
        case HostFailure::NotAFolder:
            return text + it + " is no folder (a file, or a loop of links); correct the path";
        case HostFailure::NameTooLong:
            return text + "the host path " + it + " is too long for the host";
        case HostFailure::AccessRefused:
            if (error.operation == HostOperation::Create)
                return text + "the folder " + it + " refuses new files; allow writing in it";
            return text + "access to " + it + " is refused; check its permissions and those of its folders";
        case HostFailure::IsAFolder:
            return text + it + " is a folder, not a file; name a file";
        case HostFailure::AlreadyExists:
            return text + it + " exists already; try again";
        case HostFailure::ReadOnlyMedium:
            return text + it + " is on a read-only file system; use a writable one";
        case HostFailure::InUse:
            return text + it + " is in use (a running program's file or a busy device); try again when it is free";
        case HostFailure::TryAgain:
            return text + it + " is locked or not ready; try again";
        case HostFailure::NoSpace:
            return text + "the disk that holds " + it + " is full; make room on it";
        case HostFailure::FileTooBig:
            return text + "writing " + it + " went past the file-size limit (ulimit -f); raise the limit";
        case HostFailure::TooManyOpen:
            return text + "too many files are open to open " + it +
                   "; close some, or raise the limit (ulimit -n)";
        case HostFailure::OutOfMemory:
            return text + "the host had no memory left for " + it;
        case HostFailure::TimedOut:
            return text + it + " did not answer in time; check the device";
        case HostFailure::IoError:
            return text + "the host reported an input/output error on " + it + "; check the disk or device";
        case HostFailure::UntrustedLink:
            return text + it + " is a symbolic link of " + Owner(error.refused) + " in " + ShownPath(error.refused.folder) + ", " +
                   FolderOpenTo(error.refused.why) +
                   "; such a link is not followed, so that no other user can choose which file " + Program(program) +
                   " opens: remove it, or have it made by you or root";
        case HostFailure::SpecialFile:
            return text + it + " is " + KindOf(error.refused.kind) +
                   ", not a disk file; only a regular file is opened under a file name (NUL and CON are the "
                   "devices): name a regular file";
        case HostFailure::SharedFile:
            return text + it + " belongs to " + Owner(error.refused) + " and has " +
                   std::to_string(error.refused.links) +
                   " hard links, so writing it in place could change a file elsewhere; it is not written: "
                   "remove its other links, or allow new files in its folder";
        case HostFailure::UntrustedSettings:
            return text + SettingsRefused(program, it, error.refused);
        case HostFailure::SharedLinks:
            return text + it + " has " + std::to_string(error.refused.links) + " hard links and stands in " +
                   ShownPath(error.refused.folder) + ", " + FolderOpenTo(error.refused.why) +
                   "; another user could have linked a file of any other place there, so it is not read: remove "
                   "its other links, or keep it in a folder only you and root may write";
        case HostFailure::Other:
        case HostFailure::None:
            break;
    }
    return text + "the host refused " + it;
}

std::string HostNoticeText(const FileConcerned& file, const HostError& done) {
    const std::string path = !done.path.empty() ? done.path : std::string(file.host_path);
    const std::string it = path.empty() ? std::string("the file") : ShownPath(path);
    switch (done.notice) {
        case HostNotice::WrittenThoughLocked:
            return Named(file) + it + " stayed locked by another program for " +
                   std::to_string((kLockTries * kLockPauseMs + 500) / 1000) +
                   " seconds and was written all the same; a program that keeps its lock so long may have read it "
                   "while it changed (fuser -v " + it + " shows which)";
        case HostNotice::None:
            break;
    }
    return Named(file) + it + " was written";
}

// The counterpart of HostDiagnosis for errors known only by their run-time number: there is no
// HostError, so the path comes from the file alone.
std::string FileDiagnosis(const ProgramTexts& program, const FileConcerned& file, int number) {
    const std::string it = file.host_path.empty() ? std::string("the file") : ShownPath(file.host_path);
    // Empty unless the file is the configuration. It is appended only where the contents are at
    // fault, an overlong line or no line at all, because writing the file anew would not cure a
    // lack of memory, a full disk or a failing device.
    const std::string mend = IsConfiguration(program, file) ? "; " + RunSetup(program) + " to write it anew" : "";
    std::string text = Named(file);
    switch (number) {
        case error::kIllegalFunctionCall:
            return text + "a line of " + it + " is longer than 32,766 bytes (NUL bytes count too)" + mend;
        case error::kOutOfStringSpace:
            return text + "no memory was left for a line of " + it;
        case error::kInputPastEnd:
            return text + it + " holds no line (it is empty, or its first byte is 0x1A)" + mend;
        case error::kDiskFull:
            return text + "the disk that holds " + it + " is full; make room on it";
        case error::kDeviceIoError:
            return text + "the device " + it + " took no more bytes; check it";
        // Numbers without a sentence of their own get the general run-time message, still after
        // the file's name.
        default:
            return text + std::string(ErrorMessage(number));
    }
}

std::string FileNamed(const FileConcerned& file) { return Named(file); }

// Only words the note: the caller has already found the host entry and worked out the shortened
// name. The folder flag chooses the noun, which is used twice so that both mentions agree.
std::string LongNameNote(std::string_view typed, std::string_view looked_up, std::string_view host_path, bool folder) {
    const std::string what = folder ? "folder" : "file";
    return "DOS names hold eight characters before the dot, so " + ShownName(typed) + " is looked up as " +
           ShownName(looked_up) + ", while the host holds the " + what + " " + ShownPath(host_path) +
           " as typed: rename the " + what + " or give it a short name";
}

std::string HostPathAdvice(const ProgramTexts& program, const HostPlace& place, std::string_view suggestion_canonical,
                           const ProgramTexts* setup) {
    // The name is the answer to setup, or (setup given) the one it stored.
    std::string text = "it looks like a host path, but ";
    if (setup != nullptr && !setup->configuration.empty())
        text += "the name in " + std::string(setup->configuration) + " is a DOS name";
    else
        text += "the answer is a DOS name";
    if (!place.dos_name.empty()) {
        const std::string drive = place.dos_name.substr(0, 2);
        if (suggestion_canonical.empty())
            return text + ": drive " + drive + " holds " + ShownPath(place.host_path) + " as " +
                   ShownName(place.dos_name) +
                   ", which is no DOS name (eight characters before a dot, at most one dot, none of \"+,:;<=>[]|,"
                   " 129 characters in all); rename what does not fit, or map a drive closer to it";
        return text + ": " + TypeName(setup, suggestion_canonical) + " for " + ShownPath(place.host_path);
    }
    const std::size_t slash = place.host_path.find_last_of('/');
    const std::string folder = FolderOfPath(place.host_path);
    // Where the host has no such folder either, the name may be a DOS name
    // with slashes after all: no drive to map.
    if (!place.folder_exists)
        return text + ", and no mapped drive holds " + ShownPath(place.host_path) + " (nor does the host hold " +
               "the folder " + ShownPath(folder) + ")";
    if (place.free_drive == 0 || slash == std::string::npos)
        return text + ", and no mapped drive holds " + ShownPath(place.host_path) +
               ": map a drive to a folder that holds it";
    return text + ", and no mapped drive holds " + ShownPath(place.host_path) + ": set " +
           DriveVariable(program, place.free_drive) + " to a folder that holds it (" +
           DriveVariable(program, place.free_drive) + "=" +
           ShownPath(folder) + ") and " +
           TypeName(setup, std::string(1, place.free_drive) + ":\\" + Capitals(place.host_path.substr(slash + 1))) +
           " instead";
}

std::string PathFact(const HostError& error) {
    const std::string it = error.path.empty() ? std::string("a folder of the path") : ShownPath(error.path);
    if (error.failure == HostFailure::NotAFolder) return it + " is no folder";
    if (error.operation == HostOperation::OpenInput) return "there is no file " + it;
    return (error.path.empty() ? it : "the folder " + it) + " does not exist";
}

std::string UnsetDriveC(const ProgramTexts& program, const HostError& error) {
    if (program.drive_variable.empty()) return "drive C: is /, and " + PathFact(error) + " there";
    const std::string variable = DriveVariable(program, 'C');
    return "drive C: is / because " + variable + " is unset, and " + PathFact(error) + " there; set " + variable +
           " to the folder that is drive C:'s root (export " + variable + "=/srv/bbs/c, say)";
}

std::string FolderNotFile(std::string_view host_path, std::string_view example) {
    const std::string folder = host_path.empty() ? std::string("a folder") : "the folder " + ShownPath(host_path);
    return "the answer names " + folder + ", not a file; name a file in it (" + ShownName(example) + ", say)";
}

}  // namespace quorvex
