#include "platform/files/host_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <forward_list>
#include <utility>

#include "dos/capitals.h"
#include "dos/device_names.h"
#include "platform/files/host_devices.h"
#include "platform/files/link_rule.h"
#include "platform/files/path_text.h"
#include "platform/files/user_names.h"

extern char** environ;

namespace quorvex {
namespace {

constexpr int kMaxLinkHops = 40;
// A folder on the way is held as a path only: it needs no read permission,
// just as a walk by the kernel needs none.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
// The file itself, read only; a last link is never followed by the open
// (the walk follows it, where the rule allows), and a FIFO does not block
// it (it is refused once it is seen for what it is). On a regular file
// O_NONBLOCK changes nothing.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;

HostError Failed(HostOperation operation, int errno_value, std::string_view path = {}) {
    return {HostFailureOf(errno_value), operation, std::string(path), {}, {}};
}

// A folder without trailing slashes (except "/" itself).
std::string_view Tidy(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

// Whether the folder root holds the path; both are real and tidied. A
// sibling whose name merely starts with the root's (".../board2" beside
// ".../board") is not held.
bool Holds(std::string_view root, std::string_view path) {
    if (path.empty()) return false;
    if (root == "/") return true;
    return path == root || (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/');
}

// The DOS device a last component names, whatever its extension: the host
// path of the device, "" for a device this host lacks, nullopt for an
// ordinary name.
std::optional<std::string_view> DeviceOf(std::string_view component) {
    const DosDevice* device = FindDosDevice(component.substr(0, component.find('.')), false);
    if (device == nullptr) return std::nullopt;
    return HostDevicePath(device->name);
}

// A component as DOS stores it in its folders, where a name and an extension
// are padded with blanks: blanks at the end of either are no part of the
// name ("QUORVEX.DAT " and "QUORVEX .DAT" are QUORVEX.DAT), and neither is an
// empty extension ("NAME." is NAME). A component of blanks alone stays. The
// result is a part of the component, or, where blanks went from its
// middle, made in storage.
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

// The components of a canonical name (or of a current directory) after the
// drive, unpadded, added to names; whether the name names a folder, not a
// file (it ends in a separator). Empty components are skipped.
bool SplitComponents(std::string_view rest, NameComponents& names) {
    const bool folder = !rest.empty() && (rest.back() == '\\' || rest.back() == '/');
    std::string storage;
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && rest[end] != '\\' && rest[end] != '/') ++end;
        std::string_view component = rest.substr(0, end);
        if (!component.empty()) {
            const std::string_view unpadded = Unpadded(component, storage);
            if (unpadded.data() == storage.data())
                names.push_back_kept(std::move(storage));
            else
                names.push_back(unpadded);
        }
        rest.remove_prefix(end == rest.size() ? end : end + 1);
    }
    return folder;
}

// A folder's component added to a host path built in place, with one slash
// between; false (and nothing added) where the whole would be longer than
// the host takes.
bool AppendComponent(HostPathText& path, std::string_view component) {
    const bool slash = path.Empty() || path.Back() != '/';
    if ((slash ? 1 : 0) + component.size() > HostPathText::kMaxSize - path.Size()) return false;
    if (slash) (void)path.Append("/");
    (void)path.Append(component);
    return true;
}

// A host path built in place made the folder that holds it, as
// FolderOfPath() does.
void CutToFolder(HostPathText& path) {
    const std::size_t slash = path.View().find_last_of('/');
    if (slash == std::string_view::npos || slash == 0)
        (void)path.Assign("/");
    else
        path.Truncate(slash);
}

constexpr std::string_view kHere = ".";

// One step of a walk: a component of the DOS name, found regardless of case
// where its spelling is not there, or a component of a link's target, found
// as spelt. "." as the last step stands for the folder reached itself.
struct Step {
    std::string_view name;
    bool dos = false;
};

// The steps a walk has still to take, in order: the components of a link's
// target met on the way, those of the DOS name not yet walked, then "." where
// the walk ends in the folder it reaches. The name's components are not
// copied; only a link's target is kept, in targets, for as long as the walk.
class WalkSteps {
public:
    WalkSteps(const NameComponents& components, std::size_t from, std::size_t end, bool here_last)
        : components_(components), next_(from), end_(end), here_last_(here_last) {}

