#include "platform/files/posix_host_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <array>
#include <cstddef>
#include <optional>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "platform/files/file_locks.h"
#include "platform/files/host_paths.h"
#include "platform/files/in_place_writer.h"
#include "platform/files/path_text.h"
#include "platform/files/replacing_writer.h"
#include "platform/files/settings_rule.h"
#include "platform/files/user_names.h"

namespace quorvex {
namespace {

// A refusal as the interface reports it.
HostError Failed(HostOperation operation, int errno_value, std::string_view path = {}) {
    return {HostFailureOf(errno_value), operation, std::string(path), {}, {}};
}

// The home folder "~" (the running user's: $HOME) or "~name" stands for;
// a named user's from the local user list, as user_names.h reads it.
std::optional<std::string> HomeFolder(const std::string& user) {
    if (user.empty()) {
        const char* home = std::getenv("HOME");
        if (home != nullptr && home[0] != '\0') return std::string(home);
        return std::nullopt;
    }
    return HomeFolderOf(user);
}

// The open files by handle: what each is, and how it is finished. Names are
// found by HostPaths; a file replaced whole is written by the replacing
// writer, one written in place by the in-place writer; a device is written
// straight.
class PosixHostFiles final : public HostFiles {
public:
    // working_folder: the working directory itself, held in kept, -1 where
    // it could not be opened (working_folder_error says why). c_by_default:
    // C: is the host's root because its variable is unset.
    PosixHostFiles(const DriveRootViews& roots, std::string_view working_directory, int working_folder,
                   int working_folder_error, OwnedFd kept, HostCalls& calls, bool c_by_default = false)
        : calls_(calls),
          c_by_default_(c_by_default),
          working_folder_(std::move(kept)),
          paths_(roots, working_directory, working_folder, working_folder_error, calls) {
        handles_.fill(-1);
    }
    PosixHostFiles(const PosixHostFiles&) = delete;
    PosixHostFiles& operator=(const PosixHostFiles&) = delete;

    // The files still open are given up in the order of their handles.
    ~PosixHostFiles() override {
        for (;;) {
            int lowest = -1;
            for (int handle : handles_)
                if (handle >= 0 && (lowest < 0 || handle < lowest)) lowest = handle;
            if (lowest < 0) break;
            Abandon(lowest);
        }
    }

    char CurrentDrive() override { return paths_.CurrentDrive(); }

    HostDirectory CurrentDirectory(char drive) override { return paths_.CurrentDirectory(drive); }

    HostOpen OpenInput(std::string_view canonical_name) override { return OpenForReading(canonical_name, false); }

    // Judged as settings_rule.h says, on the descriptor opened.
    HostOpen OpenSettings(std::string_view canonical_name) override { return OpenForReading(canonical_name, true); }

    HostOpen OpenHostPathInput(std::string_view host_path) override {
        if (Full()) return {TableFull(HostOperation::OpenInput)};
        HostEntry found = paths_.ForReadingHostPath(host_path);
        if (found.error) return {found.error};
        return Opened(found, false);
    }

    // A regular file, read under a shared lock, so that a run writing it in
    // place never shows it half written. Settings are refused, before any
    // lock, where another user could have chosen what they say.
    HostOpen OpenForReading(std::string_view canonical_name, bool settings) {
        if (Full()) return {TableFull(HostOperation::OpenInput)};
        HostEntry found = paths_.ForReading(canonical_name);
        if (found.error) return {found.error};
        if (found.device) return OpenFoundDevice(canonical_name, *found.device, O_RDONLY, HostOperation::OpenInput);
        return Opened(found, settings);
    }

