#include "console/services.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "console/standard_error_quoting.h"

namespace quorvex {
namespace {

// How long the key prompt waits before it throws away the keys typed so far,
// so that a key already on its way does not dismiss the prompt unread.
constexpr auto kKeyPromptPause = std::chrono::milliseconds(250);

// Standard output refused the screen's text at a normal end.
[[gnu::cold]] std::string OutputLost(const std::string& refusal, std::string_view written) {
    std::string text = "standard output could not be written (" + refusal + "), so the screen's text was lost; ";
    if (written.empty()) return text + "the run ended normally";
    return text + ShownName(written) + " was written";
}

}  // namespace

Services::Services(const Host& host)
    : host_(host),
      screen_(host.display, host.out, !host.output_console),
      screen_console_(screen_),
      field_input_(screen_, host.keyboard, *this, host.input_console, host.output_console, host.program),
      files_(host.files, *this, host.output_console ? &screen_console_ : nullptr, host.program) {}

void Services::ScreenConsole::Write(char byte) {
    switch (byte) {
        case '\r':
            screen_.BeginScreenOperation();
            screen_.SetPosition(screen_.Row(), 1);
            break;
        case '\n':
            screen_.ScreenLineEnd();
            break;
        default:
            screen_.ScreenPutByte(static_cast<std::uint8_t>(byte));
    }
}

void Services::RecordCallSite(const Where& where) { site_ = where.site; }

CallSite Services::Site() const { return site_; }

void Services::SetColour(int colour, Where where) {
    RecordCallSite(where);
    if (colour < 0 || colour > ScreenOutput::kMaxColour) RaiseError(error::kIllegalFunctionCall);
    screen_.SetColour(colour);
}

void Services::PrintText(std::string_view text, Where where) {
    RecordCallSite(where);
    screen_.PrintText(text);
    screen_.Flush();
}

void Services::PrintZoned(std::string_view text, Where where) {
    RecordCallSite(where);
    screen_.PrintZoned(text);
    screen_.Flush();
}

void Services::PrintLine(std::string_view text, Where where) {
    RecordCallSite(where);
    screen_.PrintLine(text);
    screen_.Flush();
}

void Services::ClearScreen(Where where) {
    RecordCallSite(where);
    screen_.ClearScreen();
    screen_.Flush();
}

std::string Services::InputField(std::string_view prompt, WithQuestionMark question_mark, Where where) {
    RecordCallSite(where);
    std::string field = field_input_.Read(prompt, question_mark);
    screen_.Flush();
    return field;
}

void Services::OpenFile(std::string_view name, int number, FileMode mode, Where where) {
    RecordCallSite(where);
    files_.OpenFile(name, number, mode);
}

void Services::OpenConfiguration(std::string_view name, int number, FileMode mode, Where where) {
    RecordCallSite(where);
    files_.OpenConfiguration(name, number, mode);
}

void Services::ReadLine(int number, std::string& variable, Where where) {
    RecordCallSite(where);
    files_.ReadLine(number, variable);
}

void Services::WriteLine(int number, std::string_view text, Where where) {
    RecordCallSite(where);
    files_.WriteLine(number, text);
}

void Services::CloseFile(int number, Where where) {
    RecordCallSite(where);
    files_.CloseFile(number);
}

void Services::WarnIfNowhere(std::string_view answer, std::string_view default_path, Where where) {
    RecordCallSite(where);
    if (!answer.empty()) {
        warning_ = files_.WhyNowhere(answer);
        if (!warning_.empty()) warning_ += "; the path was stored as typed";
        return;
    }
    warning_ = files_.WhyNowhere(default_path);
    if (!warning_.empty())
        warning_ += "; the answer was empty, and an empty line was stored: it stands for this default path";
}

void Services::EndProgram(Where where) { RecordCallSite(where); }

void Services::RaiseError(int number, std::string diagnosis) {
    throw RunTimeError{number, Site(), std::move(diagnosis)};
}

void Services::BreakProgram() { throw ProgramBreak{}; }

// The one way out. A failure while the files are closed at a normal end turns
// it into an error end; the file that failed is no longer open, and the rest
// are given up.
int Services::Run(Utility utility) {
    std::optional<RunTimeError> failure;
    bool broken = false;
    try {
        utility();
        files_.CloseAllFiles();
    } catch (RunTimeError& raised) {
        failure = std::move(raised);
    } catch (const ProgramBreak&) {
        broken = true;
    } catch (const std::bad_alloc&) {
        failure = RunTimeError{error::kOutOfMemory, Site(), {}};
    }

    if (failure) Report(*failure);
    if (broken) ReportBreak();
    if (failure || broken) {
        files_.AbandonAllFiles();
        if (host_.input_console && host_.output_console) KeyPrompt();
    }
    screen_.Finish();
    // What the closes had to say goes out whatever the end: the files they
    // wrote are written.
    for (const std::string& notice : files_.Notices())
        host_.err.Write(DiagnosisLine(host_.program.command, 0, "warning: " + notice));
    if (!files_.Notices().empty()) host_.err.Flush();
    if (broken) return kBreakExitStatus;
    if (!failure) {
        if (!warning_.empty()) {
            host_.err.Write(DiagnosisLine(host_.program.command, 0, "warning: " + warning_));
            host_.err.Flush();
        }
        // The run did its work, but whoever reads standard output (a
        // script's log, say) did not get the screen's text.
        if (const std::string refusal = host_.out.Refusal(); !refusal.empty()) {
            host_.err.Write(DiagnosisLine(host_.program.command, 0, OutputLost(refusal, files_.LastWritten())));
            host_.err.Flush();
        }
        return 0;
    }
    // The host's user learns what failed once the terminal is back.
    host_.err.Write(DiagnosisLine(host_.program.command, failure->number, failure->diagnosis));
    host_.err.Flush();
    return failure->number;
}

// The report: a line end, the message, the module and the place of the call.
void Services::Report(const RunTimeError& error) {
    char location[16];
    std::snprintf(location, sizeof location, "%04X:%04X", error.site.segment, error.site.offset);
    screen_.LineEnd();
    screen_.WriteBytes(ErrorMessage(error.number));
    screen_.WriteBytes(" in ");
    screen_.WriteBytes("module ");
    screen_.WriteBytes("QUORVEXB");
    screen_.WriteBytes(" at address ");
    screen_.WriteBytes(location);
    screen_.LineEnd();
    screen_.Flush();
}

// The break: the type-ahead thrown away, "*Break*" right after the typed text.
void Services::ReportBreak() {
    host_.keyboard.DiscardWaiting();
    screen_.WriteBytes("*Break*");
    screen_.Flush();
}

void Services::KeyPrompt() {
    screen_.LineEnd();
    screen_.WriteBytes("Hit any key to return to system");
    // The field begins first, so that the terminal's key mode goes out in
    // the one write with the prompt.
    Keyboard& keyboard = host_.keyboard;
    keyboard.BeginField();
    screen_.FlushBeforeInput();
    std::this_thread::sleep_for(kKeyPromptPause);
    keyboard.DiscardWaiting();
    (void)keyboard.ReadKey();
    keyboard.EndField();
    screen_.FinalLineEnd();
    screen_.Flush();
}

}  // namespace quorvex
