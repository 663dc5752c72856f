#pragma once
// Reads text back as a POSIX shell (with $'...') reads one word of a command
// line, to check that what standard error shows can be pasted into a shell:
// the bytes the word stands for, or nullopt when the shell would not read it
// as one word standing for fixed bytes (an unquoted blank or operator, an
// expansion, a glob, an assignment, a comment, a quote left open).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex::test {

inline std::optional<std::string> ReadShellWord(std::string_view text) {
    std::string word;
    std::size_t at = 0;
    auto octal = [](char c) { return c >= '0' && c <= '7'; };
    while (at < text.size()) {
        const char c = text[at];
        if (c == '\'') {
            const std::size_t end = text.find('\'', at + 1);
            if (end == std::string_view::npos) return std::nullopt;
            word.append(text.substr(at + 1, end - at - 1));
            at = end + 1;
        } else if (c == '$' && at + 1 < text.size() && text[at + 1] == '\'') {
            at += 2;
            for (;;) {
                if (at >= text.size()) return std::nullopt;
                const char e = text[at];
                if (e == '\'') {
                    ++at;
                    break;
                }
                if (e != '\\') {
                    word.push_back(e);
                    ++at;
                    continue;
                }
                if (++at >= text.size()) return std::nullopt;
                const char k = text[at];
                static constexpr std::string_view kLetters = "abfnrtv";
                static constexpr std::string_view kMeanings = "\a\b\f\n\r\t\v";
                if (const std::size_t letter = kLetters.find(k); letter != std::string_view::npos) {
                    word.push_back(kMeanings[letter]);
                    ++at;
                } else if (k == 'e') {
                    word.push_back('\x1b');
                    ++at;
                } else if (k == '\\' || k == '\'' || k == '"') {
                    word.push_back(k);
                    ++at;
                } else if (octal(k)) {
                    unsigned value = 0;
                    for (int digits = 0; digits < 3 && at < text.size() && octal(text[at]); ++digits, ++at)
                        value = value * 8 + static_cast<unsigned>(text[at] - '0');
                    word.push_back(static_cast<char>(value & 0xFF));
                } else {
                    return std::nullopt;  // \x, \u, \c...: never written by the quoting
                }
            }
        } else if (c == '"') {
            ++at;
            for (;;) {
                if (at >= text.size()) return std::nullopt;
                const char d = text[at];
                if (d == '"') {
                    ++at;
                    break;
                }
                if (d == '$' || d == '`' || d == '!') return std::nullopt;  // expansions, history
                if (d == '\\' && at + 1 < text.size() && std::string_view("$`\"\\").find(text[at + 1]) != std::string_view::npos) {
                    word.push_back(text[at + 1]);
                    at += 2;
                    continue;
                }
                word.push_back(d);
                ++at;
            }
        } else if (c == '\\') {
            // A backslash outside quotes keeps the next character as it is.
            if (at + 1 >= text.size()) return std::nullopt;
            word.push_back(text[at + 1]);
            at += 2;
        } else {
            // Unquoted: letters, digits, a few punctuation marks and bytes
            // beyond ASCII stand for themselves; "#" and "~" only inside a
            // word, a brace only beside other characters.
            const auto byte = static_cast<std::uint8_t>(c);
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                               std::string_view("%+,-./:]_@").find(c) != std::string_view::npos || byte >= 0x80 ||
                               ((c == '#' || c == '~') && at > 0) || ((c == '{' || c == '}') && text.size() > 1);
            if (!plain) return std::nullopt;
            word.push_back(c);
            ++at;
        }
    }
    if (text.empty()) return std::nullopt;
    return word;
}

}  // namespace quorvex::test
