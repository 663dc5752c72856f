// The answer turned into a status text and written to the display file.
#include <array>
#include <string_view>
#include <utility>

#include "status/status_utility.h"

namespace quorvex {

void ExportStatus(Services& q, StatusVariables& v) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kStatusTable{{
        {"1", "Sleeping."},
        {"2", "Around."},
        {"3", "At work."},
        {"4", "Available for chat."},
        {"5", "Unavailable for chat."},
    }};
    for (const auto& [answer, status] : kStatusTable)
        if (v.StatusText == answer) v.StatusText = status;

    if (v.OutputPath.empty()) v.OutputPath = kDefaultOutputPath;

    q.OpenFile(v.OutputPath, 1, FileMode::ForOutput);
    q.WriteLine(1, "@X09Quorvex 1.0\xE1"
                   "F -- Lumiquest");
    q.WriteLine(1, "@X0AWritten by Torvalen of Tamberlune BBS \xFE 305-555-0142");
    q.WriteLine(1, " ");
    q.WriteLine(1, "@X0BYour SysOp is: ");
    q.WriteLine(1, v.StatusText);
    q.CloseFile(1);

    q.SetColour(9);
    q.PrintZoned("Quorvex info successfully exported to: ");
    q.PrintLine(v.OutputPath);
}

}  // namespace quorvex
