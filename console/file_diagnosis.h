#pragma once
// What standard error says when a file could not be had, once the terminal
// is back: the DOS name (as the utility gave it, and canonical where that
// differs), the host path it was mapped to, and what to do about it, in the
// program's words where its command or its setup mends it. The
// screen's report stays the run-time error's own message. Every piece of
// outside data in these lines goes through console/standard_error_quoting.h.
//
// Like every function that only an error end or a warning calls, these are
// marked cold: the compiler keeps them small and apart from the code of a
// normal run, whose pages are then fewer.
#include <string>
#include <string_view>

#include "console/file_names.h"
#include "console/program_texts.h"
#include "platform/files/host_errors.h"
#include "platform/files/host_files.h"

namespace quorvex {

struct FileConcerned {
    std::string_view dos_name;   // as the utility gave it
    std::string_view canonical;  // "" when the name rules refused it
    std::string_view host_path;  // where the host found it, "" when unknown
    bool configuration = false;  // the program's configuration, which its setup writes
};

// A name the name rules refused: which rule.
[[gnu::cold]] std::string NameDiagnosis(const ProgramTexts& program, std::string_view dos_name,
                                        const CanonicalName& refused);

// A refusal of the host, at the open, a read, a write or the close.
[[gnu::cold]] std::string HostDiagnosis(const ProgramTexts& program, const FileConcerned& file, const HostError& error);

// What a close the host carried out has to say all the same (the notice
// of the HostError it returned).
[[gnu::cold]] std::string HostNoticeText(const FileConcerned& file, const HostError& done);

// A run-time error met without the host refusing anything: a line too long
// (5) or out of memory for it (14), nothing to read (62), a write that came
// up short (61 on a disk, 57 on a device).
[[gnu::cold]] std::string FileDiagnosis(const ProgramTexts& program, const FileConcerned& file, int number);

// "NAME (CANONICAL): ", as every line about a file starts.
[[gnu::cold]] std::string FileNamed(const FileConcerned& file);

// A name that the rule of the ninth character changed (typed "boardfiles",
// looked up as "BOARDFIL.ES") while the host holds an entry spelt as typed,
// at host_path: a folder, or the file itself.
[[gnu::cold]] std::string LongNameNote(std::string_view typed, std::string_view looked_up, std::string_view host_path,
                                       bool folder);

// An answer that starts with "/" or "~" and leads nowhere as a DOS name:
// the DOS name to type for that host path (suggestion_canonical: the name
// rules' form of it, "" where they refuse it or change a component of it),
// or the drive variable to set where no drive holds it (none where the
// host has no such folder either: the name may be a DOS one with slashes).
// With a program whose setup stores the name (a name read from its
// configuration), the advice is to run setup and type the name there.
[[gnu::cold]] std::string HostPathAdvice(const ProgramTexts& program, const HostPlace& place,
                                         std::string_view suggestion_canonical, const ProgramTexts* setup = nullptr);

// What a path's walk met, without advice: told after the advice that mends
// it ("the folder /srv/dos/c/TMP does not exist").
[[gnu::cold]] std::string PathFact(const HostError& error);

// A folder missing on drive C: while the program's variable for it
// (QUORVEX_DRIVE_C) is unset, so that C: is the host's root folder: the
// variable to set.
[[gnu::cold]] std::string UnsetDriveC(const ProgramTexts& program, const HostError& error);

// A name the host holds as a folder (host_path, "" where unknown), or one
// that ends with a separator: a file in it to name instead ("C:\PCB\GEN\STATUS").
[[gnu::cold]] std::string FolderNotFile(std::string_view host_path, std::string_view example);

}  // namespace quorvex
