// The answer turned into a status text and written to the display file.
#include <string_view>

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
    // No path configured: the default one, used where it stands (in one line: each call keeps its place).
    const std::string_view output_path = variables.OutputPath.empty() ? kDefaultOutputPath : variables.OutputPath;

    services.OpenFile(output_path, 1, FileMode::ForOutput);
    services.WriteLine(1, kTitleLine);
    services.WriteLine(1, "@X0AWritten by Torvalen of Tamberlune BBS \xFE 305-555-0142");
    services.WriteLine(1, " ");
    services.WriteLine(1, "@X0BYour SysOp is: ");
    services.WriteLine(1, variables.StatusText);
    services.CloseFile(1);

    services.SetColour(9);
    services.PrintZoned("Quorvex info successfully exported to: ");
    services.PrintLine(output_path);
}

}  // namespace quorvex
