#pragma once
// Turns the bytes a terminal sends for its keys into keys: the escape
// sequences of xterm-compatible terminals, VT220, rxvt and the Linux console,
// Alt as an ESC prefix, Backspace as 127 or 8, and (on a UTF-8 terminal)
// UTF-8 characters as code page 437 bytes (the glyphs of the control bytes
// as Glyph keys).
//
// The decoder does no I/O and keeps no clock. Its owner feeds it whatever the
// terminal delivered and calls Timeout() once a short wait brought nothing
// more, which settles what is still open: a lone ESC becomes the Esc key.
// A sequence split across several Feed() calls decodes as if it came whole.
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
    // Timeout().
    bool Pending() const { return !held_.empty(); }
    // Nothing more came within the wait: settles the held bytes into keys.
    void Timeout();
    // Drops every held byte and every decoded key not yet taken.
    void Clear();

private:
    struct Step;
    // The terminal's own key at held_[at]: its step, an incomplete step when
    // the held bytes are the start of one and may go on, nullopt when none
    // matches.
    std::optional<Step> MatchTerminalKey(std::size_t at, bool final) const;
    // Decodes the key that starts at held_[at]. `final`: no more bytes will
    // come for it (after a timeout), so an open sequence must be settled.
    Step DecodeAt(std::size_t at, bool final) const;
    Step DecodeEscape(std::size_t at, bool final) const;
    Step DecodeControlSequence(std::size_t at, bool final) const;
    Step DecodeString(std::size_t at, bool final) const;
    Step DecodeUtf8(std::size_t at, bool final) const;
    void Drain(bool final);

    bool utf8_;
    std::vector<KeySequence> terminal_keys_;
    std::string held_;
    std::deque<Key> ready_;
};

}  // namespace quorvex
