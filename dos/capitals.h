#pragma once
// The one case rule of DOS names and the command tail: the letters a to z
// become A to Z, every other byte (code page letters from 128 up included)
// stays as it is.
#include <string>
#include <string_view>

namespace quorvex {

constexpr char Capital(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string Capitals(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = Capital(c);
    return out;
}

}  // namespace quorvex