    bool Empty() const { return linked_.empty() && next_ == end_ && !here_last_; }
    // Whether the walk ends in the folder reached, with no component after.
    bool EndsHere() const { return linked_.empty() && here_last_; }
    // The DOS name's components left, with the last of them apart.
    std::size_t NameLeft() const { return end_ - next_; }
    std::string_view NameComponent(std::size_t i) const { return components_[next_ + i]; }
    // Drops all but the last of the DOS name's components.
    void SkipToLastName() { next_ = end_ - 1; }

    Step PopFront() {
        if (!linked_.empty()) {
            Step step = linked_.back();
            linked_.pop_back();
            return step;
        }
        if (next_ < end_) return {components_[next_++], true};
        here_last_ = false;
        return {kHere, false};
    }
    // The steps put before all the others, in their order.
    void PushFront(const std::vector<Step>& steps) { linked_.insert(linked_.end(), steps.rbegin(), steps.rend()); }

    // A link's target, kept while its steps are in the walk.
    std::string& KeepTarget() { return targets_.emplace_front(); }

private:
    const NameComponents& components_;
    std::size_t next_;
    std::size_t end_;
    bool here_last_;
    std::vector<Step> linked_;  // the last to be taken first
    std::forward_list<std::string> targets_;
};

// The first entry of an open folder (in byte order) whose name with a to z
// made capitals is the component; nullopt where none is, or where the folder
// cannot be listed (the name is then taken as absent).
// Apart from the walk, so that its listing buffer is on the stack only while
// it runs.
[[gnu::noinline]] std::optional<std::string> FindByCase(HostCalls& calls, int folder, std::string_view component) {
    OwnedFd listing(calls, calls.OpenAt(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!listing) return std::nullopt;
    std::optional<std::string> found;
    alignas(dirent64) char buffer[8192];
    for (;;) {
        ssize_t got = calls.ReadFolder(listing.Get(), buffer, sizeof buffer);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (Capitals(name) == component && (!found || name < *found)) found = std::string(name);
        }
    }
    return found;
}

}  // namespace

HostError NotADiskFile(const struct stat& st, HostOperation operation, std::string_view path) {
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return Failed(operation, EISDIR, path);
    HostError refused = Failed(operation, 0, path);
    refused.failure = HostFailure::SpecialFile;
    refused.refused.owner_id = st.st_uid;
    refused.refused.kind = S_ISFIFO(st.st_mode)   ? SpecialKind::Fifo
                           : S_ISSOCK(st.st_mode) ? SpecialKind::Socket
                           : S_ISBLK(st.st_mode)  ? SpecialKind::BlockDevice
                                                  : SpecialKind::CharacterDevice;
    return refused;
}

bool HostFilePath::Set(std::string_view folder, std::string_view leaf) {
    const bool slash = folder.empty() || folder.back() != '/';
    if (folder.size() + (slash ? 1 : 0) + leaf.size() > HostPathText::kMaxSize) return false;
    // The folder may be a part of this very path: it goes first, in place.
    (void)text.Assign(folder);
    if (slash) (void)text.Append("/");
    leaf_at = text.Size();
    (void)text.Append(leaf);
    return true;
}

std::string DriveVariable(char drive) { return std::string(kDriveVariablePrefix) + drive; }

DriveRoots DriveRootsFromEnvironment() {
    DriveRoots roots;
    const DriveRootViews views = DriveRootViewsFromEnvironment();
    for (std::size_t i = 0; i < views.size(); ++i)
        if (views[i]) roots[i] = std::string(*views[i]);
    return roots;
}

// One pass over the environment for all 26 variables. As getenv would, the
// first entry of a name counts.
DriveRootViews DriveRootViewsFromEnvironment() {
    DriveRootViews roots;
    std::array<bool, 26> seen{};
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view item = *entry;
        if (!item.starts_with(kDriveVariablePrefix)) continue;
        item.remove_prefix(kDriveVariablePrefix.size());
        if (item.size() < 2 || item[0] < 'A' || item[0] > 'Z' || item[1] != '=') continue;
        auto letter = static_cast<std::size_t>(item[0] - 'A');
        if (std::exchange(seen[letter], true)) continue;
        if (item.size() > 2) roots[letter] = item.substr(2);
    }
    if (!roots['C' - 'A']) roots['C' - 'A'] = "/";
    return roots;
}

