#pragma once
// Fixed lines made of several constant parts (the version among them), put
// together when the program is compiled, so that printing them copies
// nothing into new strings at run time.
#include <array>
#include <cstddef>
#include <string_view>

namespace quorvex {

// The parts, each a constant with static storage, joined in order.
template <const std::string_view&... Parts>
class JoinedText {
    static constexpr std::size_t kSize = (Parts.size() + ...);
    static constexpr std::array<char, kSize> kText = [] {
        std::array<char, kSize> text{};
        std::size_t at = 0;
        for (std::string_view part : {Parts...})
            for (char c : part) text[at++] = c;
        return text;
    }();

public:
    static constexpr std::string_view kView{kText.data(), kSize};
};

template <const std::string_view&... Parts>
inline constexpr std::string_view kJoined = JoinedText<Parts...>::kView;

}  // namespace quorvex
