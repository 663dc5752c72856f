#include "console/files.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "console/file_diagnosis.h"
#include "console/host_failure_numbers.h"
#include "dos/capitals.h"
#include "platform/files/host_devices.h"

namespace quorvex {
namespace {

constexpr char kCr = 0x0D;
constexpr char kLf = 0x0A;
constexpr char kNul = 0x00;
constexpr char kEndOfData = 0x1A;

}  // namespace

FileConcerned Files::OpenFileState::Concerned() const {
    return {names.dos_name, names.name, names.host_path, configuration};
}

void Files::FileNames::Keep(std::string_view given, std::string_view canonical) {
    used_ = 0;
    more_.clear();
    dos_name = Store(given);
    name = Store(canonical);
    host_path = {};
}

void Files::FileNames::KeepHostPath(std::string_view path) { host_path = Store(path); }

std::string_view Files::FileNames::Store(std::string_view text) {
    if (text.size() > kRoom - used_) return more_.emplace_front(text);
    char* kept = room_ + used_;
    std::copy(text.begin(), text.end(), kept);
    used_ += text.size();
    return {kept, text.size()};
}

CanonicalName CanonicalNameOnHost(std::string_view name, HostFiles& host, HostError* directory_error) {
    return MakeCanonicalName(name, host.CurrentDrive(), [&](char drive) -> std::optional<std::string> {
        HostDirectory current = host.CurrentDirectory(drive);
        if (!current.error) return std::move(current.directory);
        if (directory_error != nullptr) *directory_error = std::move(current.error);
        return std::nullopt;
    });
}

Files::Files(HostFiles& host, ErrorSink& errors, ConsoleDevice* console, const ProgramTexts& program)
    : host_(host), errors_(errors), console_(console), program_(program) {
    for (std::size_t number = 0; number < open_.size(); ++number) {
        open_[number].names.SetRoom(space_[number].names);
        open_[number].buffer = space_[number].buffer.data();
    }
}

// Whatever is still open when the services go away is given up, so no
// uncommitted output is ever put in place by accident.
Files::~Files() { AbandonAllFiles(); }

Files::OpenFileState& Files::State(int number, FileMode mode) {
    if (!IsOpen(number) || open_[static_cast<std::size_t>(number)].mode != mode)
        errors_.RaiseError(error::kIllegalFunctionCall);
    return open_[static_cast<std::size_t>(number)];
}

CanonicalName Files::Canonical(std::string_view name, std::string& diagnosis) {
    HostError no_directory;
    CanonicalName canonical = CanonicalNameOnHost(name, host_, &no_directory);
    if (canonical.rule == NameRule::NoCurrentDirectory)
        diagnosis = HostDiagnosis(program_, {name, {}, {}}, no_directory);
    else if (canonical.error != 0)
        diagnosis = NameDiagnosis(program_, name, canonical);
    return canonical;
}

std::string Files::WhyNowhere(std::string_view name) {
    std::string refusal;
    CanonicalName canonical = Canonical(name, refusal);
    if (canonical.error != 0) return refusal;
    HostError missing = host_.FindFolder(canonical.name);
    if (missing)
        return Advised(HostDiagnosis(program_, {name, canonical.name, {}}, missing), name, canonical, missing, false,
                       false);
    // The folder is there; the name may still be a folder's, or its file's
    // own name not the one the host holds.
    if (std::string folder = FolderNamed(name, canonical); !folder.empty()) return folder;
    const std::string note = LongNameNoteFor(name, canonical, true);
    return note.empty() ? std::string() : FileNamed({name, canonical.name, {}}) + note;
}

namespace {

// What a host path looks like to someone who types one where a DOS name is
// wanted: an absolute path, or one from a home folder.
bool LooksLikeHostPath(std::string_view name) { return !name.empty() && (name.front() == '/' || name.front() == '~'); }

bool EndsInSeparator(std::string_view name) { return !name.empty() && (name.back() == '\\' || name.back() == '/'); }

// The component of a name, as typed, that the name rules made into this one.
std::string TypedComponent(std::string_view name, std::string_view canonical_component) {
    while (!name.empty()) {
        const std::size_t end = name.find_first_of("\\/");
        const std::string_view component = name.substr(0, end);
        if (Capitals(component) == canonical_component) return std::string(component);
        name.remove_prefix(end == std::string_view::npos ? name.size() : end + 1);
    }
    return std::string(canonical_component);
}

std::string_view LastComponent(std::string_view name) {
    std::size_t start = name.size();
    while (start > 0 && name[start - 1] != '\\' && name[start - 1] != '/') --start;
    return name.substr(start);
}

}  // namespace

std::string Files::LongNameNoteFor(std::string_view name, const CanonicalName& canonical, bool only_last) {
    for (std::size_t k = 0; k < canonical.dots_put_in.size(); ++k) {
        const std::size_t dot = canonical.dots_put_in[k];
        const std::size_t end = canonical.name.View().find_first_of("\\/", dot);
        if (only_last && end != std::string::npos) continue;
        const std::string spelling = SpellingBeforeDot(canonical, k);
        const std::optional<HostFound> found = host_.FindEntry(spelling);
        if (!found) continue;
        const std::size_t start = canonical.name.View().find_last_of("\\/", dot) + 1;
        const std::string_view dotted = std::string_view(canonical.name).substr(start, end - start);
        return LongNameNote(TypedComponent(name, LastComponent(spelling)), dotted, found->path, found->folder);
    }
    return {};
}

std::string Files::FolderNamed(std::string_view name, const CanonicalName& canonical) {
    std::string_view folder = canonical.name;
    const bool ends_in_separator = EndsInSeparator(folder);
    while (EndsInSeparator(folder)) folder.remove_suffix(1);
    // A drive's root ("C:\\") is looked up as no entry.
    std::optional<HostFound> found;
    if (folder.size() > 2) found = host_.FindEntry(folder);
    if (found && !found->folder) found.reset();
    if (!ends_in_separator && !found) return {};
    // The file named for an example is put in the folder's full DOS name,
    // as setup asks for the full path.
    const std::string example = Backslashed(folder) + "\\STATUS";
    std::string text = FileNamed({name, canonical.name, {}}) +
                       FolderNotFile(found ? std::string_view(found->path) : std::string_view(), example);
    // A folder named with a separator may not be there either.
    if (!found && folder.size() > 2)
        if (const HostError missing = host_.FindFolder(example)) text += "; " + PathFact(missing);
    return text;
}

std::string Files::Advised(std::string diagnosis, std::string_view name, const CanonicalName& canonical,
                           const HostError& failure, bool stored, bool configuration) {
    if (failure.failure != HostFailure::Missing && failure.failure != HostFailure::NotAFolder) return diagnosis;
    if (!failure.missing_root.empty()) return diagnosis;
    // The advice that mends it comes first, what the walk met after it.
    std::string advice = LongNameNoteFor(name, canonical, false);
    if (LooksLikeHostPath(name)) {
        const HostPlace place = host_.PlaceOfHostPath(name);
        std::string suggestion;
        bool same = false;
        if (!place.dos_name.empty()) {
            const CanonicalName suggested = CanonicalNameOnHost(place.dos_name, host_);
            // The host path is what the name already stands for: nothing to add.
            same = suggested.error == 0 && Backslashed(suggested.name) == Backslashed(canonical.name);
            if (suggested.error == 0 && suggested.dots_put_in.empty()) suggestion = suggested.name.View();
        }
        if (!same) {
            if (!advice.empty()) advice += "; ";
            advice += HostPathAdvice(program_, place, suggestion, stored ? &program_ : nullptr);
        }
    }
    const FileConcerned file{name, canonical.name, {}};
    // Drive C: is the host's root only because its variable is unset: that
    // is what to mend, not a folder to make at the root.
    if (failure.failure == HostFailure::Missing && canonical.name.View().starts_with("C:") &&
        host_.RootByDefault('C') && !configuration)
        return FileNamed(file) + (advice.empty() ? std::string() : advice + "; ") + UnsetDriveC(program_, failure);
    if (advice.empty()) return diagnosis;
    return FileNamed(file) + advice + (advice.ends_with(')') ? "; " : " (") + PathFact(failure) +
           (advice.ends_with(')') ? "" : ")");
}

void Files::OpenFile(std::string_view name, int number, FileMode mode) { Open(name, number, mode, false); }

void Files::OpenConfiguration(std::string_view name, int number, FileMode mode) { Open(name, number, mode, true); }

void Files::Open(std::string_view name, int number, FileMode mode, bool settings) {
    if (number < 1 || number > kMaxFileNumber || IsOpen(number)) errors_.RaiseError(error::kIllegalFunctionCall);

    std::string refusal;
    CanonicalName canonical = Canonical(name, refusal);
    if (canonical.error != 0) errors_.RaiseError(canonical.error, std::move(refusal));

    // The names are kept before the host opens anything, so that no handle
    // is left behind where that runs out of memory.
    OpenFileState& state = open_[static_cast<std::size_t>(number)];
    if (number == last_written_) last_written_ = 0;
    state.names.Keep(name, canonical.name);

    HostOpen opened = mode == FileMode::ForOutput
                          ? (settings ? host_.OpenSettingsOutput(canonical.name) : host_.OpenOutput(canonical.name))
                          : (settings ? host_.OpenSettings(canonical.name) : host_.OpenInput(canonical.name));
    if (opened.error)
        errors_.RaiseError(RunTimeErrorOf(opened.error),
                           Advised(HostDiagnosis(program_, {name, canonical.name, {}, settings}, opened.error), name, canonical,
                                   opened.error, true, settings));

    state.mode = mode;
    state.configuration = settings;
    state.handle = opened.handle;
    state.char_device = opened.char_device;
    // The host's terminal device stays open, so that CON is had only where
    // there is a terminal, but the bytes go through the screen: written to
    // the terminal behind the screen's back, they would land at the
    // terminal's cursor, not at the print position, and leave the screen
    // model wrong for what follows.
    state.console = console_ != nullptr && mode == FileMode::ForOutput && opened.char_device &&
                     opened.path == kConsoleDevicePath;
    try {
        state.names.KeepHostPath(opened.path);
    } catch (const std::bad_alloc&) {
        host_.Abandon(opened.handle);
        throw;
    }
    state.length = 0;
    state.position = 0;
    state.at_end = false;
    state.open = true;
}

// The next byte of the file, or -1 at the end of data. With peek the byte
// stays where it is and is the first one taken next time.
int Files::TakeByte(OpenFileState& file, bool peek) {
    if (file.at_end) return -1;
    if (file.position == file.length) {
        HostTransfer read = host_.Read(file.handle, file.buffer, kBufferSize);
        if (read.error)
            errors_.RaiseError(RunTimeErrorOf(read.error),
                               HostDiagnosis(program_, file.Concerned(), read.error));
        file.position = 0;
        file.length = read.count;
        if (read.count == 0) {
            file.at_end = true;
            return -1;
        }
    }
    char c = file.buffer[file.position];
    // On a disk file 0x1A ends the data and is never taken, so every later
    // read meets the end again; from a device it is an ordinary byte.
    if (c == kEndOfData && !file.char_device) {
        file.at_end = true;
        return -1;
    }
    if (!peek) ++file.position;
    return static_cast<unsigned char>(c);
}

void Files::ReadLine(int number, std::string& variable) {
    OpenFileState& file = State(number, FileMode::ForInput);
    const FileConcerned concerned = file.Concerned();
    int c = TakeByte(file, false);
    if (c < 0) errors_.RaiseError(error::kInputPastEnd, FileDiagnosis(program_, concerned, error::kInputPastEnd));

    std::string text;
    // Every byte taken for the line counts toward its limit, the NULs that
    // are dropped too, so that no run of them goes on without end.
    std::size_t taken = 0;
    bool after_lf = false;  // the byte before was an LF of this line
    bool out_of_space = false;
    bool too_long = false;
    try {
        for (; c >= 0; c = TakeByte(file, false)) {
            char byte = static_cast<char>(c);
            if (byte == kCr && !after_lf) {
                // The line ends here; an LF right after belongs to this end.
                if (TakeByte(file, true) == kLf) TakeByte(file, false);
                break;
            }
            after_lf = byte == kLf;
            if (taken++ == kMaxLineLength) {
                too_long = true;
                break;
            }
            if (byte != kNul) text.push_back(byte);
        }
    } catch (const std::bad_alloc&) {
        out_of_space = true;
    }
    if (out_of_space) errors_.RaiseError(error::kOutOfStringSpace, FileDiagnosis(program_, concerned, error::kOutOfStringSpace));
    if (too_long) errors_.RaiseError(error::kIllegalFunctionCall, FileDiagnosis(program_, concerned, error::kIllegalFunctionCall));
    variable = std::move(text);
}

void Files::WriteLine(int number, std::string_view text) {
    OpenFileState& file = State(number, FileMode::ForOutput);
    if (!file.char_device) {
        // A disk file takes the text into its buffer in runs, each written
        // out only when the buffer is full and more bytes come, exactly as
        // byte by byte.
        while (!text.empty()) {
            if (file.length == kBufferSize) WriteOut(number, file);
            const std::size_t room = std::min(kBufferSize - file.length, text.size());
            std::memcpy(file.buffer + file.length, text.data(), room);
            file.length += room;
            text.remove_prefix(room);
        }
    }
    for (char c : text) PutByte(number, file, c);
    PutByte(number, file, kCr);
    PutByte(number, file, kLf);
}

// A device gets every byte at once (never 0x1A); a disk file's buffer goes
// out when it is full and one more byte comes.
void Files::PutByte(int number, OpenFileState& file, char c) {
    if (file.char_device) {
        if (c == kEndOfData) return;
        if (file.console) return console_->Write(c);
        HostTransfer written = host_.Write(file.handle, &c, 1);
        if (written.error) return Fail(number, written.error);
        if (written.count != 1) return Fail(number, error::kDeviceIoError);
        return;
    }
    if (file.length == kBufferSize) WriteOut(number, file);
    file.buffer[file.length++] = c;
}

// A write-out that fails gives the file up (its old content stays) and frees
// the number before the error is raised.
void Files::WriteOut(int number, OpenFileState& file) {
    if (file.length == 0) return;
    HostTransfer written = host_.Write(file.handle, file.buffer, file.length);
    if (written.error) return Fail(number, written.error);
    if (written.count < file.length) return Fail(number, error::kDiskFull);
    file.length = 0;
}

void Files::CloseFile(int number) {
    if (!IsOpen(number)) return;
    OpenFileState& file = open_[static_cast<std::size_t>(number)];
    if (file.mode == FileMode::ForOutput) WriteOut(number, file);
    HostError failure = host_.Close(file.handle);
    file.open = false;
    if (failure)
        errors_.RaiseError(RunTimeErrorOf(failure),
                           HostDiagnosis(program_, file.Concerned(), failure));
    if (file.mode == FileMode::ForOutput) last_written_ = number;
    if (failure.notice != HostNotice::None) notices_.push_back(HostNoticeText(file.Concerned(), failure));
}

void Files::CloseAllFiles() {
    for (int number = 1; number <= kMaxFileNumber; ++number) CloseFile(number);
}

void Files::AbandonAllFiles() {
    for (int number = 1; number <= kMaxFileNumber; ++number)
        if (IsOpen(number)) GiveUp(number);
}

void Files::GiveUp(int number) {
    OpenFileState& slot = open_[static_cast<std::size_t>(number)];
    host_.Abandon(slot.handle);
    slot.open = false;
}

void Files::Fail(int number, const HostError& error) {
    const OpenFileState& file = open_[static_cast<std::size_t>(number)];
    std::string diagnosis = HostDiagnosis(program_, file.Concerned(), error);
    GiveUp(number);
    errors_.RaiseError(RunTimeErrorOf(error), std::move(diagnosis));
}

void Files::Fail(int number, int error_number) {
    const OpenFileState& file = open_[static_cast<std::size_t>(number)];
    std::string diagnosis = FileDiagnosis(program_, file.Concerned(), error_number);
    GiveUp(number);
    errors_.RaiseError(error_number, std::move(diagnosis));
}

std::string_view Files::LastWritten() const {
    return last_written_ == 0 ? std::string_view() : open_[static_cast<std::size_t>(last_written_)].names.dos_name;
}

bool Files::IsOpen(int number) const {
    return number >= 1 && number <= kMaxFileNumber && open_[static_cast<std::size_t>(number)].open;
}

}  // namespace quorvex
