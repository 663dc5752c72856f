// The answer turned into a status text and written to the display file.
#include <string_view>

#include "status/call_addresses.h"
#include "status/canned_statuses.h"
#include "status/compile_time_join.h"
#include "status/status_utility.h"

namespace quorvex {
namespace {

constexpr std::string_view kCodeAndName = "@X09Quorvex ";
constexpr std::string_view kMaker = " -- Lumiquest";
// The display file's first line: "@X09Quorvex 1.0ßF -- Lumiquest".
constexpr std::string_view kTitleLine = kJoined<kCodeAndName, kVersion, kMaker>;

}  // namespace

void ExportStatus(Services& services, StatusVariables& variables) {
    for (const CannedStatus& status : kCannedStatuses)
        if (variables.StatusText == status.answer()) variables.StatusText = status.text();

    // No path configured: the default one, used where it stands (it is
    // longer than a string holds without taking memory of its own).
    const std::string_view output_path =
        variables.OutputPath.empty() ? kDefaultOutputPath : std::string_view(variables.OutputPath);

    services.OpenFile(output_path, 1, FileMode::ForOutput, At(ServiceCall::kDisplayFileOpen));
    services.WriteLine(1, kTitleLine, At(ServiceCall::kDisplayFileTitle));
    services.WriteLine(1, "@X0AWritten by Torvalen of Tamberlune BBS \xFE 305-555-0142",
                       At(ServiceCall::kDisplayFileAuthor));
    services.WriteLine(1, " ", At(ServiceCall::kDisplayFileSpace));
    services.WriteLine(1, "@X0BYour SysOp is: ", At(ServiceCall::kDisplayFileSysOp));
    services.WriteLine(1, variables.StatusText, At(ServiceCall::kDisplayFileStatus));
    services.CloseFile(1, At(ServiceCall::kDisplayFileClose));

    services.SetColour(9, At(ServiceCall::kExportedColour));
    services.PrintZoned("Quorvex info successfully exported to: ", At(ServiceCall::kExportedLine));
    services.PrintLine(output_path, At(ServiceCall::kExportedPath));
}

}  // namespace quorvex
