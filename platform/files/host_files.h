#pragma once
// The host file system as the file services see it. Names are canonical DOS
// names ("C:\BBS\QUORVEX.CFG": drive, components separated by "\" or "/",
// upper case); the host layer maps them onto host paths. Every failure comes
// back as what the host refused and while doing what (host_errors.h); the
// file services turn that into a run-time error number.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/host_errors.h"

namespace quorvex {

struct HostOpen {
    HostError error;           // no failure when opened
    int handle = -1;           // valid when opened
    bool char_device = false;  // a terminal, the null device, a FIFO...
    // The host path opened (for messages), valid until the next call on
    // the host files.
    std::string_view path{};
};

struct HostTransfer {
    HostError error;        // no failure when the call succeeded
    std::size_t count = 0;  // bytes moved; for a read, 0 is the end of data
};

struct HostDirectory {
    HostError error;  // NoSuchDrive, or NoCurrentDirectory
    // Canonical components joined by backslashes, without a leading or
    // trailing one ("" at the root).
    std::string directory{};
};

// A host path as the drives see it ("/srv/dos/c/PCB/x.dat", "~/x.dat").
struct HostPlace {
    std::string host_path{};  // with a leading ~ made the home folder it stands for
    // The DOS name under which a mapped drive holds it ("C:\PCB\X.DAT"),
    // "" where none does.
    std::string dos_name{};
    // Where none does: a drive letter no variable maps, to map one to its
    // folder (0 when every letter is taken), and whether that folder exists.
    char free_drive = 0;
    bool folder_exists = false;
};

// An entry found on the host.
struct HostFound {
    std::string path;
    bool folder = false;
};

class HostFiles {
public:
    virtual ~HostFiles() = default;

    // The drive letter ('A' to 'Z') the process stands on.
    virtual char CurrentDrive() = 0;
    // The current directory of a drive, or why it cannot be had.
    virtual HostDirectory CurrentDirectory(char drive) = 0;

    // Opens an existing file for reading only.
    virtual HostOpen OpenInput(std::string_view canonical_name) = 0;
    // Opens for reading only a file whose content chooses which files the
    // program writes (its configuration). A host whose files have owners
    // refuses one that another user could have chosen (UntrustedSettings);
    // a host without owners opens it as any other.
    virtual HostOpen OpenSettings(std::string_view canonical_name) { return OpenInput(canonical_name); }
    // Opens for reading only an existing file named by a host path as given
    // (absolute, or relative to the working directory), found by the same
    // rules as a DOS name's file but in its own spelling. A host without
    // such paths has no such file.
    virtual HostOpen OpenHostPathInput(std::string_view host_path) {
        return {{HostFailure::Missing, HostOperation::OpenInput, std::string(host_path), {}, {}}};
    }
    // Opens a file for writing. A disk file keeps its old content until
    // Close() succeeds, which replaces it whole with what was written (where
    // the host cannot make a new file beside it, until the first write).
    virtual HostOpen OpenOutput(std::string_view canonical_name) = 0;
    // Opens the program's configuration for writing, as OpenOutput; a new
    // one is made writable by its owner alone, so that OpenSettings, which
    // refuses a configuration others may write, takes it on the next run.
    virtual HostOpen OpenSettingsOutput(std::string_view canonical_name) { return OpenOutput(canonical_name); }

    // Whether the folder that would hold the named file exists (its drive
    // mapped, every folder of the path there); nothing is opened or made.
    virtual HostError FindFolder(std::string_view canonical_name) = 0;

    // For the advice of standard-error lines; nothing is opened or made.
    // Where a host path lies on the drives (a host without drives: nowhere).
    virtual HostPlace PlaceOfHostPath(std::string_view path) { return {std::string(path), {}, 0, false}; }
    // The entry a name of canonical components leads to, found as every
    // name is (its spelling, else regardless of case), whatever the name
    // rules would make of it; nullopt where there is none.
    virtual std::optional<HostFound> FindEntry(std::string_view name) {
        (void)name;
        return std::nullopt;
    }
    // Whether a drive's root is the one it has when its variable is unset
    // (C: as the host's root folder).
    virtual bool RootByDefault(char drive) {
        (void)drive;
        return false;
    }

    virtual HostTransfer Read(int handle, char* buffer, std::size_t size) = 0;
    virtual HostTransfer Write(int handle, const char* data, std::size_t size) = 0;

    // Finishes with a handle: an output disk file is made durable and put in
    // place of the old one. The handle is freed whatever the result.
    virtual HostError Close(int handle) = 0;
    // Gives a handle up: an output disk file is thrown away and the old file
    // stays as it was. Never fails.
    virtual void Abandon(int handle) = 0;
};

}  // namespace quorvex