    // The file the walk found for reading, judged on what its descriptor
    // gave, and kept open.
    HostOpen Opened(HostEntry& found, bool settings) {
        const std::string_view path = found.path.Whole();
        const struct stat& st = found.st;
        if (HostError refused = NotADiskFile(st, HostOperation::OpenInput, path)) return {refused};
        if (settings) {
            // A file of root's is judged without asking who runs the program.
            const uid_t user = st.st_uid == 0 ? 0 : paths_.User();
            if (SettingsRefusal why = JudgeSettingsFile(st, user); why != SettingsRefusal::None) {
                HostError refused = Failed(HostOperation::OpenInput, 0, path);
                refused.failure = HostFailure::UntrustedSettings;
                refused.refused.owner = UserName(st.st_uid);
                refused.refused.owner_id = st.st_uid;
                refused.refused.settings = why;
                return {refused};
            }
        }
        // A lock kept elsewhere for longer than any run of this program
        // keeps one is no write of ours: the file is read all the same, so
        // that no other user can keep it from being read.
        if (LockWithin(calls_, found.file.Get(), LOCK_SH) != 0 && errno != EWOULDBLOCK)
            return {Failed(HostOperation::OpenInput, errno, path)};
        int fd = found.file.Release();
        Entry& kept = Keep(fd, Kind::Input);
        // An input has no replacement: the room of its path keeps the
        // input's own, for the caller to take.
        (void)kept.replacement.path.text.Assign(path);
        return {{}, fd, false, kept.replacement.path.Whole()};
    }

    HostOpen OpenOutput(std::string_view canonical_name) override { return OpenForWriting(canonical_name, 0); }

    // A new configuration without the group and other write bits the umask
    // may leave: with them it would be refused as one others could choose.
    HostOpen OpenSettingsOutput(std::string_view canonical_name) override {
        return OpenForWriting(canonical_name, 022);
    }

    // A file that does not exist yet gets the bits the umask leaves of 0666,
    // less those of also_masked.
    HostOpen OpenForWriting(std::string_view canonical_name, mode_t also_masked) {
        if (Full()) return {TableFull(HostOperation::OpenOutput)};
        HostEntry target = paths_.ForWriting(canonical_name);
        if (target.error) return {target.error};
        if (target.device) return OpenFoundDevice(canonical_name, *target.device, O_WRONLY, HostOperation::OpenOutput);

        const std::string_view path = target.path.Whole();
        if (target.exists) {
            const struct stat& st = target.st;
            if (HostError refused = NotADiskFile(st, HostOperation::OpenOutput, path)) return {refused};
            // A file without any write permission is read-only, whoever runs
            // the program (the superuser could write it otherwise).
            if ((st.st_mode & 0222) == 0) return {Failed(HostOperation::OpenOutput, EACCES, path)};
            // Whether the file could be opened for writing, asked of the
            // descriptor it was judged on without opening it, so that a
            // refusal shows now and not at the close.
            if (calls_.AccessAt(target.file.Get(), "", W_OK, AT_EACCESS | AT_EMPTY_PATH) != 0)
                return {Failed(HostOperation::OpenOutput, errno, path)};
        }

        // The new file's entry is made in its place at once, so that what it
        // holds (its path among it) is not copied on the way there.
        const mode_t new_file_mode = target.exists ? 0 : NewFileMode() & ~also_masked;
        const std::size_t place = FreePlace();
        Entry& made = Make(place, Kind::Output);
        const ReplacementStart start = StartReplacement(calls_, target, new_file_mode, made.replacement);
        if (!start.in_place && !start.error) {
            handles_[place] = made.replacement.fd;
            return {{}, made.replacement.fd, false, made.replacement.path.Whole()};
        }
        Unmake(place);
        if (start.in_place) {
            // Writing the file in place loses the protection of the
            // replacement; it is what remains where no new file can take
            // the old one's place.
            InPlaceFile in_place;
            if (HostError error = OpenInPlace(calls_, target, in_place)) return {error};
            int fd = in_place.fd;
            Entry& kept = Keep(fd, Kind::InPlace);
            kept.in_place = std::move(in_place);
            return {{}, fd, false, kept.in_place.path};
        }
        return {start.error};
    }

    HostError FindFolder(std::string_view canonical_name) override { return paths_.FindFolder(canonical_name); }

