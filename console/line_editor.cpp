/*
 * Turns edit actions into changes to one line of text, its cursor and its mode. Typed characters
 * wait in pending_; Handle sends them through PutBatch before it carries out another action, and
 * text enters the line in Put, Tab's blanks included. The cursor stays between 0 and the line's
 * length, which the subtractions and erasures rely on. Bells add up in the EditResult passed
 * along, so one step can ask for two.
 */
#include "console/line_editor.h"

#include <algorithm>

namespace quorvex {
namespace {

constexpr std::size_t kTabStop = 8;

// The keys that return to overwrite mode before they act.
bool EndsInsertMode(EditAction action) {
    switch (action) {
        case EditAction::Enter:
        case EditAction::Left:
        case EditAction::Right:
        case EditAction::Home:
        case EditAction::End:
        case EditAction::WordLeft:
        case EditAction::WordRight:
        case EditAction::DeleteToEnd:
        case EditAction::DeleteLine:
        case EditAction::LineFeed:
            return true;
        default:
            return false;
    }
}

}  // namespace

// A batch goes in whole or not at all: in overwrite mode only the characters
// reaching past the end make the line longer, so typing over a full line is
// still accepted.
void LineEditor::Put(const std::string& batch, EditResult& result) {
    const std::size_t n = batch.size();
    if (n == 0) return;
    const std::size_t length = line_.size();
    const std::size_t p = cursor_;
    // Comparing before subtracting keeps the unsigned difference from wrapping. With 10 bytes, the
    // cursor at 8 and 5 characters typed over, the new length is 10 + (5 - 2) = 13.
    const std::size_t new_length =
        mode_ == EditMode::Insert ? length + n : length + (n > length - p ? n - (length - p) : 0);
    // A refusal leaves line and cursor as they were, but PutBatch still empties pending_, so that
    // typing is lost.
    if (new_length > kMaxLength) {
        ++result.bells;
        return;
    }
    if (mode_ == EditMode::Insert)
        line_.insert(p, batch);
    else
        line_.replace(p, std::min(n, length - p), batch);
    cursor_ = p + n;
}

EditResult LineEditor::PutBatch() {
    EditResult result;
    Put(pending_, result);
    pending_.clear();
    return result;
}

EditResult LineEditor::Handle(EditKey key) {
    if (key.action == EditAction::Character) {
        EditResult result;
        if (pending_.size() >= kMaxBatch) result = PutBatch();
        pending_.push_back(static_cast<char>(key.byte));
        return result;
    }

    // The batch must go in under the mode it was typed in, so this precedes the return to
    // overwrite; length is read afterwards because the batch may have changed it.
    EditResult result = PutBatch();
    if (EndsInsertMode(key.action)) mode_ = EditMode::Overwrite;
    const std::size_t length = line_.size();

    switch (key.action) {
        case EditAction::Nothing:
        case EditAction::Character:
        case EditAction::LineFeed:
            break;
        case EditAction::Bell:
            ++result.bells;
            break;
        case EditAction::Enter:
            cursor_ = length;
            result.end_of_read = true;
            break;
        case EditAction::Break:
            cursor_ = length;
            result.break_key = true;
            break;
        case EditAction::Backspace:
            if (cursor_ > 0) {
                --cursor_;
                line_.erase(cursor_, 1);
            } else {
                // With the cursor at 0 the first character goes instead; the minimum makes this do
                // nothing on an empty line.
                line_.erase(0, std::min<std::size_t>(length, 1));
            }
            break;
        case EditAction::Delete:
            if (cursor_ < length) line_.erase(cursor_, 1);
            break;
        case EditAction::Left:
            if (cursor_ > 0) --cursor_;
            break;
        case EditAction::Right:
            // At the end of the line Right types a blank, which goes in with
            // the next batch.
            if (cursor_ < length)
                ++cursor_;
            else
                pending_.push_back(' ');
            break;
        case EditAction::Home:
            cursor_ = 0;
            break;
        case EditAction::End:
            cursor_ = length;
            break;
        // Back over separators, then over the word: in "ab cd" the cursor goes from 5 to 3, then
        // to 0.
        case EditAction::WordLeft: {
            auto at = [this](std::size_t i) { return IsWordByte(static_cast<std::uint8_t>(line_[i])); };
            while (cursor_ > 0 && !at(cursor_ - 1)) --cursor_;
            while (cursor_ > 0 && at(cursor_ - 1)) --cursor_;
            break;
        }
        // Stops at the start of the next word or at the line's end: in "ab cd" from 0 to 3, then
        // to 5.
        case EditAction::WordRight: {
            auto at = [this](std::size_t i) { return IsWordByte(static_cast<std::uint8_t>(line_[i])); };
            while (cursor_ < length && at(cursor_)) ++cursor_;
            while (cursor_ < length && !at(cursor_)) ++cursor_;
            break;
        }
        case EditAction::DeleteToEnd:
            line_.erase(cursor_);
            break;
        case EditAction::DeleteLine:
            line_.clear();
            cursor_ = 0;
            break;
        case EditAction::ToggleInsert:
            mode_ = mode_ == EditMode::Insert ? EditMode::Overwrite : EditMode::Insert;
            break;
        case EditAction::Tab:
            // A cursor at 5 gets 3 blanks, one at 8 a full 8; in overwrite mode they replace what
            // stands there.
            Put(std::string(kTabStop - cursor_ % kTabStop, ' '), result);
            break;
        case EditAction::ToggleLabels:
            result.toggle_labels = true;
            break;
    }
    return result;
}

}  // namespace quorvex
