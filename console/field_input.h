#pragma once
// InputField: the prompt, the one-line editor and the taking of one field
// out of the typed line, with "Redo from start" until the line holds one.
#include <string>
#include <string_view>

#include "console/run_time_errors.h"
#include "console/screen_output.h"
#include "platform/keyboard.h"

namespace quorvex {

enum class WithQuestionMark { No, Yes };

class FieldInput {
public:
    FieldInput(ScreenOutput& screen, Keyboard& keyboard, ErrorSink& errors, bool input_console,
               bool output_console);

    // Never returns on the break key or at the end of redirected input.
    std::string Read(std::string_view prompt, WithQuestionMark question_mark);

private:
    ScreenOutput& screen_;
    Keyboard& keyboard_;
    ErrorSink& errors_;
    const bool input_console_;
    const bool output_console_;
};

}  // namespace quorvex
