/*
 * Picks one of two runs from the command tail: setup, which ends the program itself, or read, ask
 * and export, which hand their results on through one StatusVariables.
 */
#include "status/status_utility.h"

#include "status/call_addresses.h"

namespace quorvex {

std::string CommandTail(std::string_view tail) {
    std::size_t start = tail.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    tail.remove_prefix(start);
    // The length 2 keeps the NUL in the set; without it the view would stop at the carriage
    // return.
    if (std::size_t end = tail.find_first_of(std::string_view("\r\0", 2)); end != std::string_view::npos)
        tail = tail.substr(0, end);
    return Capitals(tail);
}

void RunStatusUtility(Services& services, std::string_view command_tail) {
    StatusVariables variables;
    variables.VersionText = kVersion;
    if (CommandTail(command_tail) == "SETUP") {
        RunSetupScreen(services, variables);
        return;
    }

    ReadConfiguration(services, variables);
    ShowStatusMenu(services, variables);
    ExportStatus(services, variables);
    services.EndProgram(At(ServiceCall::kEnd));
}

}  // namespace quorvex
