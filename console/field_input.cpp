#include "console/field_input.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "console/field_extraction.h"
#include "console/key_map.h"
#include "console/standard_error_quoting.h"

namespace quorvex {

FieldInput::FieldInput(ScreenOutput& screen, Keyboard& keyboard, ErrorSink& errors, bool input_console,
                       bool output_console, const ProgramTexts& program)
    : screen_(screen),
      keyboard_(keyboard),
      errors_(errors),
      input_console_(input_console),
      output_console_(output_console),
      program_(program),
      echo_(input_console || output_console) {}

std::string FieldInput::Read(std::string_view prompt, WithQuestionMark question_mark) {
    refused_.reset();
    keyboard_.BeginField();
    field_mode_ = true;
    screen_.SetResizeFollower(this);
    struct Guard {
        FieldInput& input;
        ~Guard() {
            input.screen_.SetResizeFollower(nullptr);
            input.EndFieldMode();
        }
    } guard{*this};

    for (;;) {
        // The prompt is written byte by byte from wherever the print position
        // stands, with no new row started before it. It goes out before any
        // input is read, also redirected input: a program that answers
        // through a pipe sees the question before it is expected to answer.
        screen_.WriteBytes(prompt);
        if (question_mark == WithQuestionMark::Yes) screen_.WriteBytes("? ");

        const std::string line = ReadLine();

        // The line end starts from the end of the line, whatever the cursor's
        // place when Enter was pressed, so a line over several rows is never
        // overwritten by what follows.
        if (echo_) {
            const Position end = EndOf(line.size());
            screen_.SetPosition(end.row, end.column);
            screen_.ScreenLineEnd();
        }
        if (!output_console_) {
            screen_.WriteBytes(line);
            screen_.LineEnd();
        }

        ExtractedField field = ExtractField(line);
        if (field.single) return std::move(field.text);
        refused_ = line;

        screen_.LineEnd();
        screen_.WriteBytes("Redo from start");
        screen_.LineEnd();
    }
}

std::string FieldInput::ReadLine() {
    LineEditor editor;
    drawn_length_ = 0;
    struct Editing {
        FieldInput& input;
        ~Editing() {
            input.editor_ = nullptr;
            input.cursor_shape_.reset();
        }
    } editing{*this};
    editor_ = &editor;
    if (echo_) {
        screen_.BeginScreenOperation();
        // A prompt that ended in the last column leaves the line end owed;
        // the typing starts at column 1 of the next row.
        if (screen_.Column() > screen_.Width()) screen_.ScreenLineEnd();
        start_row_ = screen_.Row();
        start_column_ = screen_.Column();
    }
    // At a terminal the prompt goes out with the cursor, just before the
    // first key is awaited; redirected input is read at once, so what was
    // printed goes out now.
    if (input_console_)
        screen_.Flush();
    else
        screen_.FlushBeforeInput();

    for (;;) {
        // Redirected input has no moment at which no key is waiting: its
        // batches go in only when full or before a key that is no character.
        const bool waiting = !input_console_ || keyboard_.KeyWaiting();
        if (!waiting) {
            if (!editor.Pending().empty()) Apply(editor, editor.PutBatch());
            if (echo_) {
                Reveal(editor.Cursor());
                const Position at = PositionOf(editor.Cursor());
                screen_.SetPosition(std::max(at.row, 1), at.column);
                cursor_shape_ = editor.Mode() == EditMode::Insert ? CursorShape::HalfBlock : CursorShape::Underline;
                screen_.ShowCursor(*cursor_shape_);
            }
            screen_.FlushBeforeInput();
        }

        const std::optional<Key> key = keyboard_.ReadKey();
        if (echo_ && !waiting) {
            screen_.HideCursor();
            cursor_shape_.reset();
        }
        if (!key) {
            // The unfinished line is dropped. A read that failed is a device
            // error, not the end of the input.
            LeaveAt(editor.Line().size());
            if (const std::string failure = keyboard_.InputFailure(); !failure.empty())
                errors_.RaiseError(error::kDeviceIoError, ReadFailureDiagnosis(failure));
            errors_.RaiseError(error::kInputPastEnd,
                               EndOfInputDiagnosis(editor.Line().empty() && editor.Pending().empty()));
        }
        if (key->code == KeyCode::Byte && key->byte == '\n') line_feed_read_ = true;

        const EditResult result = editor.Handle(EditKeyFor(*key));
        Apply(editor, result);
        if (result.end_of_read) return editor.Line();
        if (result.break_key) {
            // The batch is in and the cursor at the end of the line: the
            // break report is written right after the typed text (and the
            // type-ahead thrown away) by the break itself.
            LeaveAt(editor.Line().size());
            errors_.BreakProgram();
        }
    }
}

void FieldInput::Apply(const LineEditor& editor, const EditResult& result) {
    for (int i = 0; i < result.bells; ++i) screen_.Beep();
    if (!echo_) return;
    Draw(editor.Line());
    if (result.toggle_labels) screen_.SetLabelRowShown(!screen_.LabelRowShown());
}

// The whole line goes into the screen's cells after every step, and the
// positions of a longer line drawn before become blanks; the display sends
// the terminal only the cells that differ from what it shows.
void FieldInput::Draw(const std::string& line) {
    const std::size_t length = std::max(line.size(), drawn_length_);
    drawn_length_ = line.size();
    if (length == 0) return;
    Reveal(length - 1);
    for (std::size_t i = 0; i < length; ++i) {
        const Position at = PositionOf(i);
        if (at.row < 1) continue;  // scrolled off the top of the window
        screen_.SetPosition(at.row, at.column);
        screen_.ScreenPutByte(i < line.size() ? static_cast<std::uint8_t>(line[i]) : std::uint8_t{' '});
    }
}

void FieldInput::Reveal(std::size_t index) {
    const int bottom = screen_.WindowBottom();
    for (int row = PositionOf(index).row; row > bottom; --row) {
        // A line end on the window's last row scrolls the window by one.
        screen_.SetPosition(bottom, 1);
        screen_.ScreenLineEnd();
        --start_row_;
    }
}

// The line's cells become blanks, and the print position goes to where the
// line starts (to the window's first row when its start has scrolled off:
// the line then starts there, at column 1).
void FieldInput::LiftForResize() {
    if (!echo_ || editor_ == nullptr) return;
    for (std::size_t i = 0; i < drawn_length_; ++i) {
        const Position at = PositionOf(i);
        if (at.row < 1) continue;
        screen_.SetPosition(at.row, at.column);
        screen_.ScreenPutByte(' ');
    }
    drawn_length_ = 0;
    if (start_row_ >= 1)
        screen_.SetPosition(start_row_, start_column_);
    else
        screen_.SetPosition(1, 1);
}

// From the line's start as the new cells have it (on the next row when the
// prompt's row is now too narrow to hold any of it), the whole line at the
// new width, the window scrolled as far as it takes to show its end and the
// cursor, and the cursor put back if it was shown.
void FieldInput::LayOutAgain() {
    if (!echo_ || editor_ == nullptr) return;
    if (screen_.Column() > screen_.Width()) screen_.ScreenLineEnd();
    start_row_ = screen_.Row();
    start_column_ = screen_.Column();
    Draw(editor_->Line());
    Reveal(editor_->Cursor());
    const Position at = PositionOf(editor_->Cursor());
    screen_.SetPosition(std::max(at.row, 1), at.column);
    if (cursor_shape_) screen_.ShowCursor(*cursor_shape_);
}

FieldInput::Position FieldInput::PositionOf(std::size_t index) const {
    const int width = screen_.Width();
    const int offset = start_column_ - 1 + static_cast<int>(index);
    return {start_row_ + offset / width, offset % width + 1};
}

FieldInput::Position FieldInput::EndOf(std::size_t length) const {
    if (length == 0) return {start_row_, start_column_};
    const Position last = PositionOf(length - 1);
    return {last.row, last.column + 1};
}

// Scripts that answer with a line feed ("echo 1 | <the program>") end here,
// as a line feed is an ordinary key: they need telling what does end an
// answer.
// A script whose answer was refused ("Redo from start" went to its standard
// output, where nobody reads it) needs telling that it was, and why.
std::string FieldInput::EndOfInputDiagnosis(bool nothing_typed) const {
    if (input_console_) return "the terminal's input ended before the answer was finished";
    if (refused_ && nothing_typed) {
        const std::string& line = *refused_;
        const std::size_t start = line.find_first_not_of(' ');
        const bool quoted = start != std::string::npos && line[start] == '"';
        std::string text = "the answer " + ShownName(line) + " was refused";
        if (quoted) {
            text += ": only blanks may follow its closing double quote (\"Redo from start\" asked for it again), "
                    "and standard input then ended";
            return text;
        }
        text += " for its comma, which starts a second field (\"Redo from start\" asked for it again), and "
                "standard input then ended; double quotes keep a comma";
        if (line.find('"') == std::string::npos && !program_.command.empty())
            text += ": printf '%s\\r' " + ShownName("\"" + line.substr(start) + "\"") + " | " +
                    std::string(program_.command);
        return text;
    }
    std::string text = "standard input ended before a carriage return ended the answer";
    if (line_feed_read_) {
        text += "; only a carriage return ends an answer, not a line feed";
        if (!program_.command.empty()) {
            const std::string command(program_.command);
            text += " (printf '1\\r' | " + command + ", not echo 1 | " + command + ")";
        }
    }
    return text;
}

std::string FieldInput::ReadFailureDiagnosis(const std::string& failure) const {
    const std::string input = input_console_ ? "the terminal" : "standard input";
    return input + " could not be read (" + failure +
           "), so the answer could not be had; give it from the terminal, a file or a pipe";
}

void FieldInput::LeaveAt(std::size_t length) {
    if (echo_) {
        const Position end = EndOf(length);
        screen_.SetPosition(end.row, end.column);
    }
    EndFieldMode();
}

void FieldInput::EndFieldMode() {
    if (!field_mode_) return;
    field_mode_ = false;
    keyboard_.EndField();
}

}  // namespace quorvex
