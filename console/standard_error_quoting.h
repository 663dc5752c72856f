#pragma once
// Outside data as a standard-error line shows it. Every host path,
// environment value, DOS name (the configuration line, the answer) and
// answer text in such a line goes through one of these, so that it reads as
// one shell word and nothing in it acts on the terminal (ShellQuoted()).
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvex {

// A DOS name or a typed text longer than this shows only its start: the
// configuration line may be a whole file that is no configuration at all.
inline constexpr std::size_t kMaxShownName = 64;

// A host path or an environment value, whole.
[[gnu::cold]] std::string ShownPath(std::string_view host_path);

// A DOS name or a typed answer: at most its first 64 bytes, then "..." and
// its length in bytes ("'C:\AAAA...A'... (300 bytes)").
[[gnu::cold]] std::string ShownName(std::string_view name);

}  // namespace quorvex
