#include "platform/posix_host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <string_view>
#include <vector>

#include "platform/capitals.h"
#include "platform/dos_devices.h"
#include "platform/eintr.h"
#include "platform/host_console.h"
#include "platform/host_errors.h"
#include "platform/signal_cleanup.h"
#include "platform/write_all.h"

namespace quorvex {
namespace {

constexpr int kMaxLinkHops = 40;
// The part of a file's name kept in the name of its new file, so that the
// new name stays well inside the host's limit.
constexpr std::size_t kMaxTempBase = 200;

// A refusal as the interface reports it.
HostError Failed(HostOperation operation, int errno_value, std::string path = {}) {
    return {HostFailureOf(errno_value), operation, std::move(path), {}};
}

HostError Failed(HostOperation operation, HostFailure failure, std::string path = {}) {
    return {failure, operation, std::move(path), {}};
}

std::string Join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A folder as a real path where it exists, else lexically tidied: no
// trailing slash except for "/" itself.
std::string RealFolder(const std::string& path) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string result(real);
        std::free(real);
        return result;
    }
    std::string result = path;
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

int OpenRetrying(const char* path, int flags) {
    return RetryOnInterrupt([&] { return ::open(path, flags); });
}

bool IsCharacterLike(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode) || S_ISSOCK(mode); }

// The DOS device a last component names, whatever its extension: the host
// path of the device, "" for a device this host lacks, nullopt for an
// ordinary name.
std::optional<std::string> DeviceOf(std::string_view component) {
    const DosDevice* device = FindDosDevice(component.substr(0, component.find('.')), false);
    if (device == nullptr) return std::nullopt;
    return std::string(device->host_path);
}

struct Lookup {
    HostError error;
    std::optional<std::string> name;  // the host spelling, when found
};

// One component in one folder: the exact spelling, else the first entry (in
// byte order) whose name with a to z made capitals is the component.
Lookup FindEntry(const std::string& folder, const std::string& component) {
    struct stat st {};
    if (::lstat(Join(folder, component).c_str(), &st) == 0) return {{}, component};
    if (errno != ENOENT) return {Failed(HostOperation::Lookup, errno, Join(folder, component)), std::nullopt};
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return {};  // not listable: the name is taken as absent
    std::optional<std::string> found;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (Capitals(name) == component && (!found || name < *found)) found = std::string(name);
    }
    ::closedir(dir);
    return {{}, found};
}

// The components of a canonical name (or of a current directory) after the
// drive. Empty components are skipped; a name that ends in a separator
// names a folder, not a file.
struct Components {
    std::vector<std::string> names;
    bool folder = false;
};

