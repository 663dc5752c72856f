#pragma once
// What the services say of the program they serve, given by the program:
// the advice of its standard-error lines names its command and its setup.
// A text left empty leaves out the advice that needs it.
#include <string_view>

namespace quorvex {

struct ProgramTexts {
    // The program's command, in the shell lines of the advice ("quorvex").
    std::string_view command;
    // The file in the working directory that the program reads its settings
    // from and its setup writes ("QUORVEX.CFG").
    std::string_view configuration;
    // The command that writes that file anew ("quorvex setup").
    std::string_view setup_command;
};

}  // namespace quorvex
