#include "platform/files/posix_host_files.h"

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
#include <utility>
#include <string_view>
#include <vector>

#include "platform/files/capitals.h"
#include "platform/files/dos_devices.h"
#include "platform/process/eintr.h"
#include "platform/process/signal_cleanup.h"
#include "platform/process/write_all.h"

extern char** environ;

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

// A folder without trailing slashes (except "/" itself).
std::string Tidy(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The folder as a real path where it exists, else tidied.
std::string RealFolder(const std::string& path) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string result(real);
        std::free(real);
        return result;
    }
    return Tidy(path);
}

// Whether the folder root holds the path; both are real and tidied.
bool Holds(const std::string& root, const std::string& path) {
    if (path.empty()) return false;
    if (root == "/") return true;
    return path == root || (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/');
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

// A component as DOS stores it in its folders, where a name and an extension
// are padded with blanks: blanks at the end of either are no part of the
// name ("QUORVEX.DAT " and "QUORVEX .DAT" are QUORVEX.DAT), and neither is an
// empty extension ("NAME." is NAME). A component of blanks alone stays.
std::string_view Unpadded(std::string_view component, std::string& storage) {
    if (component.size() > 1 && component.back() == '.') component.remove_suffix(1);
    auto trimmed = [](std::string_view text) { return text.substr(0, text.find_last_not_of(' ') + 1); };
    std::size_t dot = component.find('.');
    std::string_view base = trimmed(component.substr(0, dot));
    std::string_view extension = dot == std::string_view::npos ? "" : trimmed(component.substr(dot + 1));
    if (base.size() + extension.size() == 0) return component;
    if (extension.empty()) return base;
    if (base.size() == dot && extension.size() == component.size() - dot - 1) return component;
    storage.assign(base).append(".").append(extension);
    return storage;
}

struct Lookup {
    HostError error;
    std::optional<std::string> name;  // the host spelling, when found
    struct stat st {};                // the entry itself (a link is not followed)
};

// One component in one folder: the exact spelling, else the first entry (in
// byte order) whose name with a to z made capitals is the component.
Lookup FindEntry(const std::string& folder, const std::string& component) {
    Lookup found;
    if (::lstat(Join(folder, component).c_str(), &found.st) == 0) {
        found.name = component;
        return found;
    }
    if (errno != ENOENT) return {Failed(HostOperation::Lookup, errno, Join(folder, component)), std::nullopt};
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return found;  // not listable: the name is taken as absent
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (Capitals(name) == component && (!found.name || name < *found.name)) found.name = std::string(name);
    }
    ::closedir(dir);
    if (found.name && ::lstat(Join(folder, *found.name).c_str(), &found.st) != 0)
        return {Failed(HostOperation::Lookup, errno, Join(folder, *found.name)), std::nullopt};
    return found;
}

// The components of a canonical name (or of a current directory) after the
// drive, unpadded. Empty components are skipped; a name that ends in a
// separator names a folder, not a file.
struct Components {
    std::vector<std::string> names;
    bool folder = false;
};

Components SplitComponents(std::string_view rest) {
    Components split;
    split.folder = !rest.empty() && (rest.back() == '\\' || rest.back() == '/');
    std::string storage;
    while (!rest.empty()) {
        std::size_t end = rest.find_first_of("\\/");
        std::string_view component = rest.substr(0, end);
        if (!component.empty()) split.names.emplace_back(Unpadded(component, storage));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return split;
}

struct Drive {
    std::string root;
    std::string current;  // canonical components joined by "\"
    // The current directory as components, and the host folder they stand
    // for (the working directory on the current drive, else the root).
    std::vector<std::string> current_components;
    std::string host_current;
};

// A canonical name taken apart, before anything is asked of the host.
struct Located {
    HostError error;
    std::optional<std::string> device;  // a DOS device name: its host path ("" for none)
    std::vector<std::string> components;
    bool folder = false;  // the name ends in a separator, or names the root
    // The leading components that are the current directory's, whose host
    // folder is known (0 where the name is elsewhere), and the host folder
    // the rest starts from: that folder, or the drive's root.
    std::size_t walked = 0;
    std::string start;
};

class PosixHostFiles final : public HostFiles {
public:
    // The working directory is a real path (as getcwd gives it), or "" when
    // it cannot be had.
    PosixHostFiles(const DriveRoots& roots, const std::string& working_directory) {
        const std::string& cwd = working_directory;
        std::size_t longest = 0;
        for (std::size_t i = 0; i < roots.size(); ++i) {
            if (!roots[i]) continue;
            Drive& drive = drives_[i].emplace();
            // A root that holds the working directory as written is already
            // real, since the working directory is; any other may reach it
            // through a link.
            drive.root = Tidy(*roots[i]);
            if (!Holds(drive.root, cwd)) drive.root = RealFolder(drive.root);
            drive.host_current = drive.root;
            if (Holds(drive.root, cwd) && (current_drive_ == 0 || drive.root.size() > longest)) {
                current_drive_ = static_cast<char>('A' + i);
                longest = drive.root.size();
            }
        }
        if (current_drive_ == 0) {
            // Outside every drive (or in a folder that is gone): drive C: is
            // current, but it has no current directory to offer.
            current_drive_ = 'C';
            no_current_directory_ = true;
            working_directory_ = cwd;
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
        if (found == nullptr) return {DriveMissing(drive)};
        if (drive == current_drive_ && no_current_directory_) {
            HostError error = Failed(HostOperation::Lookup, HostFailure::NoCurrentDirectory, working_directory_);
            error.variable = DriveVariable(drive);
            return {std::move(error)};
        }
        return {{}, (*found)->current};
    }

    HostOpen OpenInput(std::string_view canonical_name) override {
        Located name = Locate(canonical_name);
        if (name.error) return {name.error};
        if (name.folder) return {FolderNameError(name, HostOperation::OpenInput)};
        if (name.device) return OpenFoundDevice(name, O_RDONLY, HostOperation::OpenInput);

        // Where every component has the spelling of the canonical name, one
        // open finds the file; only otherwise is the path walked.
        std::string path = ExactPath(name);
        int fd = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
            Lookup leaf = Walk(name, path);
            if (leaf.error) return {leaf.error};
            if (!leaf.name) return {Failed(HostOperation::OpenInput, ENOENT, path)};
            fd = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        }
        if (fd < 0) return {Failed(HostOperation::OpenInput, errno, path)};
        struct stat st {};
        if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            int failure = S_ISDIR(st.st_mode) ? EISDIR : errno;
            ::close(fd);
            return {Failed(HostOperation::OpenInput, failure, path)};
        }
        bool device = IsCharacterLike(st.st_mode);
        open_[fd] = Entry(device ? Kind::Device : Kind::Input);
        return {{}, fd, device, std::move(path)};
    }

    HostOpen OpenOutput(std::string_view canonical_name) override {
        Located name = Locate(canonical_name);
        if (name.error) return {name.error};
        if (name.folder) return {FolderNameError(name, HostOperation::OpenOutput)};
        if (name.device) return OpenFoundDevice(name, O_WRONLY, HostOperation::OpenOutput);

        std::string target = ExactPath(name);
        struct stat st {};
        bool exists = ::lstat(target.c_str(), &st) == 0;
        if (!exists && errno != ENOENT && errno != ENOTDIR) return {Failed(HostOperation::Lookup, errno, target)};
        if (!exists) {
            Lookup leaf = Walk(name, target);
            if (leaf.error) return {leaf.error};
            exists = leaf.name.has_value();
            st = leaf.st;
        }

        // The file a symbolic link points to is the one replaced.
        for (int hop = 0; exists && S_ISLNK(st.st_mode); ++hop) {
            if (hop == kMaxLinkHops) return {Failed(HostOperation::OpenOutput, ELOOP, target)};
            std::string link(PATH_MAX, '\0');
            ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
            if (length < 0) return {Failed(HostOperation::Lookup, errno, target)};
            link.resize(static_cast<std::size_t>(length));
            target = !link.empty() && link.front() == '/' ? link : Join(FolderOf(target), link);
            exists = ::lstat(target.c_str(), &st) == 0;
            if (!exists && errno != ENOENT) return {Failed(HostOperation::Lookup, errno, target)};
        }

        if (exists) {
            if (S_ISDIR(st.st_mode)) return {Failed(HostOperation::OpenOutput, EISDIR, target)};
            if (IsCharacterLike(st.st_mode)) return OpenDevice(target, O_WRONLY, HostOperation::OpenOutput);
            // A file without any write permission is read-only, whoever runs
            // the program (the superuser could write it otherwise).
            if ((st.st_mode & 0222) == 0) return {Failed(HostOperation::OpenOutput, EACCES, target)};
            // Whether the file could be opened for writing, asked without
            // opening it, so that a refusal shows now and not at the close.
            if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
                return {Failed(HostOperation::OpenOutput, errno, target)};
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
            // is what remains, and it loses the protection of the
            // replacement. The new bytes go over the old from the start and
            // the file is cut to their length at the close.
            if (exists && (failure == EACCES || failure == EPERM)) return OpenInPlace(std::move(target));
            return {Failed(HostOperation::Create, failure, folder)};
        }
        Entry entry(Kind::Output);
        entry.slot = RegisterTempFile(temp.c_str());
        if (exists) {
            // The new file takes the old one's owner and group where the host
            // allows it; where it refuses the owner (an ordinary user
            // replacing another's file) the group alone, so that those who
            // shared the old file through it still can. Then the permission
            // bits, last, since a change of owner may clear some of them.
            if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
                // Another user's file, in a sticky folder (shared, as /tmp
                // is) that is not ours either: only the file's owner or the
                // folder's may rename over it, so the new file could never
                // take its place. A writable file is then written in place.
                if (RenameOverRefused(folder, fd)) {
                    ::close(fd);
                    ::unlink(temp.c_str());
                    UnregisterTempFile(entry.slot);
                    return OpenInPlace(std::move(target));
                }
                (void)!::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
            }
            (void)::fchmod(fd, st.st_mode & 0777);
        } else {
            (void)::fchmod(fd, NewFileMode());
        }
        entry.temp = std::move(temp);
        entry.target = target;
        entry.folder = std::move(folder);
        open_[fd] = std::move(entry);
        return {{}, fd, false, std::move(target)};
    }

    // A writable file written where no new file can take its place: the new
    // bytes go over the old from the start, and the file is cut to their
    // length at the close.
    HostOpen OpenInPlace(std::string target) {
        int in_place = OpenRetrying(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (in_place < 0) return {Failed(HostOperation::OpenOutput, errno, target)};
        open_[in_place] = Entry(Kind::InPlace);
        return {{}, in_place, false, std::move(target)};
    }

    // Whether the folder's sticky bit keeps the new file (open as fd, so ours)
    // from being renamed over a file of another user: the folder is sticky
    // and not ours.
    static bool RenameOverRefused(const std::string& folder, int fd) {
        struct stat dir {};
        struct stat mine {};
        return ::stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) != 0 && ::fstat(fd, &mine) == 0 &&
               dir.st_uid != mine.st_uid;
    }

    HostError FindFolder(std::string_view canonical_name) override {
        Located name = Locate(canonical_name);
        if (name.error) return name.error;
        return FolderOfLast(name);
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
        std::size_t done = WriteAll(handle, data, size);
        if (found != open_.end()) found->second.written += done;
        if (done < size) return {Failed(operation, errno), done};
        return {{}, done};
    }

    HostError Close(int handle) override {
        auto found = open_.find(handle);
        if (found == open_.end()) return Failed(HostOperation::Commit, EBADF);
        Entry entry = std::move(found->second);
        open_.erase(found);
        if (entry.kind == Kind::InPlace) {
            // Only now, after the last byte, is the old content beyond the
            // new cut away.
            int failure = 0;
            if (RetryOnInterrupt([&] { return ::ftruncate(handle, static_cast<off_t>(entry.written)); }) != 0)
                failure = errno;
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
        // written yet; what was written stands over the old bytes.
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
        std::size_t written = 0;  // bytes written so far
        bool restore_modes = false;
        struct termios modes {};
    };

    const std::optional<Drive>* DriveOf(char letter) const {
        if (letter < 'A' || letter > 'Z') return nullptr;
        const std::optional<Drive>& drive = drives_[static_cast<std::size_t>(letter - 'A')];
        return drive ? &drive : nullptr;
    }

    static HostError DriveMissing(char letter) {
        HostError error = Failed(HostOperation::Lookup, HostFailure::NoSuchDrive);
        if (letter >= 'A' && letter <= 'Z') error.variable = DriveVariable(letter);
        return error;
    }

    // The bits of a new file: what the umask leaves of 0666, asked of the
    // host only when a file is first created.
    mode_t NewFileMode() {
        if (!new_file_mode_) {
            mode_t mask = ::umask(0);
            ::umask(mask);
            new_file_mode_ = 0666 & ~mask;
        }
        return *new_file_mode_;
    }

    Located Locate(std::string_view canonical_name) const {
        Located name;
        char letter = canonical_name.size() >= 2 && canonical_name[1] == ':' ? canonical_name[0] : '\0';
        const std::optional<Drive>* drive = DriveOf(letter);
        if (drive == nullptr) {
            name.error = DriveMissing(letter);
            return name;
        }
        const Drive& disk = **drive;
        Components split = SplitComponents(canonical_name.substr(2));
        name.components = std::move(split.names);
        name.folder = split.folder || name.components.empty();
        name.start = disk.root;
        if (!name.folder) {
            name.device = DeviceOf(name.components.back());
        }
        // A name inside the current directory starts from the working
        // directory itself: its components are not looked up again, where
        // a sibling spelled differently could be found first.
        const std::vector<std::string>& current = disk.current_components;
        if (!current.empty() && name.components.size() >= current.size() &&
            std::equal(current.begin(), current.end(), name.components.begin())) {
            name.walked = current.size();
            name.start = disk.host_current;
        }
        return name;
    }

    // The host path with every component not yet known spelled as in the
    // canonical name.
    static std::string ExactPath(const Located& name) {
        std::string path = name.start;
        for (std::size_t i = name.walked; i < name.components.size(); ++i) path = Join(path, name.components[i]);
        return path;
    }

    // The folders of a name walked one by one, each found in its exact
    // spelling or regardless of case; then the last component, which must be
    // a folder too when the name ends in a separator. Sets path to the host
    // path of the last component (its canonical spelling where it was not
    // found); the Lookup's name is empty when the last component is missing.
    static Lookup Walk(const Located& name, std::string& path) {
        std::string folder = name.start;
        std::size_t last = name.components.size() - 1;
        for (std::size_t i = name.walked; i < last; ++i) {
            Lookup found = FindEntry(folder, name.components[i]);
            if (found.error) return found;
            std::string next = Join(folder, found.name ? *found.name : name.components[i]);
            // A link is followed to see whether it leads to a folder.
            struct stat& st = found.st;
            int failure = 0;
            if (!found.name)
                failure = ENOENT;
            else if (S_ISLNK(st.st_mode) && ::stat(next.c_str(), &st) != 0)
                failure = errno;
            else if (!S_ISDIR(st.st_mode))
                failure = ENOTDIR;
            if (failure != 0) return {Failed(HostOperation::Lookup, failure, next), std::nullopt};
            folder = std::move(next);
        }
        if (name.walked > last) {
            // The current directory itself.
            path = folder;
            Lookup here;
            here.name = LeafOf(folder);
            here.st.st_mode = S_IFDIR;
            return here;
        }
        Lookup leaf = FindEntry(folder, name.components[last]);
        path = Join(folder, leaf.name ? *leaf.name : name.components[last]);
        return leaf;
    }

    // A name that ends in a separator names a folder: an existing folder is
    // refused as any folder is when a file is opened, a missing one is a
    // missing path.
    static HostError FolderNameError(const Located& name, HostOperation operation) {
        if (name.components.empty() || name.walked == name.components.size())
            return Failed(operation, EISDIR, name.start);
        std::string path = ExactPath(name);
        Lookup last = Walk(name, path);
        if (last.error) return last.error;
        struct stat st {};
        if (!last.name || ::stat(path.c_str(), &st) != 0) return Failed(HostOperation::Lookup, ENOENT, path);
        if (!S_ISDIR(st.st_mode)) return Failed(HostOperation::Lookup, ENOTDIR, path);
        return Failed(operation, EISDIR, path);
    }

    // Whether the folder that holds a name's last component exists.
    static HostError FolderOfLast(const Located& name) {
        Located folder = name;
        if (!folder.components.empty()) folder.components.pop_back();
        folder.folder = true;
        if (folder.walked >= folder.components.size()) return {};
        struct stat st {};
        std::string path = ExactPath(folder);
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
        // Not in this spelling: the folders walked, regardless of case.
        HostError error = FolderNameError(folder, HostOperation::Lookup);
        return error.failure == HostFailure::IsAFolder ? HostError{} : error;
    }

    // A device name stands for its device in every folder that exists, and
    // in a missing folder is a missing path like any other name.
    HostOpen OpenFoundDevice(const Located& name, int access, HostOperation operation) {
        if (HostError error = FolderOfLast(name)) return {error};
        if (name.device->empty()) return {Failed(HostOperation::Lookup, HostFailure::NoSuchDevice)};
        return OpenDevice(*name.device, access, operation);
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
        return {{}, fd, true, path};
    }

    static void RestoreModes(int fd, const Entry& entry) {
        if (entry.restore_modes) ::tcsetattr(fd, TCSADRAIN, &entry.modes);
    }

    std::array<std::optional<Drive>, 26> drives_;
    char current_drive_ = 0;
    bool no_current_directory_ = false;
    std::string working_directory_;  // when it is on no drive
    std::optional<mode_t> new_file_mode_;
    std::map<int, Entry> open_;
};

}  // namespace