char* HostPaths::Texts::Make(std::size_t size) {
    if (size <= kInline - used_) {
        char* room = inline_ + used_;
        used_ += size;
        return room;
    }
    return more_.emplace_front(size, '\0').data();
}

std::string_view HostPaths::Texts::Keep(std::string_view text) {
    char* room = Make(text.size());
    std::copy(text.begin(), text.end(), room);
    return {room, text.size()};
}

HostPaths::HostPaths(const DriveRootViews& roots, std::string_view working_directory, HostCalls& calls)
    : calls_(calls), user_(::geteuid()) {
    const std::string_view cwd = texts_.Keep(working_directory);
    std::size_t longest = 0;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (!roots[i]) continue;
        // A root that holds the working directory as written is already
        // real, since the working directory is; any other may reach it
        // through a link, and is taken as its real path where it exists.
        const std::string_view root = Tidy(*roots[i]);
        if (Holds(root, cwd))
            roots_[i] = root == cwd ? cwd : texts_.Keep(root);
        else
            roots_[i] = KeepRealFolder(root);
        if (Holds(*roots_[i], cwd) && (current_drive_ == 0 || roots_[i]->size() > longest)) {
            current_drive_ = static_cast<char>('A' + i);
            longest = roots_[i]->size();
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
    const std::string_view root = *roots_[static_cast<std::size_t>(current_drive_ - 'A')];
    std::string_view below = cwd.substr(root == "/" ? 0 : root.size());
    if (!below.empty() && below.front() == '/') below.remove_prefix(1);
    char* canonical = texts_.Make(below.size());
    for (std::size_t i = 0; i < below.size(); ++i) canonical[i] = below[i] == '/' ? '\\' : Capital(below[i]);
    current_ = {canonical, below.size()};
    SplitComponents(current_, current_components_);
    host_current_ = cwd;
}

std::string_view HostPaths::KeepRealFolder(std::string_view root) {
    char real[PATH_MAX];
    HostPathText given;
    if (given.Assign(root) && ::realpath(given.CStr(), real) != nullptr) return texts_.Keep(real);
    return texts_.Keep(root);
}

const std::string_view* HostPaths::RootOf(char letter) const {
    if (letter < 'A' || letter > 'Z') return nullptr;
    const std::optional<std::string_view>& root = roots_[static_cast<std::size_t>(letter - 'A')];
    return root ? &*root : nullptr;
}

namespace {

HostError DriveMissing(char letter) {
    HostError error = Failed(HostOperation::Lookup, 0);
    error.failure = HostFailure::NoSuchDrive;
    if (letter >= 'A' && letter <= 'Z') error.variable = DriveVariable(letter);
    return error;
}

}  // namespace

HostDirectory HostPaths::CurrentDirectory(char drive) const {
    if (RootOf(drive) == nullptr) return {DriveMissing(drive)};
    if (drive == current_drive_ && no_current_directory_) {
        HostError error = Failed(HostOperation::Lookup, 0, working_directory_);
        error.failure = HostFailure::NoCurrentDirectory;
        error.variable = DriveVariable(drive);
        // A variable set to a folder that is not there explains why no drive
        // holds the working directory: this drive's first, else another's.
        for (std::size_t i = 0; i <= roots_.size(); ++i) {
            const std::size_t letter = i == 0 ? static_cast<std::size_t>(drive - 'A') : i - 1;
            if (!roots_[letter]) continue;
            struct stat st {};
            const std::string root(*roots_[letter]);
            if (calls_.StatAt(AT_FDCWD, root.c_str(), &st, 0) == 0 || errno != ENOENT) continue;
            error.variable = DriveVariable(static_cast<char>('A' + letter));
            error.missing_root = root;
            break;
        }
        return {std::move(error)};
    }
    return {{}, drive == current_drive_ ? std::string(current_) : std::string()};
}

// A failure at the drive's root itself: the folder its variable names is
// missing. The walk names the folder it could not open.
HostError HostPaths::RootExplained(std::string_view canonical_name, HostError error) const {
    if (error.failure != HostFailure::Missing || canonical_name.size() < 2 || canonical_name[1] != ':') return error;
    const std::string_view* root = RootOf(canonical_name[0]);
    if (root == nullptr || error.path != *root) return error;
    error.variable = DriveVariable(canonical_name[0]);
    error.missing_root = std::string(*root);
    return error;
}

std::string HostPaths::DosNameOf(std::string_view host_path) const {
    const std::string_view* holder = nullptr;
    char letter = 0;
    for (std::size_t i = 0; i < roots_.size(); ++i) {
        if (!roots_[i] || !Holds(*roots_[i], host_path)) continue;
        if (holder == nullptr || roots_[i]->size() > holder->size()) {
            holder = &*roots_[i];
            letter = static_cast<char>('A' + i);
        }
    }
    if (holder == nullptr) return {};
    const std::string_view root = *holder;
    std::string name{letter, ':', '\\'};
    std::string_view below = host_path.substr(root == "/" ? 1 : root.size());
    if (!below.empty() && below.front() == '/') below.remove_prefix(1);
    for (char c : below) name.push_back(c == '/' ? '\\' : Capital(c));
    return name;
}

char HostPaths::FreeDrive() const {
    for (char letter = 'D'; letter <= 'Z'; ++letter)
        if (!roots_[static_cast<std::size_t>(letter - 'A')]) return letter;
    return 0;
}

HostPaths::Located HostPaths::Locate(std::string_view canonical_name) const {
    Located name;
    char letter = canonical_name.size() >= 2 && canonical_name[1] == ':' ? canonical_name[0] : '\0';
    const std::string_view* root = RootOf(letter);
    if (root == nullptr) {
        name.error = DriveMissing(letter);
        return name;
    }
    name.folder = SplitComponents(canonical_name.substr(2), name.components) || name.components.empty();
    name.start = *root;
    if (!name.folder) name.device = DeviceOf(name.components.back());
    // A name inside the current directory starts from the working directory
    // itself: its components are not looked up again, where a sibling
    // spelled differently could be found first.
    if (letter != current_drive_) return name;
    const NameComponents& current = current_components_;
    std::size_t same = 0;
    if (name.components.size() >= current.size())
        while (same < current.size() && current[same] == name.components[same]) ++same;
    if (!current.empty() && same == current.size()) {
        name.walked = current.size();
        name.start = host_current_;
    }
    return name;
}

// The entry is made where the caller has it (a single named result), so that
// its path is never copied on the way out.
HostEntry HostPaths::ForFile(std::string_view canonical_name, Purpose purpose) {
    HostEntry entry;
    Located name = Locate(canonical_name);
    if (name.error) {
        entry.error = std::move(name.error);
        return entry;
    }
    if (name.device) {
        entry.device = name.device;
        return entry;
    }
    if (HostError error = Walk(name, name.components.size(), name.folder, purpose, entry))
        entry.error = RootExplained(canonical_name, std::move(error));
    return entry;
}

HostEntry HostPaths::ForReading(std::string_view canonical_name) {
    HostEntry entry = ForFile(canonical_name, Purpose::Read);
    // No descriptor left for a folder on the way is the file's open refused
    // by the host, as when the open of the file itself is.
    if (entry.error.failure == HostFailure::TooManyOpen) entry.error.operation = HostOperation::OpenInput;
    return entry;
}

HostEntry HostPaths::ForWriting(std::string_view canonical_name) { return ForFile(canonical_name, Purpose::Write); }

HostError HostPaths::FindFolder(std::string_view canonical_name) {
    Located name = Locate(canonical_name);
    if (name.error) return name.error;
    std::size_t end = name.components.empty() ? 0 : name.components.size() - 1;
    HostEntry folder;
    return RootExplained(canonical_name, Walk(name, std::max(end, name.walked), true, Purpose::Folder, folder));
}

// The walk of the name's components from walked to end, each a folder but
// the last (unless folder: then the last too, and the result is that
// folder). Each folder is opened from the one before without following a
// link, and held open while the walk goes on, so that no entry renamed on
// the way can send the rest of it elsewhere; a link found is judged by the
// rule, and its target's components, in their own spelling, take its place
// in the walk.
HostError HostPaths::Walk(const Located& name, std::size_t end, bool folder, Purpose purpose, HostEntry& entry) {
    WalkSteps steps(name.components, name.walked, end, folder || end <= name.walked);

    // The folder reached, built in the entry's own path, where the name of
    // the file in it goes after it once it is known.
    HostPathText& path = entry.path.text;
    HostNameText leaf;
    if (!path.Assign(name.start)) return Failed(HostOperation::Lookup, ENAMETOOLONG, name.start);
    OwnedFd here;

    // Where no link is on the way and every folder has the name's spelling,
    // the host finds the folder (or, for reading, the file) in one call. A
    // path too long for the host is left to the walk, which reports it.
    if (whole_path_open_ && !steps.EndsHere()) {
        const std::size_t folders = steps.NameLeft() - 1;
        bool fits = true;
        for (std::size_t i = 0; fits && i < folders; ++i) fits = AppendComponent(path, steps.NameComponent(i));
        int failure = ENAMETOOLONG;
        if (fits && purpose == Purpose::Read) {
            if (entry.path.Set(path.View(), steps.NameComponent(folders))) {
                int fd = calls_.OpenWithoutLinks(entry.path.WholeCStr(), kReadFlags);
                if (fd >= 0) {
                    entry.file = OwnedFd(calls_, fd);
                    return {};
                }
                failure = errno;
            }
        } else if (fits) {
            int fd = calls_.OpenWithoutLinks(path.CStr(), kFolderFlags);
            if (fd >= 0) {
                here = OwnedFd(calls_, fd);
                steps.SkipToLastName();
            } else {
                failure = errno;
            }
        }
        if (!here) {
            (void)path.Assign(name.start);
            if (failure == ENOSYS || failure == EPERM || failure == EINVAL || failure == E2BIG)
                whole_path_open_ = false;
        }
    }
    if (!here) {
        here = OwnedFd(calls_, calls_.OpenAt(AT_FDCWD, path.CStr(), kFolderFlags, 0));
        if (!here) return Failed(HostOperation::Lookup, errno, path.View());
    }

    int hops = 0;
    while (!steps.Empty()) {
        const Step step = steps.PopFront();
        const bool last = steps.Empty();

        if (!step.dos && (step.name == kHere || step.name.empty())) {
            if (!last) continue;
            // The folder reached is what the name stands for.
            if (purpose == Purpose::Folder) return {};
            return Failed(purpose == Purpose::Read ? HostOperation::OpenInput : HostOperation::OpenOutput, EISDIR,
                           path.View());
        }
        if (!step.dos && step.name == "..") {
            here = OwnedFd(calls_, calls_.OpenAt(here.Get(), "..", kFolderFlags, 0));
            if (!here) return Failed(HostOperation::Lookup, errno, path.View());
            CutToFolder(path);
            continue;
        }

        // The entry, opened as what it must be: a folder on the way, the file
        // itself to read; for writing only looked at. A link is refused by
        // each of these (O_NOFOLLOW), and then judged. A name longer than
        // the host takes is refused as the host refuses it.
        HostNameText spelled;
        std::string_view shown = step.name;  // the name as the messages give it
        bool by_case = !step.dos;  // a link's target has only its own spelling
        int failure = ENAMETOOLONG;
        struct stat st {};
        bool looked_at = false;  // st holds the entry (not followed)
        while (spelled.Assign(shown)) {
            shown = spelled.View();
            int fd = -1;
            if (!last) {
                fd = calls_.OpenAt(here.Get(), spelled.CStr(), kFolderFlags | O_NOFOLLOW, 0);
            } else if (purpose == Purpose::Read) {
                fd = calls_.OpenAt(here.Get(), spelled.CStr(), kReadFlags, 0);
            } else if (calls_.StatAt(here.Get(), spelled.CStr(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                looked_at = true;
                failure = S_ISLNK(st.st_mode) ? ELOOP : 0;
                break;
            }
            if (fd >= 0) {
                failure = 0;
                if (!last) {
                    here = OwnedFd(calls_, fd);
                    if (!AppendComponent(path, spelled.View()))
                        return Failed(HostOperation::Lookup, ENAMETOOLONG, JoinPath(path.View(), spelled.View()));
                } else {
                    entry.file = OwnedFd(calls_, fd);
                }
                break;
            }
            failure = errno;
            if (failure != ENOENT || by_case) break;
            by_case = true;
            std::optional<std::string> found = FindByCase(calls_, here.Get(), step.name);
            if (!found || !spelled.Assign(*found)) break;
            shown = spelled.View();
        }
        if (failure == 0) {
            if (last) {
                entry.exists = true;
                entry.st = st;
                (void)leaf.Assign(spelled.View());
            }
            continue;
        }

        // The entry's whole path, for the messages.
        auto at = [&] { return JoinPath(path.View(), shown); };
        if (failure == ENOTDIR || failure == ELOOP) {
            // A link, or (on the way) something that is no folder.
            if (!looked_at && calls_.StatAt(here.Get(), spelled.CStr(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                return Failed(HostOperation::Lookup, errno, at());
            if (!S_ISLNK(st.st_mode)) return Failed(HostOperation::Lookup, last ? failure : ENOTDIR, at());
            if (++hops > kMaxLinkHops) return Failed(HostOperation::Lookup, ELOOP, at());
            struct stat holder {};
            if (calls_.StatAt(here.Get(), "", &holder, AT_EMPTY_PATH) != 0)
                return Failed(HostOperation::Lookup, errno, path.View());
            if (LinkRefusal why = JudgeLink(st, holder, user_); why != LinkRefusal::None) {
                HostError refused = Failed(HostOperation::Lookup, 0, at());
                refused.failure = HostFailure::UntrustedLink;
                refused.refused.owner = UserName(st.st_uid);
                refused.refused.owner_id = st.st_uid;
                refused.refused.folder = path.View();
                refused.refused.why = why;
                return refused;
            }
            std::string& target = steps.KeepTarget();
            target.resize(PATH_MAX);
            ssize_t length = calls_.ReadLinkAt(here.Get(), spelled.CStr(), target.data(), target.size());
            if (length < 0) return Failed(HostOperation::Lookup, errno, at());
            if (length == 0) return Failed(HostOperation::Lookup, ENOENT, at());
            target.resize(static_cast<std::size_t>(length));
            // The target's components in the link's place; one that ends in
            // a folder ("dir/", "..") leaves that folder as the last step.
            std::vector<Step> expanded;
            const std::string_view components = target;
            for (std::size_t from = 0; from <= components.size();) {
                std::size_t slash = components.find('/', from);
                if (slash == std::string_view::npos) slash = components.size();
                if (slash > from) expanded.push_back({components.substr(from, slash - from), false});
                from = slash + 1;
            }
            if (last && (target.back() == '/' || expanded.empty() || expanded.back().name == kHere ||
                         expanded.back().name == ".."))
                expanded.push_back({kHere, false});
            steps.PushFront(expanded);
            if (target.front() == '/') {
                here = OwnedFd(calls_, calls_.OpenAt(AT_FDCWD, "/", kFolderFlags, 0));
                if (!here) return Failed(HostOperation::Lookup, errno, "/");
                (void)path.Assign("/");
            }
            continue;
        }
        if (failure == ENOENT && last && purpose == Purpose::Write) {
            // A new file, with the name's spelling (or the link's).
            (void)leaf.Assign(spelled.View());
            break;
        }
        if (last && purpose == Purpose::Read) {
            // A socket cannot be opened at all (ENXIO): it is told for what
            // it is, as a FIFO or device that did open is.
            if (failure == ENXIO && calls_.StatAt(here.Get(), spelled.CStr(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                if (HostError special = NotADiskFile(st, HostOperation::OpenInput, at())) return special;
            return Failed(HostOperation::OpenInput, failure, at());
        }
        return Failed(HostOperation::Lookup, failure, at());
    }
    if (purpose == Purpose::Folder) return {};
    // The file's whole path, which the host must take as one for the file
    // to be named by it.
    if (!entry.path.Set(path.View(), leaf.View()))
        return Failed(HostOperation::Lookup, ENAMETOOLONG, JoinPath(path.View(), leaf.View()));
    if (purpose == Purpose::Write) entry.folder = std::move(here);
    return {};
}

}  // namespace quorvex
