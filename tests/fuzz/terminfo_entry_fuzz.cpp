// Terminfo entries from arbitrary bytes, and the keys taken from them.
//
// Input: the bytes of a file under a terminal's name.
// Properties: parsing never reads outside the bytes (the sanitizers watch);
// every string found lies inside the bytes and holds no NUL; the keys taken
// are all usable terminal keys and the keypad sequences only set modes (or
// are both empty); and a decoder given those keys decodes the same bytes
// the same way whole and in pieces.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/keys/key_decoder.h"
#include "platform/terminal/terminfo_entry.h"
#include "platform/keys/terminfo_keys.h"

namespace {

using quorvex::Key;
using quorvex::KeyDecoder;

bool Inside(std::string_view part, std::string_view whole) {
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

std::vector<Key> Decode(KeyDecoder& decoder, std::string_view bytes, std::size_t piece) {
    std::vector<Key> keys;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        decoder.Feed(bytes.substr(at, piece));
        while (auto key = decoder.Next()) keys.push_back(*key);
    }
    decoder.Timeout();
    while (auto key = decoder.Next()) keys.push_back(*key);
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's size, so that a read past it is caught.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<quorvex::TerminfoEntry> entry = quorvex::TerminfoEntry::Parse(bytes);
    // The look that reads no extended section takes the same files.
    FUZZ_CHECK(quorvex::TerminfoEntry::IsEntry(bytes) == entry.has_value());
    if (!entry) return 0;
    for (std::size_t number = 0; number < 520; ++number) {
        if (const std::optional<std::string_view> value = entry->String(number)) {
            FUZZ_CHECK(Inside(*value, bytes));
            FUZZ_CHECK(value->find('\0') == std::string_view::npos);
        }
    }
    for (const auto& [name, value] : entry->ExtendedStrings()) {
        FUZZ_CHECK(Inside(name, bytes) && Inside(value, bytes));
        FUZZ_CHECK(!name.empty());
        FUZZ_CHECK(name.find('\0') == std::string_view::npos && value.find('\0') == std::string_view::npos);
    }

    const quorvex::TerminfoKeyboard keyboard = quorvex::KeyboardFromEntry(*entry);
    for (const quorvex::KeySequence& sequence : keyboard.keys) FUZZ_CHECK(KeyDecoder::UsableTerminalKey(sequence.bytes));
    FUZZ_CHECK(keyboard.keypad_on.empty() == keyboard.keypad_off.empty());
    if (!keyboard.keypad_on.empty()) {
        FUZZ_CHECK(quorvex::IsKeypadModeSequence(keyboard.keypad_on));
        FUZZ_CHECK(quorvex::IsKeypadModeSequence(keyboard.keypad_off));
    }

    // The entry's own bytes, typed at a terminal with those keys.
    KeyDecoder whole(true, keyboard.keys);
    KeyDecoder pieces(true, keyboard.keys);
    const std::string_view typed = std::string_view(bytes).substr(0, 2048);
    FUZZ_CHECK(Decode(whole, typed, typed.size() + 1) == Decode(pieces, typed, 3));
    return 0;
}
