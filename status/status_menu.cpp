// The status menu and the operator's answer.
#include "status/status_utility.h"

namespace quorvex {

void ShowStatusMenu(Services& q, StatusVariables& v) {
    q.SetColour(10);
    q.PrintLine("Zentaphor -- By Torvalen");
    q.SetColour(11);
    q.PrintLine("Quorvex 1.0\xE1"
                "F -- Compiled on 12-18-91");
    q.PrintLine("");
    q.SetColour(15);
    q.PrintLine("List Of Things You Are Doing");
    q.SetColour(14);
    q.PrintLine(std::string(28, '\xC4'));
    q.PrintLine("");
    q.SetColour(13);
    q.PrintLine("1) Sleeping.               ");
    q.SetColour(12);
    q.PrintLine("2) Around.                 ");
    q.SetColour(11);
    q.PrintLine("3) At work.                ");
    q.SetColour(10);
    q.PrintLine("4) Available for chat.     ");
    q.SetColour(9);
    q.PrintLine("5) Unavailable for chat.   ");
    q.PrintLine("");
    q.SetColour(10);
    q.PrintLine("Enter 1-5, or you can enter your own text.");
    q.PrintLine("");
    q.SetColour(12);
    v.StatusText = q.InputField("What is your status, SysOp? ", WithQuestionMark::No);
}

}  // namespace quorvex
