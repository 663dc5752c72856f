#pragma once
// The queries sent to the terminal at start, in one write: where its cursor
// stands, how its cursor looks (only where its row says it answers, or
// ignores the query without a trace), and its device attributes, whose reply
// comes last and so ends the wait. None to a terminal that takes no escapes.
#include <cstddef>
#include <string_view>

#include "platform/terminal/terminal_profile.h"
#include "platform/terminal/terminal_replies.h"
#include "platform/terminal/terminal_sequences.h"

namespace quorvex {

struct StartQueries {
    // Each a constant, side by side.
    char bytes[seq::kQueryCursorPosition.size() + seq::kQueryCursorColour.size() + seq::kQueryCursorStyle.size() +
               seq::kQueryDeviceAttributes.size()];
    std::size_t size = 0;
    // The queries sent, as kQuery... bits.
    unsigned asked = 0;

    std::string_view Bytes() const { return {bytes, size}; }
};

// colour: colour sequences are sent at all (not under NO_COLOR); without
// them the cursor colour is not asked for.
StartQueries QueriesFor(const TerminalProfile& row, bool colour);

}  // namespace quorvex