Components SplitComponents(std::string_view rest) {
    Components split;
    split.folder = !rest.empty() && (rest.back() == '\\' || rest.back() == '/');
    while (!rest.empty()) {
        std::size_t end = rest.find_first_of("\\/");
        std::string_view component = rest.substr(0, end);
        // "NAME." is NAME: an empty extension is no extension.
        if (component.size() > 1 && component.back() == '.') component.remove_suffix(1);
        if (!component.empty()) split.names.emplace_back(component);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return split;
}

// A canonical name taken apart and looked up on the host.
struct Resolved {
    HostError error;
    std::optional<std::string> device;  // a DOS device name: its host path ("" for none)
    std::string folder;                 // the host folder that holds the file
    std::string leaf;                   // the file's host name ("" for the folder itself)
    bool exists = false;
    std::string Path() const { return leaf.empty() ? folder : Join(folder, leaf); }
};

struct Drive {
    std::string root;
    std::string current;  // canonical components joined by "\"
    // The current directory as components, and the host folder they stand
    // for (the working directory on the current drive, else the root).
    std::vector<std::string> current_components;
    std::string host_current;
};

class PosixHostFiles final : public HostFiles {
public:
    PosixHostFiles(const DriveRoots& roots, const std::string& working_directory) {
        mode_t mask = ::umask(0);
        ::umask(mask);
        new_file_mode_ = 0666 & ~mask;

        std::string cwd = RealFolder(working_directory);
        std::size_t longest = 0;
        for (std::size_t i = 0; i < roots.size(); ++i) {
            if (!roots[i]) continue;
            Drive& drive = drives_[i].emplace();
            drive.root = RealFolder(*roots[i]);
            drive.host_current = drive.root;
            const std::string& root = drive.root;
            bool holds = root == "/" || cwd == root || (cwd.size() > root.size() && cwd.starts_with(root) &&
                                                        cwd[root.size()] == '/');
            if (holds && (current_drive_ == 0 || root.size() > longest)) {
                current_drive_ = static_cast<char>('A' + i);
                longest = root.size();
            }
        }
        if (current_drive_ == 0) {
            current_drive_ = 'C';
            return;
        }
        Drive& current = *drives_[static_cast<std::size_t>(current_drive_ - 'A')];
        std::string_view below = std::string_view(cwd).substr(current.root == "/" ? 0 : current.root.size());
        for (char c : below) current.current.push_back(c == '/' ? '\\' : Capital(c));
        if (!current.current.empty() && current.current.front() == '\\') current.current.erase(0, 1);
        current.current_components = SplitComponents(current.current).names;
        current.host_current = cwd;
    }

    ~PosixHostFiles() override {
        while (!open_.empty()) Abandon(open_.begin()->first);
    }

    char CurrentDrive() override { return current_drive_; }

    HostDirectory CurrentDirectory(char drive) override {
        const std::optional<Drive>* found = DriveOf(drive);
        if (found == nullptr) {
            HostDirectory none{Failed(HostOperation::Lookup, HostFailure::NoSuchDrive)};
            none.error.variable = DriveVariable(drive);
            return none;
        }
        return {{}, (*found)->current};
    }

    HostOpen OpenInput(std::string_view canonical_name) override {
        Resolved resolved = Resolve(canonical_name);
        if (resolved.error) return {resolved.error};
        if (resolved.device) return OpenDevice(*resolved.device, O_RDONLY, HostOperation::OpenInput);
        if (!resolved.exists) return {Failed(HostOperation::OpenInput, ENOENT, resolved.Path())};

        int fd = OpenRetrying(resolved.Path().c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return {Failed(HostOperation::OpenInput, errno, resolved.Path())};
        struct stat st {};
        if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            int failure = S_ISDIR(st.st_mode) ? EISDIR : errno;
            ::close(fd);
            return {Failed(HostOperation::OpenInput, failure, resolved.Path())};
        }
        bool device = IsCharacterLike(st.st_mode);
        open_[fd] = Entry(device ? Kind::Device : Kind::Input);
        return {{}, fd, device};
    }

    HostOpen OpenOutput(std::string_view canonical_name) override {
        Resolved resolved = Resolve(canonical_name);
        if (resolved.error) return {resolved.error};
        if (resolved.device) return OpenDevice(*resolved.device, O_WRONLY, HostOperation::OpenOutput);
        if (resolved.leaf.empty()) return {Failed(HostOperation::OpenOutput, EISDIR, resolved.Path())};

        // The file a symbolic link points to is the one replaced.
        std::string target = resolved.Path();
        struct stat st {};
        bool exists = false;
        for (int hop = 0;; ++hop) {
            if (::lstat(target.c_str(), &st) != 0) {
                if (errno != ENOENT) return {Failed(HostOperation::Lookup, errno, target)};
                break;
            }
            if (!S_ISLNK(st.st_mode)) {
                exists = true;
                break;
            }
            if (hop == kMaxLinkHops) return {Failed(HostOperation::OpenOutput, ELOOP, target)};
            std::string link(PATH_MAX, '\0');
            ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
            if (length < 0) return {Failed(HostOperation::Lookup, errno, target)};
            link.resize(static_cast<std::size_t>(length));
            target = !link.empty() && link.front() == '/' ? link : Join(FolderOf(target), link);
        }

        mode_t mode = new_file_mode_;
        int probe = -1;
        if (exists) {
            if (S_ISDIR(st.st_mode)) return {Failed(HostOperation::OpenOutput, EISDIR, target)};
            if (IsCharacterLike(st.st_mode)) return OpenDevice(target, O_WRONLY, HostOperation::OpenOutput);
            // A file without any write permission is read-only, whoever runs
            // the program (the superuser could write it otherwise).
            if ((st.st_mode & 0222) == 0) return {Failed(HostOperation::OpenOutput, EACCES, target)};
            // The old file opened for writing, untouched, so that a refusal
            // shows now and not at the close. It stays open until the new
            // file is made: it may be needed to write in place.
            probe = OpenRetrying(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (probe < 0) return {Failed(HostOperation::OpenOutput, errno, target)};
            mode = st.st_mode & 0777;
        }

        std::string folder = FolderOf(target);
        std::string leaf = ".";
        leaf.append(LeafOf(target).substr(0, kMaxTempBase));
        leaf.append(".XXXXXX");
        std::string temp = Join(folder, leaf);
        int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) {
            int failure = errno;
            // A writable file in a folder that refuses new entries: the
            // replacement cannot be made there, so writing the file in place
            // is what remains. It is cut at the first write, as a plain
            // writer would, and so loses the protection of the replacement.
            if (probe >= 0 && (failure == EACCES || failure == EPERM)) {
                open_[probe] = Entry(Kind::InPlace);
                return {{}, probe, false};
            }
            if (probe >= 0) ::close(probe);
            return {Failed(HostOperation::Create, failure, folder)};
        }
        if (probe >= 0) ::close(probe);
        Entry entry(Kind::Output);
        entry.slot = RegisterTempFile(temp.c_str());
        // Permission bits (and, where allowed, the owner) follow the old file;
        // where the host cannot do it the new file keeps its own.
        (void)::fchmod(fd, mode);
        if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) (void)!::fchown(fd, st.st_uid, st.st_gid);
        entry.temp = std::move(temp);
        entry.target = std::move(target);
        entry.folder = std::move(folder);
        open_[fd] = std::move(entry);
        return {{}, fd, false};
    }

    HostTransfer Read(int handle, char* buffer, std::size_t size) override {
        ssize_t n = RetryOnInterrupt([&] { return ::read(handle, buffer, size); });
        if (n < 0) return {Failed(HostOperation::Read, errno), 0};
        return {{}, static_cast<std::size_t>(n)};
    }

    HostTransfer Write(int handle, const char* data, std::size_t size) override {
        auto found = open_.find(handle);
        HostOperation operation =
            found != open_.end() && found->second.kind == Kind::Device ? HostOperation::DeviceWrite : HostOperation::Write;
        if (found != open_.end() && found->second.kind == Kind::InPlace && !found->second.cut) {
            if (int failure = CutToEmpty(handle); failure != 0) return {Failed(operation, failure), 0};
            found->second.cut = true;
        }
        std::size_t done = WriteAll(handle, data, size);
        if (done < size) return {Failed(operation, errno), done};
        return {{}, done};
    }

    HostError Close(int handle) override {
        auto found = open_.find(handle);
        if (found == open_.end()) return Failed(HostOperation::Commit, EBADF);
        Entry entry = std::move(found->second);
        open_.erase(found);
        if (entry.kind == Kind::InPlace) {
            // Never written: cut now, so that the file holds what was written.
            int failure = entry.cut ? 0 : CutToEmpty(handle);
            if (failure == 0 && ::fsync(handle) != 0) failure = errno;
            if (::close(handle) != 0 && failure == 0 && errno != EINTR) failure = errno;
            return Failed(HostOperation::Commit, failure);
        }
        if (entry.kind != Kind::Output) {
            RestoreModes(handle, entry);
            if (::close(handle) != 0 && errno != EINTR)
                return Failed(entry.kind == Kind::Device ? HostOperation::DeviceWrite : HostOperation::Commit, errno);
            return {};
        }

        // Flushed and closed, then put in place; until the rename the old
        // file is untouched, and any failure throws the new one away.
        int failure = 0;
        if (::fsync(handle) != 0) failure = errno;
        if (::close(handle) != 0 && failure == 0 && errno != EINTR) failure = errno;
        if (failure == 0 && ::rename(entry.temp.c_str(), entry.target.c_str()) != 0) failure = errno;
        if (failure != 0) {
            ::unlink(entry.temp.c_str());
            UnregisterTempFile(entry.slot);
            return Failed(HostOperation::Commit, failure, entry.target);
        }
        UnregisterTempFile(entry.slot);
        // The rename itself made durable. A host that cannot flush a folder
        // (EINVAL) has nothing to flush.
        int folder = OpenRetrying(entry.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            int synced = ::fsync(folder);
            int sync_errno = errno;
            ::close(folder);
            if (synced != 0 && sync_errno != EINVAL) return Failed(HostOperation::Commit, sync_errno, entry.folder);
        }
        return {};
    }

    void Abandon(int handle) override {
        auto found = open_.find(handle);
        if (found == open_.end()) return;
        Entry entry = std::move(found->second);
        open_.erase(found);
        RestoreModes(handle, entry);
        // A file written in place keeps its old content when nothing was
        // written yet; once cut and written it can only be closed as it is.
        ::close(handle);
        if (entry.kind == Kind::Output) {
            ::unlink(entry.temp.c_str());
            UnregisterTempFile(entry.slot);
        }
    }

private:
    // Output is a new file that replaces the target at the close; InPlace is
    // the target itself, written where no new file could be made beside it.
    enum class Kind { Input, Device, Output, InPlace };

    struct Entry {
        explicit Entry(Kind k = Kind::Input) : kind(k) {}
        Kind kind;
        std::string temp;    // output: the new file
        std::string target;  // output: the file it replaces at the close
        std::string folder;  // output: the folder of both
        int slot = -1;
        bool cut = false;  // in place: the old content has been cut away
        bool restore_modes = false;
        struct termios modes {};
    };

    const std::optional<Drive>* DriveOf(char letter) const {
        if (letter < 'A' || letter > 'Z') return nullptr;
        const std::optional<Drive>& drive = drives_[static_cast<std::size_t>(letter - 'A')];
        return drive ? &drive : nullptr;
    }

    Resolved Resolve(std::string_view canonical_name) const {
        Resolved resolved;
        const std::optional<Drive>* drive =
            canonical_name.size() >= 2 && canonical_name[1] == ':' ? DriveOf(canonical_name[0]) : nullptr;
        if (drive == nullptr) {
            resolved.error = Failed(HostOperation::Lookup, HostFailure::NoSuchDrive);
            if (!canonical_name.empty()) resolved.error.variable = DriveVariable(canonical_name[0]);
            return resolved;
        }
        const Drive& disk = **drive;
        Components split = SplitComponents(canonical_name.substr(2));
        const std::vector<std::string>& components = split.names;

        resolved.folder = disk.root;
        if (components.empty()) {
            resolved.exists = true;
            return resolved;
        }
        if (!split.folder) {
            if (std::optional<std::string> device = DeviceOf(components.back())) {
                if (device->empty()) resolved.error = Failed(HostOperation::Lookup, HostFailure::NoSuchDevice);
                resolved.device = std::move(device);
                return resolved;
            }
        }

        // A name inside the current directory starts from the working
        // directory itself: its components are not looked up again, where
        // a sibling spelled differently could be found first.
        std::size_t walked = 0;
        const std::vector<std::string>& current = disk.current_components;
        if (!current.empty() && components.size() >= current.size() &&
            std::equal(current.begin(), current.end(), components.begin())) {
            walked = current.size();
            resolved.folder = disk.host_current;
            if (walked == components.size() && !split.folder) {
                // The name of the current directory itself.
                resolved.folder = FolderOf(disk.host_current);
                resolved.leaf = LeafOf(disk.host_current);
                resolved.exists = true;
                return resolved;
            }
        }

        // Every component is a folder, the last one too when the name ends
        // in a separator.
        std::size_t folders = split.folder ? components.size() : components.size() - 1;
        for (std::size_t i = walked; i < folders; ++i) {
            Lookup found = FindEntry(resolved.folder, components[i]);
            if (!found.error && !found.name)
                found.error = Failed(HostOperation::Lookup, ENOENT, Join(resolved.folder, components[i]));
            if (found.error) {
                resolved.error = found.error;
                return resolved;
            }
            std::string path = Join(resolved.folder, *found.name);
            struct stat st {};
            int failure = ::stat(path.c_str(), &st) != 0 ? errno : (S_ISDIR(st.st_mode) ? 0 : ENOTDIR);
            if (failure != 0) {
                resolved.error = Failed(HostOperation::Lookup, failure, path);
                return resolved;
            }
            resolved.folder = std::move(path);
        }
        if (split.folder) {
            // The folder itself (no leaf): opening it is refused as for any
            // folder.
            resolved.exists = true;
            return resolved;
        }
        const std::string& leaf = components.back();
        Lookup found = FindEntry(resolved.folder, leaf);
        if (found.error) {
            resolved.error = found.error;
            return resolved;
        }
        resolved.exists = found.name.has_value();
        resolved.leaf = found.name ? *found.name : leaf;
        return resolved;
    }

    // A device or FIFO, unbuffered on our side; a terminal written to gets
    // its bytes untranslated (no output processing) until it is closed.
    HostOpen OpenDevice(const std::string& path, int access, HostOperation operation) {
        int fd = OpenRetrying(path.c_str(), access | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return {Failed(operation, errno, path)};
        Entry entry(Kind::Device);
        if (access == O_WRONLY && ::isatty(fd) == 1 && ::tcgetattr(fd, &entry.modes) == 0) {
            struct termios raw = entry.modes;
            raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
            if (::tcsetattr(fd, TCSADRAIN, &raw) != 0) {
                ::close(fd);
                return {Failed(HostOperation::DeviceWrite, EIO, path)};
            }
            entry.restore_modes = true;
        }
        open_[fd] = std::move(entry);
        return {{}, fd, true};
    }

    // 0, or the errno of the refusal.
    static int CutToEmpty(int fd) {
        return RetryOnInterrupt([&] { return ::ftruncate(fd, 0); }) == 0 ? 0 : errno;
    }

    static void RestoreModes(int fd, const Entry& entry) {
        if (entry.restore_modes) ::tcsetattr(fd, TCSADRAIN, &entry.modes);
    }

    std::array<std::optional<Drive>, 26> drives_;
    char current_drive_ = 0;
    mode_t new_file_mode_ = 0644;
    std::map<int, Entry> open_;
};

}  // namespace

std::string DriveVariable(char drive) { return std::string(kDriveVariablePrefix) + drive; }

DriveRoots DriveRootsFromEnvironment() {
    DriveRoots roots;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const char* value = std::getenv(DriveVariable(letter).c_str());
        if (value != nullptr && *value != '\0') roots[static_cast<std::size_t>(letter - 'A')] = value;
    }
    if (!roots['C' - 'A']) roots['C' - 'A'] = "/";
    return roots;
}

std::unique_ptr<HostFiles> MakePosixHostFiles(const DriveRoots& roots, const std::string& working_directory) {
    return std::make_unique<PosixHostFiles>(roots, working_directory);
}

std::unique_ptr<HostFiles> OpenPosixHostFiles() {
    std::string cwd;
    if (char* here = ::getcwd(nullptr, 0)) {
        cwd = here;
        std::free(here);
    }
    return MakePosixHostFiles(DriveRootsFromEnvironment(), cwd);
}

}  // namespace quorvex
