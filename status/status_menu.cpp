// The status menu and the operator's answer.
#include <array>
#include <string_view>

#include "status/canned_statuses.h"
#include "status/compile_time_join.h"
#include "status/status_utility.h"

namespace quorvex {
namespace {

constexpr std::string_view kQuorvex = "Quorvex ";
constexpr std::string_view kCompiled = " -- Compiled on 12-18-91";
constexpr std::string_view kEnter = "Enter ";
constexpr std::string_view kDash = "-";
constexpr std::string_view kOwnText = ", or you can enter your own text.";
constexpr std::string_view kFirstAnswer = kCannedStatuses.front().answer();
constexpr std::string_view kLastAnswer = kCannedStatuses.back().answer();

// "Quorvex 1.0ßF -- Compiled on 12-18-91".
constexpr std::string_view kVersionLine = kJoined<kQuorvex, kVersion, kCompiled>;
// "Enter 1-5, ...": the first and the last answer of the menu.
constexpr std::string_view kChoiceLine = kJoined<kEnter, kFirstAnswer, kDash, kLastAnswer, kOwnText>;

// The rule under the heading, in box-drawing bytes.
constexpr std::size_t kRuleWidth = 28;
constexpr auto kRule = [] {
    std::array<char, kRuleWidth> rule{};
    rule.fill('\xC4');
    return rule;
}();

// "1) Sleeping." and its padding blanks, one row for each status.
constexpr auto kMenuRows = [] {
    std::array<std::array<char, kMenuRowWidth>, kCannedStatuses.size()> rows{};
    for (std::size_t i = 0; i < kCannedStatuses.size(); ++i) {
        std::array<char, kMenuRowWidth>& row = rows[i];
        row.fill(' ');
        std::size_t at = 0;
        for (char c : kCannedStatuses[i].answer()) row[at++] = c;
        row[at++] = ')';
        row[at++] = ' ';
        for (char c : kCannedStatuses[i].text()) row[at++] = c;
    }
    return rows;
}();

}  // namespace

void ShowStatusMenu(Services& services, StatusVariables& variables) {
    services.SetColour(10);
    services.PrintLine("Zentaphor -- By Torvalen");
    services.SetColour(11);
    services.PrintLine(kVersionLine);
    services.PrintLine("");
    services.SetColour(15);
    services.PrintLine("List Of Things You Are Doing");
    services.SetColour(14);
    services.PrintLine(std::string_view(kRule.data(), kRule.size()));
    services.PrintLine("");
    for (std::size_t i = 0; i < kCannedStatuses.size(); ++i) {
        services.SetColour(kCannedStatuses[i].menu_colour);
        services.PrintLine(std::string_view(kMenuRows[i].data(), kMenuRows[i].size()));
    }
    services.PrintLine("");
    services.SetColour(10);
    services.PrintLine(kChoiceLine);
    services.PrintLine("");
    services.SetColour(12);
    variables.StatusText = services.InputField("What is your status, SysOp? ", WithQuestionMark::No);
}

}  // namespace quorvex
