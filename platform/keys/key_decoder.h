#pragma once
// Turns the bytes a terminal sends for its keys into keys, on the input
// parser, which cuts them as the terminal's own parser would: the escape
// sequences of xterm-compatible terminals, VT220, rxvt and the Linux console,
// Alt as an ESC prefix, Backspace as 127 or 8, and (on a UTF-8 terminal)
// UTF-8 characters as code page 437 bytes (the glyphs of the control bytes
// as Glyph keys).
//
// The decoder does no I/O and keeps no clock. Its owner feeds it whatever the
// terminal delivered and calls Timeout() once a short wait brought nothing
// more, which settles what is still open: a lone ESC becomes the Esc key.
// A sequence split across several Feed() calls decodes as if it came whole.
// Nothing of a control sequence or string is ever typed: a sequence that
// names no key, malformed, cut off or too long, and every string, is one
// Unknown key.
//
// Beside its own table the decoder takes the sequences a terminal's
// description gives for its keys (terminfo), which win where they are the
// same bytes.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys/keys.h"
#include "platform/terminal/input_parser.h"

namespace quorvex {

// The bytes one key of a particular terminal sends.
struct KeySequence {
    std::string bytes;
    Key key;
};

class KeyDecoder {
public:
    // The longest sequence of a terminal's own key the decoder takes.
    static constexpr std::size_t kMaxTerminalKeyBytes = 32;
    // Whether bytes can stand as a terminal's own key: ESC and 1 to 31
    // printable ASCII bytes, where ESC [ and ESC O have a final byte after
    // them (and ESC [ only parameter and intermediate bytes before it).
    // Anything else could not be told from typing, or would cut a longer
    // sequence short.
    static bool UsableTerminalKey(std::string_view bytes);

    // utf8: the terminal sends UTF-8; otherwise bytes 128 to 255 are taken
    // as code page 437 bytes as they come. terminal_keys: the sequences of
    // this terminal's keys; those not usable are left out, and of two with
    // the same bytes the first counts.
    explicit KeyDecoder(bool utf8, std::vector<KeySequence> terminal_keys = {});

    // Adds bytes from the terminal and decodes every key they complete.
    void Feed(std::string_view bytes);
    // The next decoded key, oldest first; nullopt when none is complete.
    std::optional<Key> Next();
    // A decoded key is ready for Next().
    bool HasKey() const { return !ready_.empty(); }
    // Bytes are held that do not yet make a key (the start of a sequence, a
    // lone ESC, part of a UTF-8 character); they wait for more bytes or for
    // Timeout(). A string whose end has not come yet is no such thing: it is
    // consumed to its end, whenever that comes.
    bool Pending() const;
    // Nothing more came within the wait: settles the held bytes into keys.
    void Timeout();
    // Drops every held byte and every decoded key not yet taken.
    void Clear();

private:
    void Take(const InputEvent& event);
    // The typed bytes held as the start of a UTF-8 character into keys;
    // final: no more of it will come.
    void DecodeText(bool final);
    void Add(Key key);

    bool utf8_;
    std::vector<KeySequence> terminal_keys_;
    InputParser parser_;
    std::vector<InputEvent> events_;
    // Typed bytes not yet a whole character (UTF-8 terminals only).
    std::string text_;
    // ESC came before a character from 128 up: the next key is Alt with it.
    bool alt_next_ = false;
    std::deque<Key> ready_;
};

}  // namespace quorvex
