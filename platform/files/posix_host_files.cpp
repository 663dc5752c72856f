#include "platform/files/posix_host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <map>
#include <string_view>
#include <utility>

#include "platform/files/host_paths.h"
#include "platform/files/user_names.h"
#include "platform/process/signal_cleanup.h"

namespace quorvex {
namespace {

// The part of a file's name kept in the name of its new file, so that the
// new name stays well inside the host's limit.
constexpr std::size_t kMaxTempBase = 200;
// Tries at a unique name for a new file before giving up.
constexpr int kTempNameTries = 100;

// A refusal as the interface reports it.
HostError Failed(HostOperation operation, int errno_value, std::string path = {}) {
    return {HostFailureOf(errno_value), operation, std::move(path), {}, {}};
}

// The home folder "~" (the running user's: $HOME) or "~name" stands for;
// a named user's from the local user list, as user_names.h reads it.
std::optional<std::string> HomeFolder(const std::string& user) {
    if (user.empty()) {
        const char* home = std::getenv("HOME");
        if (home != nullptr && home[0] != '\0') return std::string(home);
        return std::nullopt;
    }
    std::ifstream passwd("/etc/passwd");
    for (std::string line; std::getline(passwd, line);) {
        // name:password:uid:gid:gecos:home:shell
        if (!line.starts_with(user + ":")) continue;
        std::size_t field = 0;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= line.size(); ++i) {
            if (i < line.size() && line[i] != ':') continue;
            if (field == 5) return line.substr(start, i - start);
            ++field;
            start = i + 1;
        }
    }
    return std::nullopt;
}

// Six characters of [A-Za-z0-9] that differ from one call to the next and
// between processes, for the name of a new file ("QUORVEX.DAT" has its new
// file at ".QUORVEX.DAT.x7Gq2a").
std::string UniqueSuffix() {
    static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned long long counter = 0;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long value = static_cast<unsigned long long>(now.tv_nsec) ^
                               (static_cast<unsigned long long>(now.tv_sec) << 30) ^
                               (static_cast<unsigned long long>(::getpid()) << 20) ^ (++counter * 0x9E3779B97F4A7C15ull);
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        suffix.push_back(kLetters[value % kLetters.size()]);
        value /= kLetters.size();
        value ^= value << 13;
    }
    return suffix;
}

class PosixHostFiles final : public HostFiles {
public:
    PosixHostFiles(const DriveRoots& roots, const std::string& working_directory, HostCalls& calls)
        : paths_(roots, working_directory, calls), calls_(calls) {}

    ~PosixHostFiles() override {
        while (!open_.empty()) Abandon(open_.begin()->first);
    }

    char CurrentDrive() override { return paths_.CurrentDrive(); }

    HostDirectory CurrentDirectory(char drive) override { return paths_.CurrentDirectory(drive); }

    HostOpen OpenInput(std::string_view canonical_name) override {
        HostEntry found = paths_.ForReading(canonical_name);
        if (found.error) return {found.error};
        if (found.device) return OpenFoundDevice(canonical_name, *found.device, O_RDONLY, HostOperation::OpenInput);

        std::string path = found.Path();
        struct stat st {};
        if (calls_.StatAt(found.file.Get(), "", &st, AT_EMPTY_PATH) != 0)
            return {Failed(HostOperation::OpenInput, errno, path)};
        if (HostError refused = NotADiskFile(st, HostOperation::OpenInput, path)) return {refused};
        int fd = found.file.Release();
        open_[fd] = Entry(Kind::Input);
        return {{}, fd, false, std::move(path)};
    }

