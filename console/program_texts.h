#pragma once
// What the services say of the program they serve, given by the program:
// its standard-error lines start with its command, and their advice names
// its command and its setup.
// A text left empty leaves out the advice that needs it.
#include <string_view>

namespace quorvex {

struct ProgramTexts {
    // The program's command ("quorvex"), which starts each standard-error
    // line and names the program in the shell lines of the advice.
    std::string_view command;
    // The file in the working directory that the program reads its settings
    // from and its setup writes ("QUORVEX.CFG").
    std::string_view configuration;
    // The command that writes that file anew ("quorvex setup").
    std::string_view setup_command;
    // The start of the environment variables that map the drives, each
    // followed by its letter ("QUORVEX_DRIVE_" for QUORVEX_DRIVE_C).
    std::string_view drive_variable = {};
};

}  // namespace quorvex
