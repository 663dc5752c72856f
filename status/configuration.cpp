// The configuration file: read in normal mode, written by the setup screen.
#include "status/status_utility.h"

namespace quorvex {

void ReadConfiguration(Services& services, StatusVariables& variables) {
    services.SetColour(11);
    services.PrintLine("Opening Configuration File");
    services.OpenFile(kConfigurationFile, 1, FileMode::ForInput);
    // When this leaves the path empty, ExportStatus falls back on kDefaultOutputPath.
    services.ReadLine(1, variables.OutputPath);
    // ExportStatus opens the display file under the same number 1, so it is released here first.
    services.CloseFile(1);
}

void RunSetupScreen(Services& services, StatusVariables& variables) {
    services.ClearScreen();
    services.SetColour(14);
    services.PrintText("Quorvex ");
    services.SetColour(14);
    // RunStatusUtility fills VersionText before it calls this.
    services.PrintLine(variables.VersionText);
    services.SetColour(10);
    services.PrintLine("Setup and Installation");
    services.PrintLine("");
    // The file is already open while the question waits, yet a run killed there leaves the old
    // configuration in place.
    services.OpenFile(kConfigurationFile, 1, FileMode::ForOutput);
    variables.OutputPath = services.InputField(
        "What is the FULL PATH/NAME of the output file that you wish to use", WithQuestionMark::Yes);
    services.WriteLine(1, variables.OutputPath);
    services.CloseFile(1);
    services.WarnIfNowhere(variables.OutputPath, kDefaultOutputPath);
    services.EndProgram();
}

}  // namespace quorvex
