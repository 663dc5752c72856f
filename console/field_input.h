#pragma once
// InputField: the prompt, the one-line editor and the taking of one field
// out of the typed line, with "Redo from start" until the line holds one.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/line_editor.h"
#include "console/program_texts.h"
#include "console/run_time_errors.h"
#include "console/screen_output.h"
#include "platform/keys/keyboard.h"

namespace quorvex {

enum class WithQuestionMark { No, Yes };

class FieldInput final : private ScreenOutput::ResizeFollower {
public:
    // The standard-error lines give the program's advice in its own words.
    FieldInput(ScreenOutput& screen, Keyboard& keyboard, ErrorSink& errors, bool input_console,
               bool output_console, const ProgramTexts& program = {});

    // Never returns on the break key or at the end of redirected input.
    std::string Read(std::string_view prompt, WithQuestionMark question_mark);

private:
    // While a line is read, a change of the screen's width lays it out
    // again from where it starts, at the new width, and the cursor goes
    // back to its place in it.
    void LiftForResize() override;
    void LayOutAgain() override;

    struct Position {
        int row;
        int column;
    };

    // One pass of the editor, from an empty line to Enter.
    std::string ReadLine();
    // What an editing step asks for: bells, the line shown, the label row.
    void Apply(const LineEditor& editor, const EditResult& result);
    void Draw(const std::string& line);
    // Scrolls the text window until the screen position of line index
    // `index` lies inside it; the line's first row moves up with it.
    void Reveal(std::size_t index);
    Position PositionOf(std::size_t index) const;
    // The print position right after the last byte of a line of `length`
    // bytes: column Width()+1 when the line ends in the last column.
    Position EndOf(std::size_t length) const;
    // Puts the print position after the typed text and the terminal back.
    void LeaveAt(std::size_t length);
    void EndFieldMode();
    // What standard error says when the input ends in the middle of a field
    // (nothing_typed: not a byte of the new line had come), and when it
    // could not be read.
    std::string EndOfInputDiagnosis(bool nothing_typed) const;
    std::string ReadFailureDiagnosis(const std::string& failure) const;

    ScreenOutput& screen_;
    Keyboard& keyboard_;
    ErrorSink& errors_;
    const bool input_console_;
    const bool output_console_;
    const ProgramTexts program_;
    // The typing is echoed on the screen unless both standard input and
    // standard output are redirected.
    const bool echo_;
    bool field_mode_ = false;
    // A line feed came as a key (redirected input written with LF line ends).
    bool line_feed_read_ = false;
    // The last line of this read that held more than one field.
    std::optional<std::string> refused_;
    // Where the line being typed starts on the screen.
    int start_row_ = 1;
    int start_column_ = 1;
    // How much of the line the screen's cells hold.
    std::size_t drawn_length_ = 0;
    // The editor of the line being read, and the cursor's shape while it is
    // shown for a key.
    const LineEditor* editor_ = nullptr;
    std::optional<CursorShape> cursor_shape_;
};

}  // namespace quorvex
