#pragma once
// The services the status utility calls, under the names it knows them by.
// Every call records where in the utility it was made, so that a run-time
// error raised inside it is reported at that place.
//
// No service returns an error: a failure reports itself and runs the end
// sequence, which finishes by throwing ProgramEnd for main() to return.
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "console/field_input.h"
#include "console/files.h"
#include "console/run_time_errors.h"
#include "console/screen_output.h"
#include "platform/byte_sink.h"
#include "platform/capitals.h"  // the case rule of names, for the command tail too
#include "platform/display.h"
#include "platform/host_files.h"
#include "platform/keyboard.h"

namespace quorvex {

// Thrown once the end sequence is complete; carries the exit status.
struct ProgramEnd {
    int exit_status;
};

inline constexpr int kBreakExitStatus = 130;

// The place of a service call in the status utility, printed as
// segment:offset in an error report.
struct CallSite {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
};
CallSite CallSiteOf(const std::source_location& where);

class Services final : public ErrorSink {
public:
    using Where = std::source_location;

    struct Host {
        Display& display;
        Keyboard& keyboard;
        ByteSink& out;
        // Standard error: the one-line diagnosis after an error end.
        ByteSink& err;
        HostFiles& files;
        bool input_console;
        bool output_console;
    };
    explicit Services(const Host& host);

    void SetColour(int colour, Where where = Where::current());
    void PrintText(std::string_view text, Where where = Where::current());
    void PrintZoned(std::string_view text, Where where = Where::current());
    void PrintLine(std::string_view text, Where where = Where::current());
    void ClearScreen(Where where = Where::current());

    std::string InputField(std::string_view prompt, WithQuestionMark question_mark,
                           Where where = Where::current());

    void OpenFile(std::string_view name, int number, FileMode mode, Where where = Where::current());
    void ReadLine(int number, std::string& variable, Where where = Where::current());
    void WriteLine(int number, std::string_view text, Where where = Where::current());
    void CloseFile(int number, Where where = Where::current());

    [[noreturn]] void EndProgram(Where where = Where::current());

    [[noreturn]] void RaiseError(int number, std::string diagnosis = {}) override;
    [[noreturn]] void BreakProgram() override;

    ScreenOutput& Screen() { return screen_; }
    CallSite LastCallSite() const { return site_; }

private:
    // End codes: 0 a normal end, 1 to 255 a run-time error, kBreak the break.
    static constexpr int kBreak = 256;

    void Enter(const Where& where);
    [[noreturn]] void EndSequence(int end_code);
    void KeyPrompt();

    Host host_;
    ScreenOutput screen_;
    FieldInput field_input_;
    Files files_;
    CallSite site_{};
    std::string diagnosis_;
};

}  // namespace quorvex
