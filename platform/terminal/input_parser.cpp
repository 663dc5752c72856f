#include "platform/terminal/input_parser.h"

#include <utility>

namespace quorvex {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kBel = 0x07;
constexpr unsigned char kCan = 0x18;
constexpr unsigned char kSub = 0x1A;
constexpr unsigned char kDel = 0x7F;
constexpr unsigned char kStringTerminator = 0x9C;

bool IsControl(unsigned char c) { return c < 0x20; }
bool IsIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool IsParameter(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool IsFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
// Digits and the separators ; and : (sub-parameters).
bool IsNumberParameter(unsigned char c) { return c >= 0x30 && c <= 0x3B; }
bool IsDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// An ESC that is the Esc key on its own, the event of its one byte.
void PushEscapeKey(std::vector<InputEvent>& events) {
    InputEvent key;
    key.kind = InputEventKind::LoneEscape;
    key.raw.assign(1, static_cast<char>(kEsc));
    events.push_back(std::move(key));
}

}  // namespace

InputParser::InputParser(bool utf8, std::vector<std::string> terminal_keys)
    : utf8_(utf8), terminal_keys_(std::move(terminal_keys)) {}

void InputParser::Feed(std::string_view bytes, std::vector<InputEvent>& events) {
    for (char c : bytes) Step(static_cast<unsigned char>(c), events);
}

bool InputParser::InString() const {
    switch (state_) {
        case State::DcsEntry:
        case State::DcsParam:
        case State::DcsIntermediate:
        case State::DcsPassthrough:
        case State::DcsIgnore:
        case State::OscString:
        case State::SosPmApcString:
            return true;
        default:
            return false;
    }
}

bool InputParser::Pending() const {
    if (!own_held_.empty()) return true;
    if (state_ == State::Ground) return false;
    // A string waits for its end, however long that takes; only its
    // introducer alone, or an ESC that may be ST, waits for the wait.
    if (InString()) return string_escape_ || (current_.body.empty() && !overlong_);
    return true;
}

void InputParser::Begin() {
    current_ = InputEvent{};
    overlong_ = false;
    string_escape_ = false;
}

// A byte of a control or SS3 sequence; past the bound it is consumed and
// not kept.
void InputParser::Keep(unsigned char byte) {
    if (current_.raw.size() >= kMaxSequenceBytes) {
        overlong_ = true;
        return;
    }
    current_.raw.push_back(static_cast<char>(byte));
}

void InputParser::Emit(InputEventKind kind, bool malformed, std::vector<InputEvent>& events, bool cut_off) {
    current_.kind = kind;
    current_.cut_off = cut_off;
    current_.malformed = current_.malformed || malformed || overlong_;
    if (overlong_ || kind == InputEventKind::String) {
        current_.raw.clear();
        if (overlong_) {
            current_.parameters.clear();
            current_.intermediates.clear();
        }
    }
    events.push_back(std::move(current_));
    state_ = State::Ground;
    Begin();
}

void InputParser::EmitText(unsigned char byte, std::vector<InputEvent>& events) {
    InputEvent text;
    text.kind = InputEventKind::Text;
    text.final_byte = byte;
    text.raw.assign(1, static_cast<char>(byte));
    events.push_back(std::move(text));
}

// The ESC held is the Esc key, and one before it too.
void InputParser::EmitLoneEscape(std::vector<InputEvent>& events) {
    if (current_.after_escape) PushEscapeKey(events);
    current_.after_escape = false;
    current_.raw.assign(1, static_cast<char>(kEsc));
    Emit(InputEventKind::LoneEscape, false, events);
}

void InputParser::EmitEscape(unsigned char byte, std::vector<InputEvent>& events) {
    current_.final_byte = byte;
    current_.raw.resize(current_.after_escape ? 2 : 1);
    current_.raw.push_back(static_cast<char>(byte));
    overlong_ = false;
    Emit(InputEventKind::Escape, false, events);
}

// The terminal's own keys come first: the bytes from an ESC are held while
// they may still become one of them.
void InputParser::Step(unsigned char byte, std::vector<InputEvent>& events) {
    if (!own_held_.empty()) {
        own_held_.push_back(static_cast<char>(byte));
        SettleOwnKey(false, events);
        return;
    }
    if (byte == kEsc && !terminal_keys_.empty() && (state_ == State::Ground || state_ == State::Escape)) {
        own_after_escape_ = state_ == State::Escape;
        own_held_.assign(1, static_cast<char>(byte));
        return;
    }
    Parse(byte, events);
}

// The longest of the terminal's own keys that the held bytes start with,
// the first of them where two are the same. While the held bytes are also
// the start of a longer one they wait for more (final: none will come).
// When no key can come of them any more they go through the states, their
// first ESC as it would have without the terminal's keys.
void InputParser::SettleOwnKey(bool final, std::vector<InputEvent>& events) {
    const std::string_view held = own_held_;
    std::size_t best = 0;
    std::size_t best_length = 0;
    bool longer_possible = false;
    for (std::size_t i = 0; i < terminal_keys_.size(); ++i) {
        const std::string_view key = terminal_keys_[i];
        if (held.size() >= key.size()) {
            if (held.starts_with(key) && key.size() > best_length) {
                best = i;
                best_length = key.size();
            }
        } else if (key.starts_with(held)) {
            longer_possible = true;
        }
    }
    if (longer_possible && !final) return;

    std::string rest = std::move(own_held_);
    own_held_.clear();
    if (best_length == 0) {
        // No key of the terminal's own: the bytes as they are.
        Parse(static_cast<unsigned char>(rest[0]), events);
        for (std::size_t i = 1; i < rest.size(); ++i) Step(static_cast<unsigned char>(rest[i]), events);
        return;
    }
    if (own_after_escape_ && current_.after_escape) {
        // ESC ESC ESC and a key: the first ESC is a key of its own.
        PushEscapeKey(events);
    }
    InputEvent key;
    key.kind = InputEventKind::TerminalKey;
    key.after_escape = own_after_escape_;
    key.terminal_key = best;
    key.raw = (own_after_escape_ ? "\x1b" : "") + rest.substr(0, best_length);
    events.push_back(std::move(key));
    state_ = State::Ground;
    Begin();
    for (std::size_t i = best_length; i < rest.size(); ++i) Step(static_cast<unsigned char>(rest[i]), events);
}

void InputParser::Parse(unsigned char byte, std::vector<InputEvent>& events) {
    switch (state_) {
        case State::Ground:
            if (byte == kEsc) {
                Begin();
                current_.raw.assign(1, static_cast<char>(kEsc));
                state_ = State::Escape;
            } else {
                EmitText(byte, events);
            }
            return;
        case State::Escape:
            ParseEscape(byte, events);
            return;
        case State::Ss3:
            ParseSs3(byte, events);
            return;
        case State::CsiEntry:
        case State::CsiParam:
        case State::CsiIntermediate:
        case State::CsiIgnore:
        case State::LinuxConsole:
            ParseControlSequence(byte, events);
            return;
        default:
            ParseString(byte, events);
            return;
    }
}

// After ESC. Keys come first here: ESC and a printable byte, a control byte
// or DEL is Alt with that key, except that Esc pressed just before Ctrl+C
// or Enter can reach us in the same read, and both keys count.
void InputParser::ParseEscape(unsigned char byte, std::vector<InputEvent>& events) {
    switch (byte) {
        case kEsc:
            // ESC ESC: the first may be Alt for what the second starts.
            if (current_.after_escape) PushEscapeKey(events);
            current_.after_escape = true;
            current_.raw.assign(2, static_cast<char>(kEsc));
            return;
        case '[':
            Keep(byte);
            state_ = State::CsiEntry;
            return;
        case 'O':
            Keep(byte);
            state_ = State::Ss3;
            return;
        case ']':
        case 'P':
        case 'X':
        case '^':
        case '_':
            Keep(byte);
            current_.final_byte = byte;
            state_ = byte == ']'   ? State::OscString
                     : byte == 'P' ? State::DcsEntry
                                   : State::SosPmApcString;
            return;
        case 0x03:
        case '\r':
            EmitLoneEscape(events);
            EmitText(byte, events);
            return;
        default:
            break;
    }
    if (byte >= 0x80) {
        // Alt with a character of more than one byte, or of the terminal's
        // own code page: its bytes follow as typed.
        current_.raw.resize(current_.after_escape ? 2 : 1);
        Emit(InputEventKind::Meta, false, events);
        EmitText(byte, events);
        return;
    }
    EmitEscape(byte, events);
}

// CSI: parameter bytes, intermediate bytes, final byte. Whatever comes out of
// order sends the sequence to be ignored up to its final byte: a byte from
// 128 up, and a control byte too, which a terminal would act on but which
// here would act as a key (a garbled reply's carriage return would end the
// line); DEL is ignored. CAN and SUB cancel, ESC cuts the sequence off and
// starts anew.
void InputParser::ParseControlSequence(unsigned char byte, std::vector<InputEvent>& events) {
    if (state_ == State::CsiEntry && IsControl(byte)) {
        // ESC [ and a control byte: Alt+[ typed before it, and the byte
        // anew.
        EmitEscape('[', events);
        Step(byte, events);
        return;
    }
    if (byte == kCan || byte == kSub) {
        Keep(byte);
        Emit(InputEventKind::ControlSequence, true, events);
        return;
    }
    if (byte == kEsc) {
        Emit(InputEventKind::ControlSequence, true, events, true);
        Step(byte, events);
        return;
    }
    if (byte == kDel) {
        // Ignored; ESC [ is no longer alone.
        Keep(byte);
        if (state_ == State::CsiEntry) state_ = State::CsiParam;
        return;
    }
    if (IsControl(byte) || byte > kDel) {
        Keep(byte);
        state_ = State::CsiIgnore;
        return;
    }
    Keep(byte);
    if (IsFinal(byte) && !(state_ == State::CsiEntry && byte == '[')) {
        current_.final_byte = byte;
        Emit(InputEventKind::ControlSequence, state_ == State::CsiIgnore, events);
        return;
    }
    auto add = [&](std::string& to) {
        if (!overlong_) to.push_back(static_cast<char>(byte));
    };
    switch (state_) {
        case State::CsiEntry:
            if (byte == '[') {
                state_ = State::LinuxConsole;
                current_.linux_console = true;
            } else if (IsParameter(byte)) {
                add(current_.parameters);
                state_ = State::CsiParam;
            } else {
                add(current_.intermediates);
                state_ = State::CsiIntermediate;
            }
            return;
        case State::CsiParam:
            if (IsNumberParameter(byte)) {
                add(current_.parameters);
            } else if (IsParameter(byte)) {
                state_ = State::CsiIgnore;
            } else if (byte == '$' && IsDigits(current_.parameters)) {
                // rxvt's Shift with the editing and function keys: digits
                // and $, which ends the sequence.
                current_.final_byte = byte;
                Emit(InputEventKind::ControlSequence, false, events);
            } else {
                add(current_.intermediates);
                state_ = State::CsiIntermediate;
            }
            return;
        case State::CsiIntermediate:
            if (IsIntermediate(byte))
                add(current_.intermediates);
            else
                state_ = State::CsiIgnore;
            return;
        default:  // CsiIgnore, LinuxConsole with more bytes
            state_ = State::CsiIgnore;
            return;
    }
}

// ESC O: parameter bytes (the older modifier forms) and one byte from the
// printable range. A byte that cannot go on ends it: ESC O alone was Alt+O,
// a sequence cut short is consumed; the byte is taken anew.
void InputParser::ParseSs3(unsigned char byte, std::vector<InputEvent>& events) {
    if (IsParameter(byte)) {
        Keep(byte);
        if (!overlong_) current_.parameters.push_back(static_cast<char>(byte));
        return;
    }
    if (IsIntermediate(byte) || IsFinal(byte)) {
        Keep(byte);
        current_.final_byte = byte;
        Emit(InputEventKind::Ss3, false, events);
        return;
    }
    if (current_.parameters.empty() && !overlong_)
        EmitEscape('O', events);
    else
        Emit(InputEventKind::Ss3, true, events, true);
    Step(byte, events);
}

// OSC, DCS, SOS, PM, APC: the body up to BEL or ST. DCS has the states of
// its own introduction (parameters, intermediates, final byte) before its
// data; one out of order is ignored to its end.
void InputParser::ParseString(unsigned char byte, std::vector<InputEvent>& events) {
    if (string_escape_) {
        string_escape_ = false;
        if (byte == '\\') {
            Emit(InputEventKind::String, state_ == State::DcsIgnore, events);
            return;
        }
        // Cut off by the ESC, which starts anew. ESC and the introducer
        // alone were Alt with its key.
        if (current_.body.empty() && !overlong_)
            EmitEscape(current_.final_byte, events);
        else
            Emit(InputEventKind::String, true, events, true);
        Step(kEsc, events);
        Step(byte, events);
        return;
    }
    if (byte == kEsc) {
        string_escape_ = true;
        return;
    }
    if (byte == kBel || (byte == kStringTerminator && !utf8_)) {
        Emit(InputEventKind::String, state_ == State::DcsIgnore, events);
        return;
    }
    if (byte == kCan || byte == kSub) {
        Emit(InputEventKind::String, true, events);
        return;
    }
    if (current_.body.size() < kMaxStringBytes)
        current_.body.push_back(static_cast<char>(byte));
    else
        overlong_ = true;
    switch (state_) {
        case State::DcsEntry:
            if (byte == ':')
                state_ = State::DcsIgnore;
            else if (IsParameter(byte))
                state_ = State::DcsParam;
            else if (IsIntermediate(byte))
                state_ = State::DcsIntermediate;
            else if (IsFinal(byte))
                state_ = State::DcsPassthrough;
            return;
        case State::DcsParam:
            if (byte == ':' || (IsParameter(byte) && !IsNumberParameter(byte)))
                state_ = State::DcsIgnore;
            else if (IsIntermediate(byte))
                state_ = State::DcsIntermediate;
            else if (IsFinal(byte))
                state_ = State::DcsPassthrough;
            return;
        case State::DcsIntermediate:
            if (IsParameter(byte))
                state_ = State::DcsIgnore;
            else if (IsFinal(byte))
                state_ = State::DcsPassthrough;
            return;
        default:
            return;
    }
}

void InputParser::Timeout(std::vector<InputEvent>& events) {
    while (!own_held_.empty()) SettleOwnKey(true, events);
    switch (state_) {
        case State::Ground:
            return;
        case State::Escape:
            EmitLoneEscape(events);
            return;
        case State::CsiEntry:
            EmitEscape('[', events);
            return;
        case State::Ss3:
            if (current_.parameters.empty() && !overlong_)
                EmitEscape('O', events);
            else
                Emit(InputEventKind::Ss3, true, events, true);
            return;
        case State::CsiParam:
        case State::CsiIntermediate:
        case State::CsiIgnore:
        case State::LinuxConsole:
            Emit(InputEventKind::ControlSequence, true, events, true);
            return;
        default:
            break;
    }
    // A string.
    if (string_escape_) {
        // The ESC cut it off and is a key of its own.
        string_escape_ = false;
        if (current_.body.empty() && !overlong_)
            EmitEscape(current_.final_byte, events);
        else
            Emit(InputEventKind::String, true, events, true);
        Step(kEsc, events);
        Timeout(events);
    } else if (current_.body.empty() && !overlong_) {
        EmitEscape(current_.final_byte, events);
    } else if (current_.after_escape) {
        // The string goes on to its end; the ESC before it was the Esc key,
        // which does not wait for that.
        current_.after_escape = false;
        PushEscapeKey(events);
    }
}

std::string InputParser::Release() {
    std::string held;
    if (InString()) {
        const bool introducer_only = current_.body.empty() && !overlong_;
        if (introducer_only) {
            held = current_.raw;
            if (string_escape_) held.push_back(static_cast<char>(kEsc));
        } else if (string_escape_) {
            // What the string was cut off by, and an ESC before it.
            held.assign(current_.after_escape ? 2 : 1, static_cast<char>(kEsc));
        } else {
            // Consumed on to its end; an ESC before it was the Esc key.
            if (!current_.after_escape) return {};
            current_.after_escape = false;
            return std::string(1, static_cast<char>(kEsc));
        }
    } else if (state_ != State::Ground) {
        held = current_.raw;
    }
    held += own_held_;
    own_held_.clear();
    state_ = State::Ground;
    Begin();
    return held;
}

void InputParser::Reset() {
    own_held_.clear();
    state_ = State::Ground;
    Begin();
}

}  // namespace quorvex