    // A leading "~" or "~user" stands for a home folder, as in the shell; a
    // path is compared as written, then (where it exists, or its folder
    // does) as the real path, since the roots are real paths.
    HostPlace PlaceOfHostPath(std::string_view path) override {
        HostPlace place{std::string(path), {}, 0, false};
        if (path.starts_with('~')) {
            const std::size_t slash = path.find('/');
            const std::string user(path.substr(1, slash == std::string_view::npos ? path.size() - 1 : slash - 1));
            std::optional<std::string> home = HomeFolder(user);
            if (!home) return place;
            place.host_path = *home + std::string(path.substr(std::min(slash, path.size())));
        }
        std::string tidy = place.host_path;
        while (tidy.size() > 1 && tidy.back() == '/') tidy.pop_back();
        place.dos_name = paths_.DosNameOf(tidy);
        if (place.dos_name.empty()) {
            const std::size_t slash = tidy.find_last_of('/');
            const std::string folder = FolderOfPath(tidy);
            if (char* real = ::realpath(folder.c_str(), nullptr)) {
                std::string real_path = real;
                std::free(real);
                place.dos_name = paths_.DosNameOf(JoinPath(real_path, tidy.substr(slash + 1)));
                struct stat st {};
                place.folder_exists = ::stat(real_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            }
        }
        if (place.dos_name.empty()) place.free_drive = paths_.FreeDrive();
        return place;
    }

    bool RootByDefault(char drive) override { return drive == 'C' && c_by_default_; }

    std::optional<HostFound> FindEntry(std::string_view name) override {
        HostEntry found = paths_.ForWriting(name);
        if (found.error || found.device || !found.exists) return std::nullopt;
        return HostFound{std::string(found.path.Whole()), S_ISDIR(found.st.st_mode)};
    }

    HostTransfer Read(int handle, char* buffer, std::size_t size) override {
        ssize_t n = calls_.Read(handle, buffer, size);
        if (n < 0) return {Failed(HostOperation::Read, errno), 0};
        return {{}, static_cast<std::size_t>(n)};
    }

    HostTransfer Write(int handle, const char* data, std::size_t size) override {
        Entry* found = Find(handle);
        if (found != nullptr && found->kind == Kind::InPlace) {
            // Gathered, to be written whole at the close.
            try {
                found->in_place.gathered.append(data, size);
            } catch (const std::bad_alloc&) {
                return {Failed(HostOperation::Write, ENOMEM), 0};
            }
            return {{}, size};
        }
        HostOperation operation =
            found != nullptr && found->kind == Kind::Device ? HostOperation::DeviceWrite : HostOperation::Write;
        std::size_t done = 0;
        while (done < size) {
            ssize_t n = calls_.Write(handle, data + done, size - done);
            if (n == 0) errno = ENOSPC;  // a write that takes nothing: no room
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        if (done < size) return {Failed(operation, errno), done};
        return {{}, done};
    }

    HostError Close(int handle) override {
        const std::size_t place = PlaceOf(handle);
        if (place == kMaxOpen) return Failed(HostOperation::Commit, EBADF);
        const Released entry(*this, place);
        switch (entry->kind) {
            case Kind::InPlace:
                return CommitInPlace(calls_, entry->in_place);
            case Kind::Output:
                return CommitReplacement(calls_, entry->replacement);
            case Kind::Input:
            case Kind::Device:
                break;
        }
        RestoreModes(handle, *entry);
        if (calls_.Close(handle) != 0 && errno != EINTR)
            return Failed(entry->kind == Kind::Device ? HostOperation::DeviceWrite : HostOperation::Commit, errno);
        return {};
    }

    void Abandon(int handle) override {
        const std::size_t place = PlaceOf(handle);
        if (place == kMaxOpen) return;
        const Released entry(*this, place);
        switch (entry->kind) {
            case Kind::InPlace:
                return AbandonInPlace(calls_, entry->in_place);
            case Kind::Output:
                return AbandonReplacement(calls_, entry->replacement);
            case Kind::Input:
            case Kind::Device:
                break;
        }
        RestoreModes(handle, *entry);
        calls_.Close(handle);
    }

private:
    // Output is a new file that replaces the target at the close; InPlace is
    // the target itself, written where no new file could be made beside it.
    enum class Kind { Input, Device, Output, InPlace };

    struct Entry {
        explicit Entry(Kind k) : kind(k) {}
        Kind kind;
        InPlaceFile in_place;  // InPlace
        bool restore_modes = false;
        struct termios modes {};
        // Output; last, with its path at its end. An input, which has no
        // replacement, keeps its path (the one its open returned) there.
        Replacement replacement;
    };

    // As many files as the console's numbered files, with one to spare.
    static constexpr std::size_t kMaxOpen = 16;

    Entry& At(std::size_t place) { return *entries_[place]; }
    // The place of an open handle, kMaxOpen where none is.
    std::size_t PlaceOf(int handle) const {
        std::size_t place = 0;
        while (place < kMaxOpen && (handle < 0 || handles_[place] != handle)) ++place;
        return place;
    }
    Entry* Find(int handle) {
        const std::size_t place = PlaceOf(handle);
        return place < kMaxOpen ? &At(place) : nullptr;
    }
    bool Full() const {
        for (int handle : handles_)
            if (handle < 0) return false;
        return true;
    }
    // A free place (there is one: Full() was checked before anything was
    // opened or made), and an entry made or unmade there.
    std::size_t FreePlace() const {
        std::size_t place = 0;
        while (handles_[place] >= 0) ++place;
        return place;
    }
    Entry& Make(std::size_t place, Kind kind) { return *(entries_[place] = std::make_unique<Entry>(kind)); }
    void Unmake(std::size_t place) { entries_[place].reset(); }
    // The entry of a file just opened, made in a free place.
    Entry& Keep(int handle, Kind kind) {
        const std::size_t place = FreePlace();
        handles_[place] = handle;
        return Make(place, kind);
    }
    // An entry taken out of the table: its place is free again once the
    // file is finished with, whatever the result.
    class Released {
    public:
        Released(PosixHostFiles& files, std::size_t place) : files_(files), place_(place) {}
        Released(const Released&) = delete;
        Released& operator=(const Released&) = delete;
        ~Released() {
            files_.Unmake(place_);
            files_.handles_[place_] = -1;
        }
        Entry* operator->() const { return &files_.At(place_); }
        Entry& operator*() const { return files_.At(place_); }

    private:
        PosixHostFiles& files_;
        std::size_t place_;
    };
    // No place left for another open file: refused as the host refuses a
    // descriptor beyond its limit, before anything is opened.
    static HostError TableFull(HostOperation operation) { return Failed(operation, EMFILE); }

    // The bits of a new file: what the umask leaves of 0666, asked of the
    // host only when a file is first created (the umask does not change in a
    // run).
    mode_t NewFileMode() {
        if (!new_file_mode_) {
            mode_t mask = ::umask(0);
            ::umask(mask);
            new_file_mode_ = 0666 & ~mask;
        }
        return *new_file_mode_;
    }

    // A device name stands for its device in every folder that exists, and
    // in a missing folder is a missing path like any other name.
    // The device's path is one of host_devices.h's texts, which end in a NUL.
    HostOpen OpenFoundDevice(std::string_view canonical_name, std::string_view device, int access,
                             HostOperation operation) {
        if (HostError error = paths_.FindFolder(canonical_name)) return {error};
        if (device.empty()) {
            HostError none = Failed(HostOperation::Lookup, 0);
            none.failure = HostFailure::NoSuchDevice;
            return {none};
        }
        int fd = calls_.OpenAt(AT_FDCWD, device.data(), access | O_CLOEXEC | O_NOCTTY, 0);
        if (fd < 0) return {Failed(operation, errno, device)};
        // Unbuffered on our side; a terminal written to gets its bytes
        // untranslated (no output processing) until it is closed.
        struct termios modes {};
        const bool restore_modes = access == O_WRONLY && ::isatty(fd) == 1 && ::tcgetattr(fd, &modes) == 0;
        if (restore_modes) {
            struct termios raw = modes;
            raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
            if (::tcsetattr(fd, TCSADRAIN, &raw) != 0) {
                calls_.Close(fd);
                return {Failed(HostOperation::DeviceWrite, EIO, device)};
            }
        }
        Entry& entry = Keep(fd, Kind::Device);
        entry.restore_modes = restore_modes;
        entry.modes = modes;
        return {{}, fd, true, device};
    }

    static void RestoreModes(int fd, const Entry& entry) {
        if (entry.restore_modes) ::tcsetattr(fd, TCSADRAIN, &entry.modes);
    }

    HostCalls& calls_;
    std::optional<mode_t> new_file_mode_;
    bool c_by_default_;
    // The open files' handles by place (-1 where the place is free), and
    // their entries, each made only while a file is open there: an entry
    // holds a host path of PATH_MAX bytes, which a run needs for one or two
    // files at a time.
    std::array<int, kMaxOpen> handles_;
    std::array<std::unique_ptr<Entry>, kMaxOpen> entries_;
    OwnedFd working_folder_;
    HostPaths paths_;
};

}  // namespace

std::unique_ptr<HostFiles> MakePosixHostFiles(const DriveRoots& roots, const std::string& working_directory,
                                              HostCalls& calls) {
    DriveRootViews views;
    for (std::size_t i = 0; i < roots.size(); ++i)
        if (roots[i]) views[i] = *roots[i];
    // A working directory given as a path (not the process's): its folder
    // opened once, here, by the host itself, as the process's own is opened
    // at start (so that the calls given see only the walks).
    HostCalls& host = SystemCalls();
    OwnedFd folder(host, working_directory.empty()
                             ? -1
                             : host.OpenAt(AT_FDCWD, working_directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
    const int fd = folder.Get();
    const int error = fd != -1 ? 0 : working_directory.empty() ? ENOENT : errno;
    return std::make_unique<PosixHostFiles>(views, working_directory, fd, error, std::move(folder), calls);
}

std::unique_ptr<HostFiles> OpenPosixHostFiles(std::string_view drive_variable_prefix) {
    // The working directory itself, opened once at start and held: every
    // walk below it starts from this folder, never from its path.
    HostCalls& calls = SystemCalls();
    OwnedFd here(calls, calls.OpenAt(AT_FDCWD, ".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
    const int folder = here.Get();
    // Why it could not be opened, if it could not: it is gone, or no
    // descriptor was left for it.
    const int folder_error = folder == -1 ? errno : 0;
    // Its path, for the messages and to find the current drive: "" where
    // the working directory has been removed (or is out of reach). Asked
    // first into a buffer of the longest path the host's call gives; only a
    // longer one, which the C library finds another way, is asked for on the
    // heap. The drive roots are the environment's own texts; the host files
    // keep copies of both.
    const DriveRootViews roots = DriveRootViewsFromEnvironment(drive_variable_prefix);
    // C: is the host's root by default where its variable is unset or empty.
    const char* drive_c = std::getenv((std::string(drive_variable_prefix) + 'C').c_str());
    const bool c_by_default = drive_c == nullptr || drive_c[0] == '\0';
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) != nullptr)
        return std::make_unique<PosixHostFiles>(roots, buffer, folder, folder_error, std::move(here), calls,
                                                c_by_default);
    std::string cwd;
    if (char* found = errno == ERANGE || errno == ENAMETOOLONG ? ::getcwd(nullptr, 0) : nullptr) {
        cwd = found;
        std::free(found);
    }
    return std::make_unique<PosixHostFiles>(roots, cwd, folder, folder_error, std::move(here), calls, c_by_default);
}

}  // namespace quorvex
