#pragma once
// DOS names turned into host files: the drive map, and the walk from a
// drive's root to the file by which reading and writing alike reach the host.
//
// Drive X: is the folder its variable (the program's prefix and the letter)
// names (C: is "/" when unset). The current drive is the one whose root
// holds the working directory (the longest such root), its current
// directory the working directory below that root; every other drive stands
// at its root. Where no root holds the working directory, or it is gone, C:
// is current and has no current directory.
//
// A component is found in its exact spelling, else as the first entry in byte
// order that differs from it only in the case of a to z; a file being created
// gets the canonical spelling. Blanks ending a name or an extension are no
// part of it, and a last component that is a DOS device name
// (dos/device_names.h) is that device (host_devices.h).
//
// One lookup per decision. Every walk starts from a folder held open: the
// working directory, opened once at start as "." (the folder the program
// was started in, not its path), or a drive's root, opened once, when first
// needed, from its variable (the SysOp's own setting: links in it are
// followed as given).
// Each component is opened once from the folder the walk holds, as a path
// only and without following a link (O_PATH | O_NOFOLLOW), and everything
// decided about it is decided on that descriptor: its kind and owner by
// fstat, a link's target by readlinkat on the descriptor itself, the
// holding folder's owner and bits by fstat of the folder held. No name is
// looked up a second time for the same decision, so another user renaming
// entries meanwhile changes nothing the walk has judged. A symbolic link on
// the way, a folder or the file itself, is followed only as link_rule.h
// allows; any other is refused before anything is opened or created
// (HostFailure::UntrustedLink). Where no link is on the way, the host may
// take the whole rest of the path in one call from the held folder, one that
// follows no link at all; where it refuses, the walk goes component by
// component as above.
//
// A file opened for reading that has more than one hard link, and stands in
// a folder the link rule calls open to others, is refused
// (HostFailure::SharedLinks): anyone who may write that folder could have
// linked a file of any other place there.
//
// Paths are built in place, in buffers of the host's limits: a file whose
// whole host path is longer than the host takes a path (PATH_MAX with its
// NUL) is refused as too long for it (HostFailure::NameTooLong), as the host
// itself refuses such a path.
#include <limits.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <forward_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/host_calls.h"
#include "platform/files/host_files.h"
#include "platform/text/bounded_text.h"

namespace quorvex {

// The host folder of each drive's root, 'A' to 'Z'; nullopt where the drive
// does not exist.
using DriveRoots = std::array<std::optional<std::string>, 26>;
// The same as views of texts the caller keeps while it hands them over.
using DriveRootViews = std::array<std::optional<std::string_view>, 26>;

// The drives the environment names, each in the variable of the prefix
// given and its letter ("QUORVEX_DRIVE_" and "D"). A variable set to the
// empty text counts as not set.
DriveRoots DriveRootsFromEnvironment(std::string_view variable_prefix);
// The same as views of the environment's own texts.
DriveRootViews DriveRootViewsFromEnvironment(std::string_view variable_prefix);

// A disk-file name opens only a regular file: a folder is refused as a
// folder (IsAFolder), a FIFO, socket or device as a special file, which
// the DOS device names alone stand for. No failure for a regular file.
HostError NotADiskFile(const struct stat& st, HostOperation operation, std::string_view path);

// The longest host path the host takes, held in place.
using HostPathText = BoundedText<PATH_MAX>;
// The longest name of one entry the host takes.
using HostNameText = BoundedText<NAME_MAX + 1>;

// A file's host path, with where its name starts in it: the folder that
// holds it is what comes before the name ("/" for a file in the root). The
// buffer comes last, so that making one writes only its first bytes.
struct HostFilePath {
    std::size_t leaf_at = 0;
    HostPathText text{};

    // The folder's path and the file's name in it, with one slash between
    // (the folder may be what text holds already); false (and nothing
    // changed) where the whole is longer than the host takes a path.
    [[nodiscard]] bool Set(std::string_view folder, std::string_view leaf);

