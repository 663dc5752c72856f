#pragma once
// The services the status utility calls, under the names it knows them by.
// Every call records where in the utility it was made, so that a run-time
// error raised inside it is reported at that place.
//
// No service returns an error: a failure throws, and Run(), the one place
// above the status utility, catches it and ends the program. The utility's
// last call is EndProgram, after which it returns; Run() then ends the
// program normally.
#include <cstdint>
#include <source_location>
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

// A call site's offset is derived from the call itself (file, line and
// column), so it is the same in every run of a build and differs between the
// calls of the utility. Only the file's own name counts, not the folder it
// was compiled in.
constexpr CallSite CallSiteOf(std::string_view file, std::uint_least32_t line, std::uint_least32_t column) {
    std::uint32_t hash = 2166136261u;
    auto mix = [&hash](std::uint32_t value) {
        hash ^= value;
        hash *= 16777619u;
    };
    if (auto slash = file.find_last_of('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
    for (char c : file) mix(static_cast<unsigned char>(c));
    mix(line);
    mix(column);
    return CallSite{kCodeSegment, static_cast<std::uint16_t>(hash ^ (hash >> 16))};
}

inline CallSite CallSiteOf(const std::source_location& where) {
    return CallSiteOf(where.file_name(), where.line(), where.column());
}

// Where a service call stands in the status utility, as its error report
// names it. As a default argument, std::source_location::current() names the
// call the argument is for, and the place is worked out from it when the
// program is compiled: the call passes the two numbers of its place, and no
// std::source_location is kept, which would be a static record of pointers
// to the file's and the function's names, relocated at every start.
class ServiceCallPlace {
public:
    consteval ServiceCallPlace(std::source_location where)
        : site(CallSiteOf(where.file_name(), where.line(), where.column())) {}
    // A place known only when the program runs (the tests name some).
    static ServiceCallPlace At(const std::source_location& where) { return ServiceCallPlace(CallSiteOf(where)); }

    CallSite site;

private:
    constexpr explicit ServiceCallPlace(CallSite place) : site(place) {}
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
        // How the advice on standard error names the program and its setup.
        ProgramTexts program = {};
    };
    explicit Services(const Host& host);

    void SetColour(int colour, Where where = std::source_location::current());
    void PrintText(std::string_view text, Where where = std::source_location::current());
    void PrintZoned(std::string_view text, Where where = std::source_location::current());
    void PrintLine(std::string_view text, Where where = std::source_location::current());
    void ClearScreen(Where where = std::source_location::current());

    std::string InputField(std::string_view prompt, WithQuestionMark question_mark,
                           Where where = std::source_location::current());

    void OpenFile(std::string_view name, int number, FileMode mode, Where where = std::source_location::current());
    void ReadLine(int number, std::string& variable, Where where = std::source_location::current());
    void WriteLine(int number, std::string_view text, Where where = std::source_location::current());
    void CloseFile(int number, Where where = std::source_location::current());

    // Setup's check of the answer it stored (of the default path, for an
    // empty answer): where it leads to no file yet, a warning goes to
    // standard error after a normal end.
    void WarnIfNowhere(std::string_view answer, std::string_view default_path, Where where = std::source_location::current());

    // The utility's last call: the end it asks for is carried out by Run()
    // once the utility returns; a failure while the files are closed then is
    // reported at this call.
    void EndProgram(Where where = std::source_location::current());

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
