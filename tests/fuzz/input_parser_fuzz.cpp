// The input parser, and the key decoder on it, over text mixed with
// sequences and strings, well-formed and malformed, that the input builds.
//
// Input: the first byte's bit 0 selects a UTF-8 terminal; the second seeds
// the piece lengths; the rest is read as a list of parts: typed text (any
// bytes but ESC), control sequences with any bytes before their final byte
// (or cancelled), strings of any length (past the bound too) ended by BEL,
// ST, the 8-bit ST, CAN, SUB or cut off by the next sequence, SS3 keys,
// Alt with a key, and keys and replies as terminals send them.
// Properties: the typed bytes the parser gives are exactly the text parts,
// however the bytes are cut into reads; the decoder's typed keys are those
// of the text parts decoded on their own; with every reply owed, the keys
// the replies leave hold exactly the text's typed bytes too, and what the
// answers keep is of its strict form; nothing is left held after the wait.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/keys/key_decoder.h"
#include "platform/keys/keys.h"
#include "platform/terminal/input_parser.h"
#include "platform/terminal/terminal_replies.h"

namespace {

using quorvex::InputEvent;
using quorvex::InputEventKind;
using quorvex::InputParser;
using quorvex::Key;
using quorvex::KeyCode;
using quorvex::KeyDecoder;

class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}
    bool Empty() const { return at_ >= data_.size(); }
    unsigned char Next() { return Empty() ? 0 : static_cast<unsigned char>(data_[at_++]); }
    char From(std::string_view set) { return set[Next() % set.size()]; }

private:
    std::string_view data_;
    std::size_t at_ = 0;
};

struct Built {
    std::string bytes;
    // The typed bytes in runs that no sequence's end parts.
    std::vector<std::string> text;
    bool open = false;

    void Typed(std::string_view piece) {
        if (!open) text.emplace_back();
        open = true;
        text.back() += piece;
    }
    // A sequence or string has ended.
    void Close() { open = false; }
};

void AddText(Built& built, const std::string& piece) {
    built.bytes += piece;
    built.Typed(piece);
}

Built Build(Reader& in, bool utf8) {
    static const std::string_view kWellFormed[] = {
        "\x1b[A",         "\x1b[1;5D",       "\x1b[3~",      "\x1b[15;2~",     "\x1b[[A",
        "\x1b[3$",        "\x1b[200~",       "\x1b[3;13R",   "\x1b[?64;1;2c", "\x1b]12;rgb:0/0/0\a",
        "\x1b]12;rgb:ffff/ffff/ffff\x1b\\",  "\x1bP1$r2 q\x1b\\", "\x1bP0$r\x1b\\",  "\x1b[<0;10;5M",
        "\x1b\x1b[A",     "\x1b\x1bOD",      "\x1b[Z",
    };
    Built built;
    while (!in.Empty()) {
        switch (in.Next() % 7) {
            case 0:
            case 1: {
                std::string text;
                for (std::size_t n = in.Next() % 9; n > 0; --n) {
                    const unsigned char c = in.Next();
                    text += c == 0x1B ? 'e' : static_cast<char>(c);
                }
                if (!text.empty()) AddText(built, text);
                break;
            }
            case 2: {
                built.bytes += "\x1b[";
                built.bytes += in.From("0123456789;:?<>=- !\"#$%&'()*+,./\x7f\xe9\x9b\xc3");
                for (std::size_t n = in.Next() % 12; n > 0; --n) {
                    // No $ after digits alone, which is rxvt's end.
                    const char c = in.From("0123456789;:?<>= !\"#%&'()*+,./\x7f\x80\xe9\xff\r\x03\x01");
                    built.bytes += c;
                }
                built.bytes += in.From("@ABCDHRZ\\]^_`abcmqt~\x18\x1a");
                built.Close();
                break;
            }
            case 3: {
                built.bytes += '\x1b';
                built.bytes += in.From("]PX^_");
                std::string body;
                for (std::size_t n = 1 + in.Next() % 16; n > 0; --n) body += static_cast<char>(in.Next());
                // Sometimes far past the bound.
                if (in.Next() % 4 == 0) body += std::string(in.Next() * 64u, 'x');
                for (char& c : body) {
                    const auto byte = static_cast<unsigned char>(c);
                    if (byte == 0x1B || byte == 0x07 || byte == 0x18 || byte == 0x1A || byte == 0x9C) c = 'q';
                }
                built.bytes += body;
                switch (in.Next() % 6) {
                    case 0: built.bytes += '\a'; break;
                    case 1: built.bytes += "\x1b\\"; break;
                    case 2: built.bytes += utf8 ? "\a" : "\x9c"; break;
                    case 3: built.bytes += '\x18'; break;
                    case 4: built.bytes += '\x1a'; break;
                    default: built.bytes += "\x1b[A"; break;  // cut off by the next
                }
                built.Close();
                break;
            }
            case 4:
                built.bytes += "\x1bO";
                if (in.Next() % 2 == 0) built.bytes += in.From("2345678");
                built.bytes += in.From("ABCDHFPQRSabcd");  // not the keypad's, whose keys are typed bytes
                built.Close();
                break;
            case 5:
                built.bytes += '\x1b';
                built.bytes += in.From("abcxyzQ-= 5{\x01\x15\x7f\b");
                built.Close();
                break;
            default:
                built.bytes += kWellFormed[in.Next() % std::size(kWellFormed)];
                built.Close();
                break;
        }
    }
    return built;
}

