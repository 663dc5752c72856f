#pragma once
// The five statuses the menu offers. The menu prints one row for each, in
// this order and colour, and the export turns an answer that is exactly a
// status's number into its text.
#include <array>
#include <string_view>

namespace quorvex {

// The texts are held in the table itself, so that the table holds no
// pointers, which a position-independent program would have to relocate at
// every start.
struct CannedStatus {
    char answer_bytes[2];  // what the operator types to choose it
    char text_bytes[22];   // what the display file then says
    int menu_colour;       // the colour of its menu row

    constexpr std::string_view answer() const { return answer_bytes; }
    constexpr std::string_view text() const { return text_bytes; }
};

inline constexpr std::array<CannedStatus, 5> kCannedStatuses{{
    {"1", "Sleeping.", 13},
    {"2", "Around.", 12},
    {"3", "At work.", 11},
    {"4", "Available for chat.", 10},
    {"5", "Unavailable for chat.", 9},
}};

// Every menu row is "<answer>) <text>" padded with blanks to this width.
inline constexpr std::size_t kMenuRowWidth = 27;

constexpr bool EveryRowFits() {
    for (const CannedStatus& status : kCannedStatuses)
        if (status.answer().size() + 2 + status.text().size() > kMenuRowWidth) return false;
    return true;
}
static_assert(EveryRowFits(), "a menu row is wider than the others");

}  // namespace quorvex
