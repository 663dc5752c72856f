/*
 * Quotes outside text for messages, host paths whole and names up to a limit.
 */
#include "console/standard_error_quoting.h"

#include "platform/process/shell_quoting.h"

namespace quorvex {

std::string ShownPath(std::string_view host_path) { return ShellQuoted(host_path); }

std::string ShownName(std::string_view name) {
    if (name.size() <= kMaxShownName) return ShellQuoted(name);
    // Cutting before quoting keeps the quotes whole; the count is of the unquoted name, so 65
    // bytes show 64, then "(65 bytes)".
    return ShellQuoted(name.substr(0, kMaxShownName)) + "... (" + std::to_string(name.size()) + " bytes)";
}

}  // namespace quorvex
