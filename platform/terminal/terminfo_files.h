#pragma once
// Finding and reading a terminal's compiled terminfo entry, as the
// terminal's other programs find it: the folders TERMINFO, ~/.terminfo, the
// list in TERMINFO_DIRS, /etc/terminfo, /lib/terminfo and /usr/share/terminfo,
// in that order, and in each the entry under the folder of its name's first
// letter (x/xterm) or of that letter's hexadecimal code (78/xterm).
//
// TERM comes from outside: a name with '/' or ".." in it, or one longer
// than a file name can be, names no entry, so it never reaches a file
// outside those folders. A file is read only when it is a regular file
// (never a FIFO or a device, which could hold the program up) no larger
// than an entry can be.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

// The places to look, from the environment (empty when unset).
struct TerminfoPlaces {
    std::string_view terminfo;       // TERMINFO
    std::string_view home;           // HOME
    std::string_view terminfo_dirs;  // TERMINFO_DIRS, folders separated by ':'
};

// The places of the running program's environment.
TerminfoPlaces TerminfoPlacesFromEnvironment();

// Whether TERM can name an entry file.
bool IsTerminalName(std::string_view term);

// The paths that may hold the entry for term, in the order they are tried;
// none for a name that cannot be one.
std::vector<std::string> TerminfoCandidates(std::string_view term, const TerminfoPlaces& places);

// The bytes of the first candidate that is a compiled entry; nullopt when
// there is none.
std::optional<std::string> ReadTerminfoEntry(std::string_view term, const TerminfoPlaces& places);

}  // namespace quorvex