std::vector<std::string> Pieces(const std::string& bytes, std::uint32_t seed) {
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < bytes.size();) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t length = std::min<std::size_t>(1 + (seed >> 16) % 11, bytes.size() - at);
        pieces.push_back(bytes.substr(at, length));
        at += length;
    }
    return pieces;
}

std::string Typed(const std::vector<InputEvent>& events) {
    std::string typed;
    for (const InputEvent& event : events)
        if (event.kind == InputEventKind::Text) typed += static_cast<char>(event.final_byte);
    return typed;
}

// The keys that are typing: bytes (Esc aside), glyphs, Backspace and
// characters code page 437 lacks, none with a modifier.
std::vector<Key> TypedKeys(KeyDecoder& decoder) {
    std::vector<Key> keys;
    while (std::optional<Key> key = decoder.Next()) {
        if (key->modifiers != quorvex::kNoModifier) continue;
        const bool typed = (key->code == KeyCode::Byte && key->byte != 0x1B) || key->code == KeyCode::Glyph ||
                           key->code == KeyCode::Backspace || key->code == KeyCode::Unmappable;
        if (typed) keys.push_back(*key);
    }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const bool utf8 = (data[0] & 1) != 0;
    const std::uint32_t seed = data[1];
    Reader in(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
    const Built built = Build(in, utf8);
    std::string text;
    for (const std::string& part : built.text) text += part;

    InputParser whole(utf8);
    std::vector<InputEvent> events;
    whole.Feed(built.bytes, events);
    whole.Timeout(events);
    FUZZ_CHECK(!whole.Pending());
    FUZZ_CHECK(Typed(events) == text);

    InputParser pieces(utf8);
    std::vector<InputEvent> piece_events;
    for (const std::string& piece : Pieces(built.bytes, seed)) pieces.Feed(piece, piece_events);
    pieces.Timeout(piece_events);
    FUZZ_CHECK(Typed(piece_events) == text);
    FUZZ_CHECK(piece_events.size() == events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        FUZZ_CHECK(piece_events[i].kind == events[i].kind);
        FUZZ_CHECK(piece_events[i].raw == events[i].raw);
        FUZZ_CHECK(piece_events[i].body == events[i].body);
        FUZZ_CHECK(piece_events[i].malformed == events[i].malformed);
    }
    for (const InputEvent& event : events) {
        FUZZ_CHECK(event.body.size() <= InputParser::kMaxStringBytes);
        FUZZ_CHECK(event.raw.size() <= InputParser::kMaxSequenceBytes);
    }

    // The decoder's typed keys are the text's, part by part.
    std::vector<Key> expected;
    for (const std::string& part : built.text) {
        KeyDecoder alone(utf8);
        alone.Feed(part);
        alone.Timeout();
        for (const Key& key : TypedKeys(alone)) expected.push_back(key);
    }
    KeyDecoder decoder(utf8);
    std::vector<Key> got;
    for (const std::string& piece : Pieces(built.bytes, seed)) {
        decoder.Feed(piece);
        for (const Key& key : TypedKeys(decoder)) got.push_back(key);
    }
    decoder.Timeout();
    for (const Key& key : TypedKeys(decoder)) got.push_back(key);
    FUZZ_CHECK(!decoder.Pending());
    FUZZ_CHECK(got == expected);

    // The replies out first, all owed: what they leave holds the text's
    // typed bytes, no more, no fewer.
    quorvex::TerminalReplies replies;
    const auto start = quorvex::TerminalReplies::Clock::time_point{};
    const auto until = start + std::chrono::seconds(2);
    replies.Expect(quorvex::kQueryCursorPosition | quorvex::kQueryCursorColour | quorvex::kQueryCursorStyle |
                       quorvex::kQueryDeviceAttributes,
                   until, utf8);
    std::string keys;
    for (const std::string& piece : Pieces(built.bytes, seed)) replies.Feed(piece, start, keys);
    replies.Settle(until, keys);
    InputParser after(utf8);
    std::vector<InputEvent> left;
    after.Feed(keys, left);
    after.Timeout(left);
    FUZZ_CHECK(Typed(left) == text);
    const std::string& colour = replies.Answers().cursor_colour;
    FUZZ_CHECK(colour.empty() || quorvex::ParseCursorColour(colour) == colour);
    return 0;
}