std::string DriveVariable(char drive) { return std::string(kDriveVariablePrefix) + drive; }

// One pass over the environment for all 26 variables. As getenv would, the
// first entry of a name counts.
DriveRoots DriveRootsFromEnvironment() {
    DriveRoots roots;
    std::array<bool, 26> seen{};
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view item = *entry;
        if (!item.starts_with(kDriveVariablePrefix)) continue;
        item.remove_prefix(kDriveVariablePrefix.size());
        if (item.size() < 2 || item[0] < 'A' || item[0] > 'Z' || item[1] != '=') continue;
        auto letter = static_cast<std::size_t>(item[0] - 'A');
        if (std::exchange(seen[letter], true)) continue;
        if (item.size() > 2) roots[letter] = std::string(item.substr(2));
    }
    if (!roots['C' - 'A']) roots['C' - 'A'] = "/";
    return roots;
}

std::unique_ptr<HostFiles> MakePosixHostFiles(const DriveRoots& roots, const std::string& working_directory) {
    return std::make_unique<PosixHostFiles>(roots, working_directory);
}

std::unique_ptr<HostFiles> OpenPosixHostFiles() {
    // "" where the working directory has been removed (or is out of reach).
    std::string cwd;
    if (char* here = ::getcwd(nullptr, 0)) {
        cwd = here;
        std::free(here);
    }
    return MakePosixHostFiles(DriveRootsFromEnvironment(), cwd);
}

}  // namespace quorvex
