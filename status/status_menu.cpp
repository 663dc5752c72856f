// The status menu and the operator's answer.
#include <string>

#include "status/canned_statuses.h"
#include "status/status_utility.h"

namespace quorvex {
namespace {

// "1) Sleeping." and its padding blanks.
std::string MenuRow(const CannedStatus& status) {
    std::string row(status.answer);
    row += ") ";
    row += status.text;
    row.resize(kMenuRowWidth, ' ');
    return row;
}

// "Enter 1-5, ...": the first and the last answer of the menu.
std::string ChoiceLine() {
    std::string line = "Enter ";
    line += kCannedStatuses.front().answer;
    line += '-';
    line += kCannedStatuses.back().answer;
    line += ", or you can enter your own text.";
    return line;
}

}  // namespace

void ShowStatusMenu(Services& services, StatusVariables& variables) {
    services.SetColour(10);
    services.PrintLine("Zentaphor -- By Torvalen");
    services.SetColour(11);
    services.PrintLine("Quorvex " + std::string(kVersion) + " -- Compiled on 12-18-91");
    services.PrintLine("");
    services.SetColour(15);
    services.PrintLine("List Of Things You Are Doing");
    services.SetColour(14);
    services.PrintLine(std::string(28, '\xC4'));
    services.PrintLine("");
    for (const CannedStatus& status : kCannedStatuses) {
        services.SetColour(status.menu_colour);
        services.PrintLine(MenuRow(status));
    }
    services.PrintLine("");
    services.SetColour(10);
    services.PrintLine(ChoiceLine());
    services.PrintLine("");
    services.SetColour(12);
    variables.StatusText = services.InputField("What is your status, SysOp? ", WithQuestionMark::No);
}

}  // namespace quorvex
