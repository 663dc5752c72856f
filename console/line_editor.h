#pragma once
// The one-line editor of InputField as a pure state machine: edit actions go
// in; the line, the cursor index, the mode and the pending batch change; and
// each step says what the caller must do about it (ring the bell, end the
// read, break, toggle the label row). Showing the line is the caller's: it
// writes the whole line where it stands, and the display sends what differs.
//
// Typed characters are not put into the line one by one. They gather in a
// pending batch of at most 16, which goes into the line as a whole: when the
// caller sees no further key waiting (PutBatch), when a 17th character
// arrives, and before any other action, so editing keys see the typing in
// order. A batch that would make the line longer than 255 bytes is refused
// whole, with one bell.
#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvex {

enum class EditAction : std::uint8_t {
    Nothing,       // a key without a function
    Bell,          // a key without a function that rings the bell
    Character,     // `byte` goes into the pending batch
    Enter,         // cursor to the end, end of the read
    Backspace,
    Delete,
    Left,
    Right,         // at the end of the line: a blank into the pending batch
    Home,
    End,
    WordLeft,
    WordRight,
    DeleteToEnd,
    DeleteLine,
    ToggleInsert,
    Tab,           // blanks up to the next stop of 8, as one batch
    LineFeed,      // ends insert mode, nothing else
    Break,
    ToggleLabels,
};

struct EditKey {
    EditAction action = EditAction::Nothing;
    std::uint8_t byte = 0;

    friend bool operator==(const EditKey&, const EditKey&) = default;
};

enum class EditMode { Overwrite, Insert };

// What one step asks of the caller.
struct EditResult {
    int bells = 0;
    bool end_of_read = false;
    bool break_key = false;
    bool toggle_labels = false;
};

class LineEditor {
public:
    static constexpr std::size_t kMaxLength = 255;
    static constexpr std::size_t kMaxBatch = 16;

    // Handles one action; a non-character action first puts the pending
    // batch into the line.
    EditResult Handle(EditKey key);
    // Puts the pending batch into the line; for the caller to call when no
    // key is waiting.
    EditResult PutBatch();

    const std::string& Line() const { return line_; }
    std::size_t Cursor() const { return cursor_; }
    EditMode Mode() const { return mode_; }
    const std::string& Pending() const { return pending_; }

private:
    void Put(const std::string& batch, EditResult& result);

    std::string line_;
    std::size_t cursor_ = 0;
    EditMode mode_ = EditMode::Overwrite;
    std::string pending_;
};

// The word characters of the word moves: ASCII letters and digits only.
constexpr bool IsWordByte(std::uint8_t byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9');
}

}  // namespace quorvex
