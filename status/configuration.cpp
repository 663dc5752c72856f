// The configuration file: read in normal mode, written by the setup screen.
#include "status/call_addresses.h"
#include "status/status_utility.h"

namespace quorvex {

void ReadConfiguration(Services& services, StatusVariables& variables) {
    services.SetColour(11, At(ServiceCall::kOpeningColour));
    services.PrintLine("Opening Configuration File", At(ServiceCall::kOpeningLine));
    services.OpenConfiguration(kConfigurationFile, 1, FileMode::ForInput, At(ServiceCall::kConfigurationOpen));
    services.ReadLine(1, variables.OutputPath, At(ServiceCall::kConfigurationRead));
    // Frees number 1, which ExportStatus opens again for the display file.
    services.CloseFile(1, At(ServiceCall::kConfigurationClose));
}

// Shows VersionText, so the caller must set it first. The old configuration is not read here, so
// setup also works where none exists yet.
void RunSetupScreen(Services& services, StatusVariables& variables) {
    services.ClearScreen(At(ServiceCall::kSetupClear));
    services.SetColour(14, At(ServiceCall::kSetupTitleColour));
    services.PrintText("Quorvex ", At(ServiceCall::kSetupTitle));
    services.SetColour(14, At(ServiceCall::kSetupVersionColour));
    services.PrintLine(variables.VersionText, At(ServiceCall::kSetupVersion));
    services.SetColour(10, At(ServiceCall::kSetupHeadingColour));
    services.PrintLine("Setup and Installation", At(ServiceCall::kSetupHeading));
    services.PrintLine("", At(ServiceCall::kSetupSpace));
    // Opened before the question, so the file stands open for output while the operator types; the
    // Faults tests expect a run killed there to leave the old configuration whole.
    services.OpenConfiguration(kConfigurationFile, 1, FileMode::ForOutput, At(ServiceCall::kSetupConfigurationOpen));
    // The text carries no question mark because the flag adds it: the screen shows "wish to use?
    // ".
    variables.OutputPath = services.InputField("What is the FULL PATH/NAME of the output file that you wish to use",
                                               WithQuestionMark::Yes, At(ServiceCall::kSetupQuestion));
    services.WriteLine(1, variables.OutputPath, At(ServiceCall::kSetupConfigurationWrite));
    services.CloseFile(1, At(ServiceCall::kSetupConfigurationClose));
    // Comes after the close, so the path is already stored whatever this check finds.
    services.WarnIfNowhere(variables.OutputPath, kDefaultOutputPath, At(ServiceCall::kSetupPathCheck));
    services.EndProgram(At(ServiceCall::kSetupEnd));
}

}  // namespace quorvex
