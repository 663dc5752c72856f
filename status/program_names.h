#pragma once
// The program's own names, handed down to the services and the file
// services, and shared with quorvex-show, which finds the display file as
// the program does.
#include <string_view>

#include "console/program_texts.h"

namespace quorvex {

// The configuration file in the current directory, and the display file
// used while it holds an empty path.
inline constexpr std::string_view kConfigurationFile = "QUORVEX.CFG";
inline constexpr std::string_view kDefaultOutputPath = "C:\\PCB\\QUORVEX.DAT";

// How the services' advice on standard error names the program, the file
// setup writes and the command that runs setup; and the variables that map
// the drives.
inline constexpr ProgramTexts kProgramTexts{"quorvex", kConfigurationFile, "quorvex setup", "QUORVEX_DRIVE_"};

}  // namespace quorvex
