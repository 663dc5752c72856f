#pragma once
// The status utility: the three variables, the choice of mode, and the two
// straight runs it makes through the services.
#include <string>
#include <string_view>

#include "console/services.h"
#include "status/program_names.h"

namespace quorvex {

// The version as the program shows it, "1.0ßF" in code page 437.
inline constexpr std::string_view kVersion = "1.0\xE1"
                                             "F";

// The program's three variables; all start empty.
struct StatusVariables {
    std::string StatusText;
    std::string OutputPath;
    std::string VersionText;
};

// The command tail as the utility compares it: leading blanks dropped, cut at
// a carriage return or NUL, letters a to z made capitals.
std::string CommandTail(std::string_view tail);

// Runs the mode the command tail selects; returns once that mode has called
// EndProgram.
void RunStatusUtility(Services& services, std::string_view command_tail);

// The steps of the two runs. The setup screen is a whole run: it ends with
// EndProgram.
void ReadConfiguration(Services& services, StatusVariables& variables);
void ShowStatusMenu(Services& services, StatusVariables& variables);
void ExportStatus(Services& services, StatusVariables& variables);
void RunSetupScreen(Services& services, StatusVariables& variables);

}  // namespace quorvex