    std::string_view Whole() const { return text.View(); }
    const char* WholeCStr() const { return text.CStr(); }
    std::string_view Folder() const { return text.View().substr(0, leaf_at > 1 ? leaf_at - 1 : leaf_at); }
    std::string_view Leaf() const { return text.View().substr(leaf_at); }
    const char* LeafCStr() const { return text.CStr() + leaf_at; }
};

// A canonical name found on the host.
// The path comes last, so that what is written of an entry (its other
// members and the start of the path) lies together, on as few pages as can
// be.
struct HostEntry {
    HostError error;
    // A DOS device name: the host path of its device, "" where this host
    // has none. Nothing else is set then.
    std::optional<std::string_view> device{};
    // Writing: the folder that holds the file (open as a path only).
    OwnedFd folder{};
    bool exists = false;
    // The entry itself (never a link) where it exists, as its descriptor
    // gives it.
    struct stat st {};
    // Reading: a regular file, open for reading only; anything else open as
    // a path only (NotADiskFile() refuses it). Writing: the file where it
    // exists, open as a path only.
    OwnedFd file{};
    // The file's host path, with its name in the folder (the host's
    // spelling where it exists, else the canonical one or a link's).
    HostFilePath path{};
};

// The components of a name, as views of the text they were taken from; the
// first eight held inline, any more (a deep folder, a deep current
// directory) on the heap. A component that had to be made anew (blanks
// taken out of its middle) is kept here.
class NameComponents {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view operator[](std::size_t i) const { return i < kInline ? inline_[i] : more_[i - kInline]; }
    std::string_view back() const { return (*this)[size_ - 1]; }
    // The component must outlive this list.
    void push_back(std::string_view component) {
        if (size_ < kInline)
            inline_[size_] = component;
        else
            more_.push_back(component);
        ++size_;
    }
    void push_back_kept(std::string component) { push_back(kept_.emplace_front(std::move(component))); }

private:
    static constexpr std::size_t kInline = 8;
    std::array<std::string_view, kInline> inline_{};
    std::vector<std::string_view> more_{};
    std::forward_list<std::string> kept_{};
    std::size_t size_ = 0;
};

class HostPaths {
public:
    // The working directory is a real path (as getcwd gives it), or "" when
    // it cannot be had; working_folder is that folder itself, held by the
    // caller for as long as the paths (-1 where it could not be opened, and
    // working_folder_error then why: gone, or no descriptor left, say).
    HostPaths(const DriveRootViews& roots, std::string_view working_directory, int working_folder,
              int working_folder_error, HostCalls& calls);
    // The drives' texts are held inside: it stays where it was made.
    HostPaths(const HostPaths&) = delete;
    HostPaths& operator=(const HostPaths&) = delete;

    char CurrentDrive() const { return current_drive_; }
    HostDirectory CurrentDirectory(char drive) const;

    // The file opened for reading only, without following a last link of
    // its own (any link on the way passes the link rule first).
    HostEntry ForReading(std::string_view canonical_name);
    // The same for a host path as given (absolute, or below the working
    // directory), each component in its own spelling.
    HostEntry ForReadingHostPath(std::string_view host_path);
    // The folder that holds the file, and the file as it stands there.
    HostEntry ForWriting(std::string_view canonical_name);
    // Whether the folder that would hold the named file exists (its drive
    // mapped, every folder of the path there); nothing is opened or made.
    HostError FindFolder(std::string_view canonical_name);

    // The DOS name under which the drive with the longest root that holds
    // a host path (absolute, tidied) has it, "" where none holds it; and a
    // letter that no variable maps (0 where all are).
    std::string DosNameOf(std::string_view host_path) const;
    char FreeDrive() const;

    // The running user, whose links and settings files are trusted, as
    // root's are: asked of the host once, when first needed (it does not
    // change in a run).
    uid_t User();

    // The host calls the walk makes, for those who go on from its result.
    HostCalls& Calls() const { return calls_; }

private:
    // A root that does not hold the working directory kept as its real
    // path where it exists (apart, so that the buffers it takes are on the
    // stack only while it runs).
    [[gnu::noinline]] std::string_view KeepRealFolder(std::string_view root);

    // The drives' roots and the working directory, kept once at start in a
    // buffer that holds those of any usual host (a few folders' paths); any
    // that do not fit go on the heap. The buffer comes last, so that the
    // bytes of it in use lie next to the rest of the paths' state, on the
    // same page; it is no bigger than that, so that the file services' other
    // state (kept after the paths) is on that page or the next.
    class Texts {
    public:
        // Room for size bytes that stay for as long as the paths.
        char* Make(std::size_t size);
        std::string_view Keep(std::string_view text);

