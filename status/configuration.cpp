// The configuration file: read in normal mode, written by the setup screen.
#include "status/status_utility.h"

namespace quorvex {

void ReadConfiguration(Services& q, StatusVariables& v) {
    q.SetColour(11);
    q.PrintLine("Opening Configuration File");
    q.OpenFile(kConfigurationFile, 1, FileMode::ForInput);
    q.ReadLine(1, v.OutputPath);
    q.CloseFile(1);
}

void RunSetupScreen(Services& q, StatusVariables& v) {
    q.ClearScreen();
    q.SetColour(14);
    q.PrintText("Quorvex ");
    q.SetColour(14);
    q.PrintLine(v.VersionText);
    q.SetColour(10);
    q.PrintLine("Setup and Installation");
    q.PrintLine("");
    q.OpenFile(kConfigurationFile, 1, FileMode::ForOutput);
    v.OutputPath = q.InputField("What is the FULL PATH/NAME of the output file that you wish to use",
                                WithQuestionMark::Yes);
    q.WriteLine(1, v.OutputPath);
    q.CloseFile(1);
    q.EndProgram();
}

}  // namespace quorvex
