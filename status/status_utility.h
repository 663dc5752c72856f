#pragma once
// The status utility: the three variables, the choice of mode, and the two
// straight runs it makes through the services.
#include <string>
#include <string_view>

#include "console/services.h"

namespace quorvex {

// The configuration file in the current directory, and the display file
// used while it holds an empty path.
inline constexpr std::string_view kConfigurationFile = "QUORVEX.CFG";
inline constexpr std::string_view kDefaultOutputPath = "C:\\PCB\\QUORVEX.DAT";

// The program's three variables; all start empty.
struct StatusVariables {
    std::string StatusText;
    std::string OutputPath;
    std::string VersionText;
};

// The command tail as the utility compares it: leading blanks dropped, cut at
// a carriage return or NUL, letters a to z made capitals.
std::string CommandTail(std::string_view tail);

// Runs the mode the command tail selects and ends the program.
[[noreturn]] void RunStatusUtility(Services& q, std::string_view command_tail);

// The steps of the two runs.
void ReadConfiguration(Services& q, StatusVariables& v);
void ShowStatusMenu(Services& q, StatusVariables& v);
void ExportStatus(Services& q, StatusVariables& v);
[[noreturn]] void RunSetupScreen(Services& q, StatusVariables& v);

}  // namespace quorvex
