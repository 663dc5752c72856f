#pragma once
// The services the status utility calls, under the names it knows them by.
// Every call is given the place in the utility it is made at, so that a
// run-time error raised inside it is reported there.
//
// No service returns an error: a failure throws, and Run(), the one place
// above the status utility, catches it and ends the program. The utility's
// last call is EndProgram, after which it returns; Run() then ends the
// program normally.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "console/console_device.h"
#include "console/field_input.h"
#include "console/files.h"
#include "console/program_texts.h"
#include "console/run_time_errors.h"
#include "console/screen_output.h"
#include "dos/capitals.h"  // the case rule of names, for the command tail too
#include "platform/files/host_files.h"
#include "platform/keys/keyboard.h"
#include "platform/process/byte_sink.h"
#include "platform/screen/display.h"

namespace quorvex {

inline constexpr int kBreakExitStatus = 130;

// The segment at which the status utility's code stands; the same for every
// call site of one build.
inline constexpr std::uint16_t kCodeSegment = 0x1F3A;

// Where a service call stands in the status utility, as its error report
// names it: the call's own offset in the utility's code segment, which the
// utility gives each of its calls.
class ServiceCallPlace {
public:
    constexpr explicit ServiceCallPlace(std::uint16_t offset) : site{kCodeSegment, offset} {}

    CallSite site;
};

class Services final : public ErrorSink {
public:
    using Where = ServiceCallPlace;

    // What Run() runs: a callable the caller holds for the call, reached
    // without a copy or an allocation. A lambda converts to it.
    class Utility {
    public:
        template <typename Callable>
            requires(!std::is_same_v<std::remove_cvref_t<Callable>, Utility>)
        Utility(Callable&& callable)
            : object_(const_cast<void*>(static_cast<const void*>(&callable))),
              call_([](void* object) { (*static_cast<std::remove_reference_t<Callable>*>(object))(); }) {}
        void operator()() const { call_(object_); }

    private:
        void* object_;
        void (*call_)(void*);
    };

    struct Host {
        Display& display;
        Keyboard& keyboard;
        ByteSink& out;
        // Standard error: the one-line diagnosis after an error end.
        ByteSink& err;
        HostFiles& files;
        bool input_console;
        bool output_console;
        // How the lines on standard error name the program, and their advice
        // its setup.
        ProgramTexts program = {};
    };
    explicit Services(const Host& host);

    void SetColour(int colour, Where where);
    void PrintText(std::string_view text, Where where);
    void PrintZoned(std::string_view text, Where where);
    void PrintLine(std::string_view text, Where where);
    void ClearScreen(Where where);

    std::string InputField(std::string_view prompt, WithQuestionMark question_mark, Where where);

    void OpenFile(std::string_view name, int number, FileMode mode, Where where);
    // The program's configuration, whose line names the file it writes, is
    // opened by this call, under the host's rule for such files (Files).
    void OpenConfiguration(std::string_view name, int number, FileMode mode, Where where);
    void ReadLine(int number, std::string& variable, Where where);
    void WriteLine(int number, std::string_view text, Where where);
    void CloseFile(int number, Where where);

    // Setup's check of the answer it stored (of the default path, for an
    // empty answer): where it leads to no file yet, a warning goes to
    // standard error after a normal end.
    void WarnIfNowhere(std::string_view answer, std::string_view default_path, Where where);

    // The utility's last call: the end it asks for is carried out by Run()
    // once the utility returns; a failure while the files are closed then is
    // reported at this call.
    void EndProgram(Where where);

    // For the console parts: a RunTimeError located at the current service
    // call, or a ProgramBreak.
    [[noreturn]] void RaiseError(int number, std::string diagnosis = {}) override;
    [[noreturn]] void BreakProgram() override;

    // Runs the status utility, then the end sequence once, however the
    // utility ended: the report of an error or the break, the files closed
    // (a normal end) or given up, the key prompt after an error end at the
    // console, the console put back, and the diagnosis on standard error.
    // Returns the exit status: 0, the error number, or kBreakExitStatus.
    int Run(Utility utility);

private:
    // Notes the service call being made, whose place an error raised inside
    // it reports.
    void RecordCallSite(const Where& where);
    CallSite Site() const;
    void Report(const RunTimeError& error);
    void ReportBreak();
    void KeyPrompt();

    // CON at the console: each byte through the screen, as the console
    // device shows it (CR to column 1, LF to the next row, any other byte
    // its glyph).
    class ScreenConsole final : public ConsoleDevice {
    public:
        explicit ScreenConsole(ScreenOutput& screen) : screen_(screen) {}
        void Write(char byte) override;

    private:
        ScreenOutput& screen_;
    };

    // The small members first, then those that hold a large buffer, each
    // with the start of its buffer (the part a run fills) next to the rest
    // of its state, so that what a run writes lies on few pages.
    // The place of the last service call; none before the first.
    CallSite site_;
    std::string warning_;  // for standard error after a normal end
    Host host_;
    ScreenOutput screen_;
    ScreenConsole screen_console_;
    FieldInput field_input_;
    Files files_;
};

}  // namespace quorvex
