#pragma once
// What the host file system refused, in its own terms: the kind of failure
// and what was being done when it came. The file services turn the two
// into a run-time error number (console/host_failure_numbers.h); nothing
// here knows those numbers.
#include <cstdint>
#include <string>

namespace quorvex {

enum class HostFailure : std::uint8_t {
    None,
    NoSuchDrive,         // the drive letter stands for no host folder
    NoCurrentDirectory,  // the working directory is on no mapped drive, or gone
    NoSuchDevice,        // a device this host does not have (ENXIO, ENODEV)
    Missing,             // no entry of that name (ENOENT)
    NotAFolder,          // a file, or a loop of links, where a folder was wanted
    NameTooLong,
    AccessRefused,  // permissions (EACCES, EPERM), a folder not empty
    IsAFolder,      // a folder where a file was wanted
    AlreadyExists,
    ReadOnlyMedium,  // a read-only file system
    InUse,           // a running program's file, a busy device
    TryAgain,        // a lock held elsewhere, a device not ready (EAGAIN)
    NoSpace,         // the file system or the quota is full
    FileTooBig,      // the process's file-size limit
    TooManyOpen,     // no descriptor left in the process or the system
    OutOfMemory,
    TimedOut,
    IoError,  // the medium, a broken pipe, and what cannot happen (EBADF)
    // Refused by the program itself, to keep other users from choosing what
    // it opens (HostError::refused says more):
    UntrustedLink,  // a symbolic link another user could have planted
    SpecialFile,    // a FIFO, socket or device where a disk file was named
    SharedFile,     // another user's file with more hard links, not written in place
    UntrustedSettings,  // a file that chooses what is written, that another user owns or may write
    SharedLinks,        // a file to read with more hard links, in a folder others may write
    Other,
};

// What the host's user should hear of although nothing failed.
enum class HostNotice : std::uint8_t {
    None,
    // A file written in place while another program kept a lock on it
    // longer than a run of this program waits: written all the same, so
    // that no reader can keep the file from being written.
    WrittenThoughLocked,
};

// What the host was doing.
enum class HostOperation : std::uint8_t {
    Lookup,       // walking the folders of a path
    OpenInput,    // opening the file itself for reading
    OpenOutput,   // opening an existing file or device for writing
    Create,       // creating a new file
    Read,
    Write,        // writing to a disk file
    DeviceWrite,  // writing to a character device or FIFO
    Commit,       // flushing, closing and putting a finished file in place
};

// Why a symbolic link is not followed (link_rule.h); None when it is.
enum class LinkRefusal : std::uint8_t {
    None,
    FolderOfAnotherUser,  // the folder that holds it belongs to someone else
    FolderGroupWritable,  // that folder's group may write it
    FolderOpenToAll,      // everyone may write that folder (sticky or not)
};

// Why a file that chooses which files the program writes is not read
// (settings_rule.h); None when it is.
enum class SettingsRefusal : std::uint8_t {
    None,
    AnotherUsersFile,  // it belongs to neither the running user nor root
    GroupWritable,     // its group may write it
    WritableByAll,     // everyone may write it
};

// What kind of special file stood where a disk file was named.
enum class SpecialKind : std::uint8_t { None, Fifo, Socket, CharacterDevice, BlockDevice };

// What a refused link or file was.
struct RefusedEntry {
    std::string owner{};         // the owner's user name, "" when unknown
    unsigned long owner_id = 0;  // the owner's user number
    std::string folder{};        // UntrustedLink, SharedLinks: the folder that holds it
    LinkRefusal why = LinkRefusal::None;  // UntrustedLink, SharedLinks: what that folder is
    SpecialKind kind = SpecialKind::None;  // SpecialFile
    unsigned long links = 0;               // SharedFile, SharedLinks: its hard links
    SettingsRefusal settings = SettingsRefusal::None;  // UntrustedSettings
};

struct HostError {
    HostFailure failure = HostFailure::None;
    HostOperation operation = HostOperation::Lookup;
    // The host path the failure concerns, where there is one: the first
    // folder of a path that is missing, the file or folder refused.
    std::string path{};
    // For a drive without a folder or a working directory outside every
    // drive: the drive ('A' to 'Z') whose variable's setting mends it, 0
    // where none does.
    char drive = 0;
    // UntrustedLink, SpecialFile, SharedFile, UntrustedSettings, SharedLinks:
    // what was refused (path is the link or the file).
    RefusedEntry refused{};
    // Where the failure comes from the drive's root itself not being there:
    // the folder the variable names, which does not exist.
    std::string missing_root{};
    // With no failure: what is worth saying all the same (a close's).
    HostNotice notice = HostNotice::None;

    explicit operator bool() const { return failure != HostFailure::None; }
};

// The kind of failure an errno stands for.
HostFailure HostFailureOf(int errno_value);

}  // namespace quorvex
