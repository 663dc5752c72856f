// TEMPORARY stand-in, replaced by the line editor.
#include "console/field_input.h"

namespace quorvex {

FieldInput::FieldInput(ScreenOutput& screen, Keyboard& keyboard, ErrorSink& errors, bool input_console,
                       bool output_console)
    : screen_(screen),
      keyboard_(keyboard),
      errors_(errors),
      input_console_(input_console),
      output_console_(output_console) {}

std::string FieldInput::Read(std::string_view prompt, WithQuestionMark question_mark) {
    screen_.WriteBytes(prompt);
    if (question_mark == WithQuestionMark::Yes) screen_.WriteBytes("? ");
    std::string line;
    for (;;) {
        auto key = keyboard_.ReadKey();
        if (!key) errors_.RaiseError(error::kInputPastEnd);
        if (key->code == KeyCode::Byte && key->byte == 13) break;
        if (key->code == KeyCode::Byte && key->byte == 3) errors_.BreakProgram();
        if (key->code == KeyCode::Byte && key->byte >= 32) line.push_back(static_cast<char>(key->byte));
    }
    screen_.WriteBytes(line);
    screen_.LineEnd();
    (void)input_console_;
    (void)output_console_;
    return line;
}

}  // namespace quorvex
