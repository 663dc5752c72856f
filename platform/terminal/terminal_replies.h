#pragma once
// The terminal's replies to the queries the program sends it at start:
// where its cursor stands (CSI row ; column R), its cursor colour
// (OSC 12 ; colour, ended by BEL or ST), its cursor style (DECRQSS:
// DCS 1 $ r Ps SP q ST) and its device attributes (CSI ? ... c). Terminals
// send the device attributes after every other reply, so that one ends the
// wait: what has not been answered by then never will be.
//
// Replies arrive on the same byte stream as the keys, at start or later
// (a slow link), whole or in pieces. While replies are owed, TerminalReplies
// cuts that stream with the input parser, as the terminal's own parser
// would: every reply still owed is taken out, well-formed or not, and so is
// every string and every malformed control sequence, which are no key's;
// every other byte goes on, in order, as keys. Bytes that may still become
// a reply are held back, also past the short wait that tells a lone Esc
// from a key's sequence; they go on as keys once they cannot, or once the
// replies are no longer waited for. A string under way then is still
// consumed to its end.
//
// No I/O and no clock of its own: the owner passes the time, so a fuzzer can
// drive it.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/terminal/input_parser.h"

namespace quorvex {

// The queries, as bits.
inline constexpr unsigned kQueryCursorPosition = 1;
inline constexpr unsigned kQueryCursorColour = 2;
inline constexpr unsigned kQueryCursorStyle = 4;
inline constexpr unsigned kQueryDeviceAttributes = 8;

// What the replies said, each from the first reply of its kind.
struct TerminalAnswers {
    // Row and column, from 1.
    std::optional<std::pair<int, int>> cursor_position;
    // The colour as reported, "rgb:" and three groups of 1 to 4 hexadecimal
    // digits joined by '/'; empty when not reported. Nothing else ever
    // stands here, so it can be sent back to the terminal as it is.
    std::string cursor_colour;
    // The DECSCUSR style, 0 to 6; -1 when not reported.
    int cursor_style = -1;
};

class TerminalReplies {
public:
    using Clock = std::chrono::steady_clock;

    // The queries just sent (kQuery... bits); their replies are looked for
    // until `until`. utf8: the terminal sends UTF-8, whose bytes may hold
    // 0x9C, which then ends no string (as the key decoder reads it too).
    void Expect(unsigned queries, Clock::time_point until, bool utf8);
    // Bytes from the terminal at `now`: the replies owed are taken out, all
    // else is appended to keys in order, except a possible start of a reply,
    // which is held.
    void Feed(std::string_view bytes, Clock::time_point now, std::string& keys);
    // Nothing more came: held bytes go on as keys once no reply is owed at
    // `now` any more.
    void Settle(Clock::time_point now, std::string& keys);
    // Held bytes go on as keys whatever is owed (the terminal is gone).
    void Release(std::string& keys);
    // Forgets what is held and any sequence or string under way (the
    // terminal's input queue was dropped).
    void Discard() { parser_.Reset(); }

    bool Holding() const { return parser_.Pending(); }
    // Whether a reply is still owed at `now`.
    bool Owed(Clock::time_point now) const { return owed_ != 0 && now < until_; }
    Clock::time_point Until() const { return until_; }
    // The queries whose reply came (well-formed or not).
    unsigned Answered() const { return answered_; }
    const TerminalAnswers& Answers() const { return answers_; }

private:
    // One event of the parser: a reply owed is taken, what is no key goes,
    // the rest is appended to keys as it came.
    void Pass(const InputEvent& event, std::string& keys);
    // The query an event answers, of those owed; 0 for none.
    unsigned ReplyTo(const InputEvent& event) const;
    void Take(unsigned query, const InputEvent& reply);

    unsigned owed_ = 0;
    unsigned answered_ = 0;
    Clock::time_point until_{};
    InputParser parser_{true};
    std::vector<InputEvent> events_;
    TerminalAnswers answers_;
};

// The content of a reply; each takes outside bytes and refuses what is not
// exactly the form described.
// "row;column", each 1 to 5 digits and not 0.
std::optional<std::pair<int, int>> ParseCursorPosition(std::string_view parameters);
// What follows "12;" of an OSC 12 reply: "rgb:" and three groups of 1 to 4
// hexadecimal digits joined by '/'.
std::optional<std::string> ParseCursorColour(std::string_view colour);
// What follows DCS of a DECRQSS reply: "1$r", a style 0 to 6, " q".
std::optional<int> ParseCursorStyle(std::string_view body);

}  // namespace quorvex
