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
#include "platform/files/judged_file.h"
#include "platform/files/link_rule.h"
#include "platform/files/path_text.h"
#include "platform/files/user_names.h"

extern char** environ;

namespace quorvex {
namespace {

constexpr int kMaxLinkHops = 40;
// Each component is opened as a path only, without following a link: what
// it is and whose it is are then read from the descriptor. A folder held so
// needs no read permission, just as a walk by the kernel needs none.
constexpr int kEntryFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
// A folder opened by the host in one call (a root, "..", the folders of a
// path without links).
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
    // dos: the components are a DOS name's (a host path's are as spelt).
    WalkSteps(const NameComponents& components, std::size_t from, std::size_t end, bool here_last, bool dos)
        : components_(components), next_(from), end_(end), here_last_(here_last), dos_(dos) {}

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
        if (next_ < end_) return {components_[next_++], dos_};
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
    bool dos_;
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

DriveRoots DriveRootsFromEnvironment(std::string_view variable_prefix) {
    DriveRoots roots;
    const DriveRootViews views = DriveRootViewsFromEnvironment(variable_prefix);
    for (std::size_t i = 0; i < views.size(); ++i)
        if (views[i]) roots[i] = std::string(*views[i]);
    return roots;
}

// One pass over the environment for all 26 variables. As getenv would, the
// first entry of a name counts.
DriveRootViews DriveRootViewsFromEnvironment(std::string_view variable_prefix) {
    DriveRootViews roots;
    std::array<bool, 26> seen{};
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view item = *entry;
        if (!item.starts_with(variable_prefix)) continue;
        item.remove_prefix(variable_prefix.size());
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

HostPaths::HostPaths(const DriveRootViews& roots, std::string_view working_directory, int working_folder,
                     int working_folder_error, HostCalls& calls)
    : calls_(calls), working_folder_(working_folder), working_folder_error_(working_folder_error) {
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

uid_t HostPaths::User() {
    if (!user_) user_ = ::geteuid();
    return *user_;
}

const std::string_view* HostPaths::RootOf(char letter) const {
    if (letter < 'A' || letter > 'Z') return nullptr;
    const std::optional<std::string_view>& root = roots_[static_cast<std::size_t>(letter - 'A')];
    return root ? &*root : nullptr;
}

int HostPaths::RootFolder(char letter) {
    const std::size_t i = static_cast<std::size_t>(letter - 'A');
    // The working directory is the root itself: it is held already.
    if (!no_current_directory_ && *roots_[i] == host_current_) {
        if (working_folder_ == -1) errno = working_folder_error_;
        return working_folder_;
    }
    if (!root_folders_[i]) {
        HostPathText root;
        if (!root.Assign(*roots_[i])) {
            errno = ENAMETOOLONG;
            return -1;
        }
        root_folders_[i] = OwnedFd(calls_, calls_.OpenAt(AT_FDCWD, root.CStr(), kFolderFlags, 0));
    }
    return root_folders_[i].Get();
}

int HostPaths::SlashFolder() {
    if (!slash_folder_) slash_folder_ = OwnedFd(calls_, calls_.OpenAt(AT_FDCWD, "/", kFolderFlags, 0));
    return slash_folder_.Get();
}

namespace {

HostError DriveMissing(char letter) {
    HostError error = Failed(HostOperation::Lookup, 0);
    error.failure = HostFailure::NoSuchDrive;
    if (letter >= 'A' && letter <= 'Z') error.drive = letter;
    return error;
}

}  // namespace

HostDirectory HostPaths::CurrentDirectory(char drive) const {
    if (RootOf(drive) == nullptr) return {DriveMissing(drive)};
    if (drive == current_drive_ && no_current_directory_) {
        HostError error = Failed(HostOperation::Lookup, 0, working_directory_);
        error.failure = HostFailure::NoCurrentDirectory;
        error.drive = drive;
        // A variable set to a folder that is not there explains why no drive
        // holds the working directory: this drive's first, else another's.
        for (std::size_t i = 0; i <= roots_.size(); ++i) {
            const std::size_t letter = i == 0 ? static_cast<std::size_t>(drive - 'A') : i - 1;
            if (!roots_[letter]) continue;
            struct stat st {};
            const std::string root(*roots_[letter]);
            if (calls_.StatAt(AT_FDCWD, root.c_str(), &st, 0) == 0 || errno != ENOENT) continue;
            error.drive = static_cast<char>('A' + letter);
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
    error.drive = canonical_name[0];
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
    name.start_folder = letter;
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
        name.start_folder = kFromWorkingDirectory;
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

HostEntry HostPaths::ForReadingHostPath(std::string_view host_path) {
    HostEntry entry;
    Located name;
    name.dos = false;
    const bool absolute = host_path.starts_with('/');
    if (absolute) {
        name.start = "/";
        name.start_folder = kFromSlash;
    } else if (working_directory_.empty() && host_current_.empty()) {
        // The working directory is gone: a relative path leads nowhere.
        entry.error = Failed(HostOperation::OpenInput, ENOENT, host_path);
        return entry;
    } else {
        name.start = host_current_.empty() ? working_directory_ : host_current_;
        name.start_folder = kFromWorkingDirectory;
    }
    for (std::size_t from = 0; from <= host_path.size();) {
        std::size_t slash = host_path.find('/', from);
        if (slash == std::string_view::npos) slash = host_path.size();
        if (slash > from) name.components.push_back(host_path.substr(from, slash - from));
        from = slash + 1;
    }
    name.folder = name.components.empty() || host_path.ends_with('/');
    if (HostError error = Walk(name, name.components.size(), name.folder, Purpose::Read, entry))
        entry.error = std::move(error);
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

// What a walk knows as it goes: the steps left, the folder it holds (one of
// its own, or a held start: the working directory, a root, "/"), and that
// folder's host path, built in the entry's own path, where the name of the
// file in it goes after it once it is known.
struct HostPaths::WalkState {
    WalkState(const Located& name, std::size_t end, bool folder, Purpose why, HostEntry& found)
        : steps(name.components, name.walked, end, folder || end <= name.walked, name.dos),
          purpose(why),
          entry(found),
          path(found.path.text) {}

    int Here() const { return owned ? owned.Get() : held; }
    void MoveTo(OwnedFd folder) { owned = std::move(folder); }
    void MoveToHeld(int folder) {
        owned.Reset();
        held = folder;
    }
    // The entry's whole path, for the messages.
    std::string At(std::string_view name) const { return JoinPath(path.View(), name); }

    WalkSteps steps;
    const Purpose purpose;
    HostEntry& entry;
    HostPathText& path;
    OwnedFd owned;
    int held = -1;
    int hops = 0;
};

// A component opened from the folder held: the descriptor on which all that
// is decided about it is decided, what it is by that descriptor, and the
// spelling it was found under.
struct HostPaths::Component {
    OwnedFd fd;
    struct stat st {};
    HostNameText spelled;
};

HostError HostPaths::Walk(const Located& name, std::size_t end, bool folder, Purpose purpose, HostEntry& entry) {
    WalkState walk(name, end, folder, purpose, entry);
    bool done = false;
    if (HostError error = StartWalk(name, walk, done)) return error;
    while (!done && !walk.steps.Empty()) {
        const Step step = walk.steps.PopFront();
        const bool last = walk.steps.Empty();
        if (!step.dos && (step.name == kHere || step.name.empty())) {
            if (last) return EndsInFolder(walk);
            continue;
        }
        if (!step.dos && step.name == "..") {
            if (HostError error = StepUp(walk)) return error;
            continue;
        }
        Component component;
        const int failure = OpenComponent(walk, step.name, step.dos, component);
        if (failure == 0 && S_ISLNK(component.st.st_mode)) {
            if (HostError refused = JudgeLink(walk, component)) return refused;
            if (HostError error = FollowLink(walk, component, last)) return error;
            continue;
        }
        if (last) return LastName(walk, component, failure);
        if (failure != 0) return Failed(HostOperation::Lookup, failure, walk.At(component.spelled.View()));
        if (HostError error = StepInto(walk, component)) return error;
    }
    return {};
}

HostError HostPaths::StartWalk(const Located& name, WalkState& walk, bool& done) {
    if (!walk.path.Assign(name.start)) return Failed(HostOperation::Lookup, ENAMETOOLONG, name.start);
    int start = -1;
    if (name.start_folder == kFromSlash)
        start = SlashFolder();
    else if (name.start_folder != kFromWorkingDirectory)
        start = RootFolder(name.start_folder);
    else if ((start = working_folder_) == -1)
        errno = working_folder_error_;  // why it could not be opened when the paths were made
    if (start == -1) return Failed(HostOperation::Lookup, errno, name.start);
    walk.MoveToHeld(start);
    done = whole_path_open_ && !walk.steps.EndsHere() && WholePathOpen(start, walk);
    return {};
}

// Where no link is on the way and every folder has the name's spelling, the
// host finds the folder (or, for reading, the file) in one call from the
// held folder, following no link at all. A path too long for the host, a
// link, a name in another case, a file to read with more than one hard link
// (whose folder must be known to judge it) are left to the walk.
bool HostPaths::WholePathOpen(int start, WalkState& walk) {
    const bool read = walk.purpose == Purpose::Read;
    const std::size_t count = walk.steps.NameLeft() - (read ? 0 : 1);
    if (count == 0) return false;
    HostPathText relative;
    for (std::size_t i = 0; i < count; ++i)
        if ((i > 0 && !relative.Append("/")) || !relative.Append(walk.steps.NameComponent(i))) return false;
    const std::size_t start_size = walk.path.Size();
    bool fits = true;
    for (std::size_t i = 0; fits && i + (read ? 1 : 0) < count; ++i)
        fits = AppendComponent(walk.path, walk.steps.NameComponent(i));
    if (!fits) {
        walk.path.Truncate(start_size);
        return false;
    }
    const int fd = calls_.OpenWithoutLinks(start, relative.CStr(), read ? kReadFlags : kFolderFlags);
    OwnedFd opened(calls_, fd);
    if (fd < 0) {
        if (errno == ENOSYS || errno == EPERM || errno == EINVAL || errno == E2BIG) whole_path_open_ = false;
        walk.path.Truncate(start_size);
        return false;
    }
    if (!read) {
        walk.MoveTo(std::move(opened));
        walk.steps.SkipToLastName();
        return false;
    }
    // A file with more than one hard link is judged with its folder, which
    // only the walk holds.
    HostEntry& entry = walk.entry;
    struct stat st {};
    if (calls_.StatAt(fd, "", &st, AT_EMPTY_PATH) != 0 || (S_ISREG(st.st_mode) && st.st_nlink > 1) ||
        !entry.path.Set(walk.path.View(), walk.steps.NameComponent(count - 1))) {
        walk.path.Truncate(start_size);
        return false;
    }
    entry.st = st;
    entry.file = std::move(opened);
    return true;
}

int HostPaths::OpenComponent(WalkState& walk, std::string_view name, bool dos, Component& component) {
    auto open = [&] {
        component.fd = OwnedFd(calls_, calls_.OpenAt(walk.Here(), component.spelled.CStr(), kEntryFlags, 0));
        if (!component.fd) return errno;
        return calls_.StatAt(component.fd.Get(), "", &component.st, AT_EMPTY_PATH) == 0 ? 0 : errno;
    };
    if (!component.spelled.Assign(name)) return ENAMETOOLONG;
    const int failure = open();
    // A link's target has only its own spelling; a DOS name's component is
    // found regardless of case where its spelling is not there.
    if (failure != ENOENT || !dos) return failure;
    std::optional<std::string> found = FindByCase(calls_, walk.Here(), name);
    if (!found || !component.spelled.Assign(*found)) return ENOENT;
    return open();
}

HostError HostPaths::JudgeLink(WalkState& walk, const Component& link) {
    struct stat holder {};
    if (calls_.StatAt(walk.Here(), "", &holder, AT_EMPTY_PATH) != 0)
        return Failed(HostOperation::Lookup, errno, walk.path.View());
    const LinkRefusal why = quorvex::JudgeLink(link.st, holder, User());
    if (why == LinkRefusal::None) return {};
    HostError refused = Failed(HostOperation::Lookup, 0, walk.At(link.spelled.View()));
    refused.failure = HostFailure::UntrustedLink;
    refused.refused.owner = UserName(link.st.st_uid);
    refused.refused.owner_id = link.st.st_uid;
    refused.refused.folder = walk.path.View();
    refused.refused.why = why;
    return refused;
}

// The target, read from the link's own descriptor, takes the link's place
// in the walk, its components in their own spelling; one that ends in a
// folder ("dir/", "..") leaves that folder as the last step.
HostError HostPaths::FollowLink(WalkState& walk, const Component& link, bool last) {
    if (++walk.hops > kMaxLinkHops) return Failed(HostOperation::Lookup, ELOOP, walk.At(link.spelled.View()));
    std::string& target = walk.steps.KeepTarget();
    target.resize(PATH_MAX);
    const ssize_t length = calls_.ReadLinkAt(link.fd.Get(), "", target.data(), target.size());
    if (length <= 0)
        return Failed(HostOperation::Lookup, length == 0 ? ENOENT : errno, walk.At(link.spelled.View()));
    target.resize(static_cast<std::size_t>(length));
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
    walk.steps.PushFront(expanded);
    if (target.front() == '/') {
        const int slash = SlashFolder();
        if (slash == -1) return Failed(HostOperation::Lookup, errno, "/");
        walk.MoveToHeld(slash);
        (void)walk.path.Assign("/");
    }
    return {};
}

HostError HostPaths::StepInto(WalkState& walk, Component& folder) {
    const std::string_view name = folder.spelled.View();
    if (!S_ISDIR(folder.st.st_mode)) return Failed(HostOperation::Lookup, ENOTDIR, walk.At(name));
    if (!AppendComponent(walk.path, name)) return Failed(HostOperation::Lookup, ENAMETOOLONG, walk.At(name));
    walk.MoveTo(std::move(folder.fd));
    return {};
}

HostError HostPaths::StepUp(WalkState& walk) {
    OwnedFd up(calls_, calls_.OpenAt(walk.Here(), "..", kFolderFlags, 0));
    if (!up) return Failed(HostOperation::Lookup, errno, walk.path.View());
    walk.MoveTo(std::move(up));
    CutToFolder(walk.path);
    return {};
}

// The walk ends in the folder reached: what the name stands for where a
// folder is asked for, else no file.
HostError HostPaths::EndsInFolder(WalkState& walk) {
    if (walk.purpose == Purpose::Folder) return {};
    return Failed(walk.purpose == Purpose::Read ? HostOperation::OpenInput : HostOperation::OpenOutput, EISDIR,
                  walk.path.View());
}

// The file itself (not a link: that was followed), or the failure of its
// open. For writing, a file that is not there is a new one, with the name's
// spelling (or the link's); its folder goes to the entry, as a descriptor of
// its own.
HostError HostPaths::LastName(WalkState& walk, Component& file, int failure) {
    HostEntry& entry = walk.entry;
    const std::string_view name = file.spelled.View();
    const bool read = walk.purpose == Purpose::Read;
    if (failure != 0 && (read || failure != ENOENT))
        return Failed(read ? HostOperation::OpenInput : HostOperation::Lookup, failure, walk.At(name));
    if (!entry.path.Set(walk.path.View(), name))
        return Failed(HostOperation::Lookup, ENAMETOOLONG, walk.At(name));
    if (read) return OpenToRead(walk, file);
    entry.exists = failure == 0;
    if (entry.exists) {
        entry.st = file.st;
        entry.file = std::move(file.fd);
    }
    if (!walk.owned) {
        walk.owned = OwnedFd(calls_, calls_.OpenAt(walk.Here(), ".", kFolderFlags, 0));
        if (!walk.owned) return Failed(HostOperation::Lookup, errno, walk.path.View());
    }
    entry.folder = std::move(walk.owned);
    return {};
}

// A regular file to read (its whole path now in the entry), opened for
// reading from the descriptor it was judged on (judged_file.h); anything
// else stays open as a path only, for NotADiskFile() to refuse. A file with
// more than one hard link, in a folder open to others, is refused: anyone
// who may write that folder could have linked another's file there.
HostError HostPaths::OpenToRead(WalkState& walk, Component& file) {
    HostEntry& entry = walk.entry;
    entry.st = file.st;
    const std::string_view path = entry.path.Whole();
    if (!S_ISREG(file.st.st_mode)) {
        entry.file = std::move(file.fd);
        return {};
    }
    if (file.st.st_nlink > 1) {
        struct stat holder {};
        if (calls_.StatAt(walk.Here(), "", &holder, AT_EMPTY_PATH) != 0)
            return Failed(HostOperation::OpenInput, errno, entry.path.Folder());
        if (LinkRefusal why = JudgeFolder(holder, User()); why != LinkRefusal::None) {
            HostError refused = Failed(HostOperation::OpenInput, 0, path);
            refused.failure = HostFailure::SharedLinks;
            refused.refused.owner = UserName(file.st.st_uid);
            refused.refused.owner_id = file.st.st_uid;
            refused.refused.folder = entry.path.Folder();
            refused.refused.why = why;
            refused.refused.links = file.st.st_nlink;
            return refused;
        }
    }
    entry.file =
        OwnedFd(calls_, OpenJudged(calls_, file.fd.Get(), file.st, walk.Here(), file.spelled.CStr(), kReadFlags));
    if (!entry.file) return Failed(HostOperation::OpenInput, errno, path);
    return {};
}

}  // namespace quorvex
