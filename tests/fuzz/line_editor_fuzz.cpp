// The line editor over arbitrary key sequences, the keys mapped as the
// keyboard maps them, with "no key waiting" (the batch put in) at arbitrary
// points.
//
// Input: groups of three bytes: the key code (with a flag for "no key
// waiting after this key"), the byte, the modifiers.
// Properties: the line never passes 255 bytes and holds only the bytes that
// can stand in it; the cursor stays within the line; the pending batch holds
// at most 16; a read ends with the cursor at the end and nothing pending.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/key_map.h"
#include "console/line_editor.h"
#include "fuzz/fuzz_check.h"
#include "platform/keys/keys.h"

namespace {

using quorvex::EditResult;
using quorvex::LineEditor;

// The bytes the line can hold: 32 to 255 and the control characters that
// the key table counts as characters.
bool CanStand(unsigned char byte) {
    if (byte >= 32) return true;
    switch (byte) {
        case 1: case 4: case 15: case 16: case 17: case 19:
        case 22: case 23: case 24: case 25: case 26:
            return true;
        default:
            return false;
    }
}

void CheckEditor(const LineEditor& editor) {
    const std::string& line = editor.Line();
    FUZZ_CHECK(line.size() <= LineEditor::kMaxLength);
    FUZZ_CHECK(editor.Cursor() <= line.size());
    FUZZ_CHECK(editor.Pending().size() <= LineEditor::kMaxBatch);
    for (char c : line) FUZZ_CHECK(CanStand(static_cast<unsigned char>(c)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LineEditor editor;
    constexpr std::uint8_t kCodes = static_cast<std::uint8_t>(quorvex::KeyCode::Unknown) + 1;

    for (std::size_t at = 0; at + 3 <= size; at += 3) {
        const bool idle_after = (data[at] & 0x80) != 0;
        quorvex::Key key{static_cast<quorvex::KeyCode>((data[at] & 0x7F) % kCodes), data[at + 1],
                         static_cast<std::uint8_t>(data[at + 2] & 7)};
        EditResult result = editor.Handle(quorvex::EditKeyFor(key));
        CheckEditor(editor);
        if (result.end_of_read || result.break_key) {
            FUZZ_CHECK(editor.Cursor() == editor.Line().size());
            FUZZ_CHECK(editor.Pending().empty());
            // The next read starts afresh, as InputField does.
            editor = LineEditor();
            continue;
        }
        if (idle_after) {
            editor.PutBatch();
            CheckEditor(editor);
            FUZZ_CHECK(editor.Pending().empty());
        }
    }
    return 0;
}
