// The terminal key decoder over arbitrary byte streams, fed whole and fed
// in pieces of 1 to 8 bytes.
//
// Input: the first byte's bit 0 selects a UTF-8 terminal, bit 1 a terminal
// with keys of its own (some the start of others, some the built-in table's
// bytes); the second seeds the piece lengths; the rest is what the terminal
// sends.
// Properties: the keys do not depend on how the bytes were cut into reads;
// every key takes at least one byte; after the wait nothing is left held;
// every key is well formed (function keys 1 to 12, known modifiers only);
// and Clear() forgets everything.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/keys/key_decoder.h"
#include "platform/keys/keys.h"

namespace {

using quorvex::Key;
using quorvex::KeyCode;
using quorvex::KeyDecoder;

std::vector<Key> Drain(KeyDecoder& decoder) {
    std::vector<Key> keys;
    while (auto key = decoder.Next()) keys.push_back(*key);
    return keys;
}

void CheckKey(const Key& key) {
    FUZZ_CHECK((key.modifiers & ~(quorvex::kShift | quorvex::kAlt | quorvex::kCtrl)) == 0);
    FUZZ_CHECK(key.code <= KeyCode::Unknown);
    if (key.code == KeyCode::Function) FUZZ_CHECK(key.byte >= 1 && key.byte <= 12);
}

// Keys of a made-up terminal, chosen to meet the built-in table and each
// other: the same bytes as built-in keys, one the start of another, ESC and
// one byte.
std::vector<quorvex::KeySequence> OwnKeys() {
    using quorvex::NamedKey;
    return {
        {"\x1b[H", NamedKey(KeyCode::End)},          {"\x1b[>3~", NamedKey(KeyCode::Delete)},
        {"\x1bOx", quorvex::FunctionKey(1)},         {"\x1bOxy", quorvex::FunctionKey(2)},
        {"\x1b{", NamedKey(KeyCode::Home)},          {"\x1b[1;5D", NamedKey(KeyCode::Left)},
        {"\x1bP", quorvex::FunctionKey(3)},          {"\x1b]x", quorvex::ByteKey('\r')},
    };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const bool utf8 = (data[0] & 1) != 0;
    const std::vector<quorvex::KeySequence> own_keys = (data[0] & 2) != 0 ? OwnKeys() : std::vector<quorvex::KeySequence>{};
    std::uint32_t seed = data[1];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

    KeyDecoder whole(utf8, own_keys);
    whole.Feed(bytes);
    std::vector<Key> keys = Drain(whole);
    whole.Timeout();
    for (const Key& key : Drain(whole)) keys.push_back(key);
    FUZZ_CHECK(!whole.Pending());
    FUZZ_CHECK(!whole.HasKey());
    FUZZ_CHECK(keys.size() <= bytes.size());
    for (const Key& key : keys) CheckKey(key);

    KeyDecoder pieces(utf8, own_keys);
    std::vector<Key> piece_keys;
    for (std::size_t at = 0; at < bytes.size();) {
        seed = seed * 1103515245u + 12345u;
        std::size_t length = 1 + (seed >> 16) % 8;
        pieces.Feed(bytes.substr(at, length));
        for (const Key& key : Drain(pieces)) piece_keys.push_back(key);
        at += length;
    }
    pieces.Timeout();
    for (const Key& key : Drain(pieces)) piece_keys.push_back(key);
    FUZZ_CHECK(piece_keys == keys);

    // Clear drops held bytes and keys not yet taken.
    KeyDecoder cleared(utf8, own_keys);
    cleared.Feed(bytes);
    cleared.Clear();
    FUZZ_CHECK(!cleared.Pending() && !cleared.HasKey() && !cleared.Next());
    return 0;
}
