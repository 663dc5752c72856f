#pragma once
// Cuts the bytes a terminal sends into what they are, as the terminal's own
// parser cuts what it is sent: typed bytes, escape sequences (ESC and one
// byte), control sequences (CSI ... final byte), SS3 sequences (ESC O ...
// final byte) and the strings OSC, DCS, SOS, PM and APC.
//
// A control sequence is consumed up to its final byte however malformed it
// is; a string up to ST (ESC \, or the single byte 0x9C on a terminal that
// does not send UTF-8) or BEL, and it is cut off by CAN, SUB or a new ESC.
// One longer than the bound is consumed to its end all the same, its excess
// not kept. No byte of a sequence or string ever comes out as typed.
//
// Input differs from output in a few places, all for the keys that look like
// sequences, and so that no byte of a sequence acts as a key: a control byte
// inside a control sequence is part of it (malformed), except right after
// ESC [, where ESC [ was Alt+[ typed before it; ESC and a byte that would start an escape sequence with
// intermediate bytes is Alt with that key (Alt+Space, Alt+-), as no
// terminal's reply takes that form; ESC O takes parameter bytes before its
// final byte (older modifier forms); the Linux console's ESC [ [ and one
// letter is a sequence of its own, rxvt's ESC [ digits $ too; ESC before
// another ESC is kept (Alt with a key that sends a sequence). Bytes from 128
// up are typed bytes (UTF-8, or the terminal's own code page); the program
// never asks a terminal for 8-bit controls.
//
// Beside these, the sequences of a terminal's own keys (its terminfo entry's)
// are taken whole wherever the bytes from an ESC match one, the longest of
// them where several do.
//
// The parser does no I/O and keeps no clock: its owner feeds it what the
// terminal delivered and calls Timeout() once a short wait brought nothing
// more. A sequence split across several Feed() calls parses as if it came
// whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

enum class InputEventKind : std::uint8_t {
    Text,             // a typed byte, in `final_byte`
    Escape,           // ESC and one byte, in `final_byte`: Alt with that key
    Meta,             // ESC before a byte from 128 up: Alt with the character whose bytes follow as Text
    LoneEscape,       // ESC on its own: the wait ended, or a byte came after it that goes on as typed
    ControlSequence,  // CSI: `parameters`, `intermediates`, `final_byte`
    Ss3,              // ESC O: `parameters`, `final_byte`
    String,           // OSC, DCS, SOS, PM, APC: the introducer's byte in `final_byte`, the body in `body`
    TerminalKey,      // one of the terminal's own key sequences: its place in the list in `terminal_key`
};

struct InputEvent {
    InputEventKind kind = InputEventKind::Text;
    // ESC came straight before this one's ESC, nothing between (ESC ESC [ A).
    bool after_escape = false;
    // Consumed, but not in its form: bytes out of their place, cut off (by
    // CAN, SUB, ESC or the wait), or longer than the bound.
    bool malformed = false;
    // Malformed as a new ESC or the wait came before its end.
    bool cut_off = false;
    // The Linux console's ESC [ [ and a letter.
    bool linux_console = false;
    unsigned char final_byte = 0;
    std::string parameters;
    std::string intermediates;
    // A string's bytes between its introducer and its end, as far as the
    // bound.
    std::string body;
    std::size_t terminal_key = 0;
    // Every byte the event consumed, after_escape's ESC included; empty for
    // a string and for a sequence longer than the bound.
    std::string raw;
};

class InputParser {
public:
    // The longest control or SS3 sequence kept; a longer one is consumed to
    // its final byte and comes out malformed.
    static constexpr std::size_t kMaxSequenceBytes = 256;
    // The longest string body kept; a longer string is consumed to its end
    // and comes out malformed.
    static constexpr std::size_t kMaxStringBytes = 4096;

    // utf8: the terminal sends UTF-8, whose bytes may hold 0x9C, so that
    // byte ends no string. terminal_keys: the bytes of the terminal's own
    // keys, each ESC and more bytes.
    explicit InputParser(bool utf8, std::vector<std::string> terminal_keys = {});

    // Parses bytes, appending every event they complete.
    void Feed(std::string_view bytes, std::vector<InputEvent>& events);
    // Nothing more came within the wait: settles what waits for it. A lone
    // ESC is the Esc key; ESC and an introducer alone are Alt with its key;
    // a sequence cut short comes out malformed. A string with a body goes on
    // to its end.
    void Timeout(std::vector<InputEvent>& events);
    // Bytes are held that the wait would settle.
    bool Pending() const;
    // In no sequence or string.
    bool Idle() const { return state_ == State::Ground && own_held_.empty(); }
    // The bytes of an unfinished sequence, as they came, the parser back in
    // ground (a sequence over the bound gives back only what was kept); a
    // string with a body goes on being consumed to its end.
    std::string Release();
    // Forgets everything, the parser back in ground.
    void Reset();

private:
    enum class State : std::uint8_t {
        Ground,
        Escape,
        CsiEntry,
        CsiParam,
        CsiIntermediate,
        CsiIgnore,
        LinuxConsole,
        Ss3,
        DcsEntry,
        DcsParam,
        DcsIntermediate,
        DcsPassthrough,
        DcsIgnore,
        OscString,
        SosPmApcString,
    };

    // A byte through the terminal's own keys first.
    void Step(unsigned char byte, std::vector<InputEvent>& events);
    // A byte through the states.
    void Parse(unsigned char byte, std::vector<InputEvent>& events);
    void ParseEscape(unsigned char byte, std::vector<InputEvent>& events);
    void ParseControlSequence(unsigned char byte, std::vector<InputEvent>& events);
    void ParseSs3(unsigned char byte, std::vector<InputEvent>& events);
    void ParseString(unsigned char byte, std::vector<InputEvent>& events);
    // The held bytes of the terminal's own keys: the longest whole key they
    // start with, or (final) none can follow any more.
    void SettleOwnKey(bool final, std::vector<InputEvent>& events);

    bool InString() const;
    void Begin();
    void Keep(unsigned char byte);
    // cut_off: a new ESC or the wait ended it before its end.
    void Emit(InputEventKind kind, bool malformed, std::vector<InputEvent>& events, bool cut_off = false);
    void EmitText(unsigned char byte, std::vector<InputEvent>& events);
    void EmitLoneEscape(std::vector<InputEvent>& events);
    // ESC and one byte, and the parser back in ground.
    void EmitEscape(unsigned char byte, std::vector<InputEvent>& events);

    bool utf8_;
    std::vector<std::string> terminal_keys_;
    State state_ = State::Ground;
    // The sequence being parsed.
    InputEvent current_;
    bool overlong_ = false;
    // A string saw ESC: ST if a backslash follows, cut off otherwise.
    bool string_escape_ = false;
    // The bytes from an ESC that may still be one of the terminal's own keys.
    std::string own_held_;
    // The ESC at own_held_[0] came after another ESC.
    bool own_after_escape_ = false;
};

}  // namespace quorvex
