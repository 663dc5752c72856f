// The status menu and the operator's answer.
#include <array>
#include <string_view>

#include "status/call_addresses.h"
#include "status/canned_statuses.h"
#include "status/compile_time_join.h"
#include "status/status_utility.h"

namespace quorvex {
namespace {

// Each part has a name because kJoined takes its parts by reference, and such a template argument
// must be an object with static storage; a literal written in place would not compile.
constexpr std::string_view kQuorvex = "Quorvex ";
constexpr std::string_view kCompiled = " -- Compiled on 12-18-91";
constexpr std::string_view kEnter = "Enter ";
constexpr std::string_view kDash = "-";
constexpr std::string_view kOwnText = ", or you can enter your own text.";
// Both ends come from the table, so the range in the choice line follows when statuses are added
// or renumbered.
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
        // Blanks go in first, so whatever the text does not reach is already padding: "1)
        // Sleeping." takes 12 of the 27 places and leaves 15 blanks.
        row.fill(' ');
        std::size_t at = 0;
        // No bound is checked while filling, since EveryRowFits has already held every row to the
        // width; the longest, status 5, needs 1 + 2 + 21 = 24.
        for (char c : kCannedStatuses[i].answer()) row[at++] = c;
        row[at++] = ')';
        row[at++] = ' ';
        for (char c : kCannedStatuses[i].text()) row[at++] = c;
    }
    return rows;
}();

}  // namespace

// Leaves the answer in StatusText just as InputField returned it; ExportStatus later turns "3"
// into "At work." and keeps other text as the operator's own.
void ShowStatusMenu(Services& services, StatusVariables& variables) {
    services.SetColour(10, At(ServiceCall::kMenuTitleColour));
    services.PrintLine("Zentaphor -- By Torvalen", At(ServiceCall::kMenuTitle));
    services.SetColour(11, At(ServiceCall::kMenuVersionColour));
    services.PrintLine(kVersionLine, At(ServiceCall::kMenuVersion));
    services.PrintLine("", At(ServiceCall::kMenuSpaceUnderVersion));
    services.SetColour(15, At(ServiceCall::kMenuHeadingColour));
    services.PrintLine("List Of Things You Are Doing", At(ServiceCall::kMenuHeading));
    services.SetColour(14, At(ServiceCall::kMenuRuleColour));
    // The array ends without a NUL, so the view needs its length given; the menu rows below are
    // passed the same way.
    services.PrintLine(std::string_view(kRule.data(), kRule.size()), At(ServiceCall::kMenuRule));
    services.PrintLine("", At(ServiceCall::kMenuSpaceUnderRule));
    for (std::size_t i = 0; i < kCannedStatuses.size(); ++i) {
        services.SetColour(kCannedStatuses[i].menu_colour, At(ServiceCall::kMenuRowColour));
        services.PrintLine(std::string_view(kMenuRows[i].data(), kMenuRows[i].size()), At(ServiceCall::kMenuRow));
    }
    services.PrintLine("", At(ServiceCall::kMenuSpaceUnderRows));
    services.SetColour(10, At(ServiceCall::kMenuChoiceColour));
    services.PrintLine(kChoiceLine, At(ServiceCall::kMenuChoice));
    services.PrintLine("", At(ServiceCall::kMenuSpaceUnderChoice));
    services.SetColour(12, At(ServiceCall::kMenuQuestionColour));
    // This prompt brings its own question mark and blank, hence No.
    variables.StatusText =
        services.InputField("What is your status, SysOp? ", WithQuestionMark::No, At(ServiceCall::kMenuQuestion));
}

}  // namespace quorvex