    HostOpen OpenOutput(std::string_view canonical_name) override {
        HostEntry target = paths_.ForWriting(canonical_name);
        if (target.error) return {target.error};
        if (target.device) return OpenFoundDevice(canonical_name, *target.device, O_WRONLY, HostOperation::OpenOutput);

        const std::string path = target.Path();
        const int folder = target.folder.Get();
        const struct stat& st = target.st;
        if (target.exists) {
            if (HostError refused = NotADiskFile(st, HostOperation::OpenOutput, path)) return {refused};
            // A file without any write permission is read-only, whoever runs
            // the program (the superuser could write it otherwise).
            if ((st.st_mode & 0222) == 0) return {Failed(HostOperation::OpenOutput, EACCES, path)};
            // Whether the file could be opened for writing, asked without
            // opening it, so that a refusal shows now and not at the close.
            if (calls_.AccessAt(folder, target.leaf.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
                return {Failed(HostOperation::OpenOutput, errno, path)};
        }

        std::string temp;
        int fd = CreateNamed(folder, target.leaf, temp);
        if (fd < 0) {
            int failure = errno;
            // A writable file in a folder that refuses new entries: the
            // replacement cannot be made there, so writing the file in place
            // is what remains, and it loses the protection of the
            // replacement. The new bytes go over the old from the start and
            // the file is cut to their length at the close.
            if (target.exists && (failure == EACCES || failure == EPERM)) return OpenInPlace(target);
            return {Failed(HostOperation::Create, failure, target.folder_path)};
        }
        Entry entry(Kind::Output);
        entry.slot = RegisterTempFile(JoinPath(target.folder_path, temp).c_str());
        if (target.exists) {
            // The new file takes the old one's owner and group where the host
            // allows it; where it refuses the owner (an ordinary user
            // replacing another's file) the group alone, so that those who
            // shared the old file through it still can. Then the permission
            // bits, last, since a change of owner may clear some of them.
            if (calls_.ChangeOwner(fd, st.st_uid, st.st_gid) != 0) {
                // Another user's file, in a sticky folder (shared, as /tmp
                // is) that is not ours either: only the file's owner or the
                // folder's may rename over it, so the new file could never
                // take its place. A writable file is then written in place.
                if (RenameOverRefused(folder, fd)) {
                    calls_.Close(fd);
                    calls_.UnlinkAt(folder, temp.c_str(), 0);
                    UnregisterTempFile(entry.slot);
                    return OpenInPlace(target);
                }
                (void)!calls_.ChangeOwner(fd, static_cast<uid_t>(-1), st.st_gid);
            }
            (void)calls_.ChangeMode(fd, st.st_mode & 0777);
        } else {
            (void)calls_.ChangeMode(fd, NewFileMode());
        }
        entry.temp = std::move(temp);
        entry.target = target.leaf;
        entry.folder = std::move(target.folder);
        entry.folder_path = std::move(target.folder_path);
        open_[fd] = std::move(entry);
        return {{}, fd, false, path};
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
            const std::string folder = slash == 0 ? "/" : tidy.substr(0, slash);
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

    std::optional<HostFound> FindEntry(std::string_view name) override {
        HostEntry found = paths_.ForWriting(name);
        if (found.error || found.device || !found.exists) return std::nullopt;
        return HostFound{found.Path(), S_ISDIR(found.st.st_mode)};
    }

    HostTransfer Read(int handle, char* buffer, std::size_t size) override {
        ssize_t n = calls_.Read(handle, buffer, size);
        if (n < 0) return {Failed(HostOperation::Read, errno), 0};
        return {{}, static_cast<std::size_t>(n)};
    }

    HostTransfer Write(int handle, const char* data, std::size_t size) override {
        auto found = open_.find(handle);
        HostOperation operation =
            found != open_.end() && found->second.kind == Kind::Device ? HostOperation::DeviceWrite : HostOperation::Write;
        std::size_t done = 0;
        while (done < size) {
            ssize_t n = calls_.Write(handle, data + done, size - done);
            if (n == 0) errno = ENOSPC;  // a write that takes nothing: no room
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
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
            if (calls_.Truncate(handle, static_cast<off_t>(entry.written)) != 0) failure = errno;
            if (failure == 0 && calls_.Sync(handle) != 0) failure = errno;
            if (calls_.Close(handle) != 0 && failure == 0 && errno != EINTR) failure = errno;
            return Failed(HostOperation::Commit, failure);
        }
        if (entry.kind != Kind::Output) {
            RestoreModes(handle, entry);
            if (calls_.Close(handle) != 0 && errno != EINTR)
                return Failed(entry.kind == Kind::Device ? HostOperation::DeviceWrite : HostOperation::Commit, errno);
            return {};
        }

        // Flushed and closed, then put in place; until the rename the old
        // file is untouched, and any failure throws the new one away.
        const int folder = entry.folder.Get();
        const std::string target_path = JoinPath(entry.folder_path, entry.target);
        int failure = 0;
        if (calls_.Sync(handle) != 0) failure = errno;
        if (calls_.Close(handle) != 0 && failure == 0 && errno != EINTR) failure = errno;
        if (failure == 0 && calls_.RenameAt(folder, entry.temp.c_str(), folder, entry.target.c_str()) != 0)
            failure = errno;
        if (failure != 0) {
            calls_.UnlinkAt(folder, entry.temp.c_str(), 0);
            UnregisterTempFile(entry.slot);
            return Failed(HostOperation::Commit, failure, target_path);
        }
        UnregisterTempFile(entry.slot);
        // The rename itself made durable. A host that cannot flush a folder
        // (EINVAL) has nothing to flush.
        OwnedFd listing(calls_, calls_.OpenAt(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
        if (listing && calls_.Sync(listing.Get()) != 0 && errno != EINVAL)
            return Failed(HostOperation::Commit, errno, entry.folder_path);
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
        calls_.Close(handle);
        if (entry.kind == Kind::Output) {
            calls_.UnlinkAt(entry.folder.Get(), entry.temp.c_str(), 0);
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
        std::string temp;    // output: the new file's name in the folder
        std::string target;  // output: the name of the file it replaces at the close
        OwnedFd folder;      // output: the folder of both
        std::string folder_path;
        int slot = -1;
        std::size_t written = 0;  // bytes written so far
        bool restore_modes = false;
        struct termios modes {};
    };

    // A new file in the folder, created exclusively under a name of its own
    // (never through a link planted at that name); its name in temp.
    int CreateNamed(int folder, const std::string& leaf, std::string& temp) {
        std::string base = ".";
        base.append(leaf.substr(0, kMaxTempBase)).append(".");
        for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
            temp = base + UniqueSuffix();
            int fd = calls_.OpenAt(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0 || errno != EEXIST) return fd;
        }
        return -1;
    }

    // A writable file written where no new file can take its place: the
    // new bytes go over the old from the start, and the file is cut to their
    // length at the close.
    //
    // Opened without following a link or waiting for a FIFO's reader, and
    // taken only as the regular file the walk found. A file of another user
    // with more than one hard link is not written: the other names may be
    // anywhere on the file system (a file of theirs linked into this folder),
    // and writing it in place would change the file behind each of them.
    HostOpen OpenInPlace(const HostEntry& target) {
        std::string path = target.Path();
        OwnedFd in_place(calls_, calls_.OpenAt(target.folder.Get(), target.leaf.c_str(),
                                               O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0));
        if (!in_place) return {Failed(HostOperation::OpenOutput, errno, path)};
        struct stat st {};
        if (calls_.StatAt(in_place.Get(), "", &st, AT_EMPTY_PATH) != 0)
            return {Failed(HostOperation::OpenOutput, errno, path)};
        if (HostError refused = NotADiskFile(st, HostOperation::OpenOutput, path)) return {refused};
        if (st.st_nlink > 1 && st.st_uid != ::geteuid()) {
            HostError shared = Failed(HostOperation::OpenOutput, 0, path);
            shared.failure = HostFailure::SharedFile;
            shared.refused.owner = UserName(st.st_uid);
            shared.refused.owner_id = st.st_uid;
            shared.refused.links = st.st_nlink;
            return {shared};
        }
        int fd = in_place.Release();
        open_[fd] = Entry(Kind::InPlace);
        return {{}, fd, false, std::move(path)};
    }

    // Whether the folder's sticky bit keeps the new file (open as fd, so ours)
    // from being renamed over a file of another user: the folder is sticky
    // and not ours.
    bool RenameOverRefused(int folder, int fd) {
        struct stat dir {};
        struct stat mine {};
        return calls_.StatAt(folder, "", &dir, AT_EMPTY_PATH) == 0 && (dir.st_mode & S_ISVTX) != 0 &&
               calls_.StatAt(fd, "", &mine, AT_EMPTY_PATH) == 0 && dir.st_uid != mine.st_uid;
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

    // A device name stands for its device in every folder that exists, and
    // in a missing folder is a missing path like any other name.
    HostOpen OpenFoundDevice(std::string_view canonical_name, const std::string& device, int access,
                             HostOperation operation) {
        if (HostError error = paths_.FindFolder(canonical_name)) return {error};
        if (device.empty()) {
            HostError none = Failed(HostOperation::Lookup, 0);
            none.failure = HostFailure::NoSuchDevice;
            return {none};
        }
        int fd = calls_.OpenAt(AT_FDCWD, device.c_str(), access | O_CLOEXEC | O_NOCTTY, 0);
        if (fd < 0) return {Failed(operation, errno, device)};
        return OpenedDevice(fd, access, device);
    }

    // A device, unbuffered on our side; a terminal written to gets
    // its bytes untranslated (no output processing) until it is closed.
    HostOpen OpenedDevice(int fd, int access, const std::string& path) {
        Entry entry(Kind::Device);
        if (access == O_WRONLY && ::isatty(fd) == 1 && ::tcgetattr(fd, &entry.modes) == 0) {
            struct termios raw = entry.modes;
            raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
            if (::tcsetattr(fd, TCSADRAIN, &raw) != 0) {
                calls_.Close(fd);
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

    HostPaths paths_;
    HostCalls& calls_;
    std::optional<mode_t> new_file_mode_;
    std::map<int, Entry> open_;
};

}  // namespace

std::unique_ptr<HostFiles> MakePosixHostFiles(const DriveRoots& roots, const std::string& working_directory,
                                              HostCalls& calls) {
    return std::make_unique<PosixHostFiles>(roots, working_directory, calls);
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
