#include "platform/screen/terminal_restore.h"

#include "platform/process/signal_cleanup.h"
#include "platform/terminal/terminal_sequences.h"

namespace quorvex {

void TerminalRestore::Note(Setting setting) {
    bool& flag = setting == Setting::Rendition      ? rendition_
                 : setting == Setting::ScrollRegion ? scroll_region_
                 : setting == Setting::HiddenCursor ? hidden_cursor_
                 : setting == Setting::CursorShape  ? cursor_shape_
                 : setting == Setting::KeypadTransmit ? keypad_transmit_
                                                      : cursor_colour_;
    if (flag) return;
    flag = true;
    // A write cut off by a signal may have left a sequence open: cancelled
    // first. The scrolling region's reset homes the cursor, so the cursor is
    // saved around it.
    bytes_.assign(1, seq::kCancel);
    if (rendition_) bytes_ += seq::kResetAttributes;
    if (scroll_region_) {
        bytes_ += seq::kSaveCursor;
        bytes_ += seq::kResetScrollRegion;
        bytes_ += seq::kRestoreCursor;
    }
    if (hidden_cursor_) bytes_ += seq::kShowCursor;
    if (cursor_shape_) bytes_ += cursor_shape_reset_;
    if (keypad_transmit_) bytes_ += keypad_off_;
    if (cursor_colour_) bytes_ += cursor_colour_reset_;
    SetTerminalRestoreBytes(bytes_.data(), bytes_.size());
}

}  // namespace quorvex