    private:
        static constexpr std::size_t kInline = 1024;
        std::size_t used_ = 0;
        std::forward_list<std::string> more_{};
        char inline_[kInline];
    };

    // A canonical name taken apart, before anything is asked of the host.
    struct Located {
        HostError error;
        std::optional<std::string_view> device;
        NameComponents components;  // views of the canonical name
        bool folder = false;  // the name ends in a separator, or names the root
        bool dos = true;      // a DOS name's components, else a host path's (as spelt)
        // The leading components that are the current directory's, whose
        // host folder is known (0 where the name is elsewhere), and the host
        // folder the rest starts from: that folder, or the drive's root.
        std::size_t walked = 0;
        std::string_view start;
        // The held folder the walk starts from: a drive's letter for its
        // root, kFromWorkingDirectory, or kFromSlash for the host's root.
        char start_folder = kFromWorkingDirectory;
    };
    static constexpr char kFromWorkingDirectory = 0;
    static constexpr char kFromSlash = '/';

    enum class Purpose { Read, Write, Folder };
    struct WalkState;
    struct Component;

    // The host folder of a drive's root, null where the drive does not
    // exist.
    const std::string_view* RootOf(char letter) const;
    Located Locate(std::string_view canonical_name) const;
    HostError RootExplained(std::string_view canonical_name, HostError error) const;
    // The walk to a file for reading or writing, its refusal in the entry.
    HostEntry ForFile(std::string_view canonical_name, Purpose purpose);

    // The walk of the name's components from walked to end, each a folder
    // but the last (unless folder: then the last too, and the result is that
    // folder). What it found goes into entry; its refusal is the result.
    HostError Walk(const Located& name, std::size_t end, bool folder, Purpose purpose, HostEntry& entry);
    // The steps of a walk, each deciding on descriptors alone:
    // the held folder it starts from, and (done) the rest of the path taken
    // in one call where the host takes it;
    HostError StartWalk(const Located& name, WalkState& walk, bool& done);
    bool WholePathOpen(int start, WalkState& walk);
    // a component opened once from the folder held, as a path only (0, or
    // the host's errno);
    int OpenComponent(WalkState& walk, std::string_view name, bool dos, Component& component);
    // a link judged by the rule, with its holding folder's status through
    // the held folder, and followed by the target read from its descriptor;
    HostError JudgeLink(WalkState& walk, const Component& link);
    HostError FollowLink(WalkState& walk, const Component& link, bool last);
    // a folder stepped into (its descriptor held from then on), or ".." of
    // a link's target;
    HostError StepInto(WalkState& walk, Component& folder);
    HostError StepUp(WalkState& walk);
    // the last name: the file to read or write, or the folder reached.
    HostError LastName(WalkState& walk, Component& file, int failure);
    HostError OpenToRead(WalkState& walk, Component& file);
    HostError EndsInFolder(WalkState& walk);

    // The held folders walks start from: a drive's root, opened once from
    // its variable's folder when first needed (the working directory where
    // that is the root), and "/" for a link's absolute target. -1, with
    // errno, where it cannot be opened.
    int RootFolder(char letter);
    int SlashFolder();

    HostCalls& calls_;
    std::optional<uid_t> user_;
    // Each drive's root, held in texts_; every drive but the current one
    // stands at its root.
    std::array<std::optional<std::string_view>, 26> roots_;
    std::array<OwnedFd, 26> root_folders_;
    OwnedFd slash_folder_;
    int working_folder_;
    int working_folder_error_;
    char current_drive_ = 0;
    bool no_current_directory_ = false;
    // The current drive's current directory: canonical components joined
    // by "\", and as components (none where it has no current directory);
    // and the host folder they stand for, the working directory.
    std::string_view current_;
    NameComponents current_components_;
    std::string_view host_current_;
    std::string_view working_directory_;  // when it is on no drive
    // Whether the host has the one-call open that refuses every link
    // (openat2), which takes a whole path at once where no link is on it.
    bool whole_path_open_ = true;
    // Last, with its buffer at its end (see Texts).
    Texts texts_;
};

}  // namespace quorvex
