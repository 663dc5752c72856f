/*
 * Packs the queries a terminal's row allows into one buffer and sets a bit for each, so that the
 * bytes and asked agree.
 */
#include "platform/terminal/start_queries.h"

#include <cstring>

namespace quorvex {

StartQueries QueriesFor(const TerminalProfile& row, bool colour) {
    StartQueries queries;
    if (!row.escapes) return queries;
    // Nothing checks bounds here: the buffer has room for each of the four queries just once.
    const auto add = [&](std::string_view query, unsigned bit) {
        std::memcpy(queries.bytes + queries.size, query.data(), query.size());
        queries.size += query.size();
        queries.asked |= bit;
    };
    add(seq::kQueryCursorPosition, kQueryCursorPosition);
    if (row.query_cursor_colour && colour) add(seq::kQueryCursorColour, kQueryCursorColour);
    if (row.query_cursor_style) add(seq::kQueryCursorStyle, kQueryCursorStyle);
    add(seq::kQueryDeviceAttributes, kQueryDeviceAttributes);
    return queries;
}

}  // namespace quorvex
