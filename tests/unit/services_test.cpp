// The error report, the break and the end sequence: what they write, where
// the report says the failing call stands, the key prompt at the console and
// the exit status.
#include <gtest/gtest.h>

#include <string>

#include "console/services.h"
#include "unit/memory_host_files.h"
#include "unit/scripted_keyboard.h"

namespace quorvex {
namespace {

// The place of a call whose error report the test does not read.
constexpr ServiceCallPlace kSomePlace{0x0100};

class EndingTest : public ::testing::Test {
protected:

    MemoryHostFiles host;
    // 80 columns by 25 rows with the cursor starting at row 3, column 1; the row numbers in the
    // key prompt test count from there.
    CellDisplay display{80, 25, 3, 1};
    testing::ScriptedKeyboard keyboard;
    StringSink out;
    StringSink err;
};

// The report names the segment and the failing call's own offset, in four
// hexadecimal digits each, leading zeros included.
TEST_F(EndingTest, ReportLineIsExactAndLocatedAtTheFailingCall) {
    Services services{{display, keyboard, out, err, host, false, false}};
    EXPECT_EQ(services.Run([&] {
        services.OpenFile("C:\\MISSING.CFG", 1, FileMode::ForInput, ServiceCallPlace(0x02C6));
    }),
              53);
    EXPECT_EQ(out.data, "\r\nFile not found in module QUORVEXB at address 1F3A:02C6\r\n");
}

// The place reported is that of the call that failed, not of the call made
// before it, whichever service the failing one is.
TEST_F(EndingTest, TheReportNamesTheFailingCallNotTheOneBefore) {
    using Call = void (*)(Services&, MemoryHostFiles&, ServiceCallPlace);
    const struct {
        const char* what;
        int status;
        Call fail;
    } cases[] = {
        {"an open", 53,
         [](Services& s, MemoryHostFiles&, ServiceCallPlace at) {
             s.OpenFile("C:\\MISSING.CFG", 1, FileMode::ForInput, at);
         }},
        {"a configuration's open", 53,
         [](Services& s, MemoryHostFiles&, ServiceCallPlace at) {
             s.OpenConfiguration("C:\\MISSING.CFG", 1, FileMode::ForInput, at);
         }},
        {"a read", 5,
         [](Services& s, MemoryHostFiles&, ServiceCallPlace at) {
             std::string line;
             s.ReadLine(1, line, at);
         }},
        {"a write", 5, [](Services& s, MemoryHostFiles&, ServiceCallPlace at) { s.WriteLine(1, "X", at); }},
        {"a close", 75,
         [](Services& s, MemoryHostFiles& h, ServiceCallPlace at) {
             s.OpenFile("C:\\OUT.DAT", 1, FileMode::ForOutput, kSomePlace);
             h.RefuseNextClose(HostFailure::AccessRefused);
             s.CloseFile(1, at);
         }},
        {"a colour", 5, [](Services& s, MemoryHostFiles&, ServiceCallPlace at) { s.SetColour(99, at); }},
        {"a field", 62,
         [](Services& s, MemoryHostFiles&, ServiceCallPlace at) { (void)s.InputField("?", WithQuestionMark::No, at); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryHostFiles files;
        StringSink report;
        Services services{{display, keyboard, report, err, files, false, false}};
        EXPECT_EQ(services.Run([&] {
            services.PrintText("", ServiceCallPlace(0x1111));
            c.fail(services, files, ServiceCallPlace(0xBEEF));
        }),
                  c.status);
        EXPECT_TRUE(report.data.ends_with(" at address 1F3A:BEEF\r\n")) << report.data;
    }
}

TEST_F(EndingTest, ACloseFailingAtTheNormalEndIsLocatedAtEndProgram) {
    Services services{{display, keyboard, out, err, host, false, false}};
    host.PutFile("C:\\STATUS.DAT", "OLD");
    services.OpenFile("C:\\STATUS.DAT", 1, FileMode::ForOutput, ServiceCallPlace(0x3FD2));
    services.WriteLine(1, "NEW", ServiceCallPlace(0x7EBE));
    host.RefuseNextClose(HostFailure::AccessRefused);
    EXPECT_EQ(services.Run([&] { services.EndProgram(ServiceCallPlace(0xA1B4)); }), 75);
    EXPECT_EQ(out.data, "\r\nPath/File access error in module QUORVEXB at address 1F3A:A1B4\r\n");
    EXPECT_EQ(host.Content("C:\\STATUS.DAT"), "OLD");
}

TEST_F(EndingTest, ExitStatusTellsHowTheRunEnded) {
    {
        Services services{{display, keyboard, out, err, host, false, false}};
        EXPECT_EQ(services.Run([&] { services.EndProgram(kSomePlace); }), 0);
        EXPECT_EQ(out.data, "") << "a normal end writes nothing";
        EXPECT_EQ(err.data, "");
    }
    {
        Services services{{display, keyboard, out, err, host, false, false}};
        EXPECT_EQ(services.Run([&] { services.RaiseError(error::kDiskFull); }), 61);
    }
    {
        out.data.clear();
        err.data.clear();
        keyboard.Press('z', /*waiting=*/true);
        Services services{{display, keyboard, out, err, host, false, false}};
        EXPECT_EQ(services.Run([&] { services.BreakProgram(); }), kBreakExitStatus);
        EXPECT_EQ(out.data, "*Break*");
        EXPECT_EQ(err.data, "") << "the break is no error to explain";
        EXPECT_EQ(keyboard.Remaining(), 0u) << "the type-ahead is thrown away";
    }
}

// The diagnosis goes to standard error once the terminal is back, one line
// that starts with the command the program was given as; without a
// diagnosis the line names the message and the number.
TEST_F(EndingTest, StandardErrorGetsOneLineAfterTheRestore) {
    struct RestoreWatch : ByteSink {
        explicit RestoreWatch(const CellDisplay& watched) : display(watched) {}
        void Write(std::string_view bytes) override {
            EXPECT_TRUE(display.Restored()) << "written before the terminal was put back";
            data.append(bytes);
        }
        const CellDisplay& display;
        std::string data;
    };
    const struct {
        const char* name;
        std::string diagnosis;
        std::string line;
    } cases[] = {
        {"with a diagnosis", "C:\\PCB is /srv/c/PCB, which does not exist", "tool: C:\\PCB is /srv/c/PCB, which does not exist\n"},
        {"without one", "", "tool: Disk full (run-time error 61)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CellDisplay screen{80, 25, 3, 1};
        RestoreWatch watch{screen};
        Services services{{screen, keyboard, out, watch, host, false, false, {"tool", "TOOL.INI", "tool setup"}}};
        EXPECT_EQ(services.Run([&] { services.RaiseError(error::kDiskFull, c.diagnosis); }), 61);
        EXPECT_EQ(watch.data, c.line);
    }
}

TEST_F(EndingTest, AColourOutsideZeroToThirtyOneIsAnIllegalFunctionCall) {
    for (const auto& [given, status] : {std::pair{31, 0}, {0, 0}, {32, 5}, {-1, 5}}) {
        const int colour = given;  // a name of its own, for the lambda to capture
        SCOPED_TRACE(colour);
        Services services{{display, keyboard, out, err, host, false, false}};
        EXPECT_EQ(services.Run([&] {
            services.SetColour(colour, kSomePlace);
            services.EndProgram(kSomePlace);
        }),
                  status);
    }
}

TEST_F(EndingTest, NoKeyPromptUnlessBothEndsAreTheConsole) {
    // Three of the four combinations of console input and output; the fourth, both true, is the
    // next test.
    for (auto [input_console, output_console] : {std::pair{false, false}, {true, false}, {false, true}}) {
        out.data.clear();
        CellDisplay screen{80, 25, 3, 1};
        Services services{{screen, keyboard, out, err, host, input_console, output_console}};
        EXPECT_EQ(services.Run([&] { services.RaiseError(error::kFileNotFound); }), 53);
        EXPECT_EQ(out.data.find("Hit any key"), std::string::npos);
        EXPECT_EQ(screen.RowText(5).find("Hit any key"), std::string::npos);
        EXPECT_EQ(keyboard.Remaining(), 0u);
    }
}

// At the console: the report, an empty line, the prompt; keys typed before
// the pause are thrown away, one more key ends it, the cursor goes to the
// start of the next line.
TEST_F(EndingTest, KeyPromptAtTheConsole) {
    keyboard.Press('a', /*waiting=*/true).Press('b', /*waiting=*/true).Press('k');
    Services services{{display, keyboard, out, err, host, true, true}};
    services.PrintLine("Opening Configuration File", kSomePlace);
    EXPECT_EQ(services.Run([&] { services.OpenFile("NOPE.CFG", 1, FileMode::ForInput, kSomePlace); }), 53);
    EXPECT_EQ(display.RowText(3).substr(0, 26), "Opening Configuration File");
    EXPECT_EQ(display.RowText(4), std::string(80, ' '));
    EXPECT_EQ(display.RowText(5).substr(0, 30), "File not found in module QUORV");
    EXPECT_EQ(display.RowText(6), std::string(80, ' '));
    EXPECT_EQ(display.RowText(7).substr(0, 32), "Hit any key to return to system ");
    EXPECT_GE(keyboard.Discards(), 1);
    EXPECT_EQ(keyboard.Remaining(), 0u) << "the typed-ahead keys were discarded and one key read";
    EXPECT_TRUE(display.Restored());
    EXPECT_EQ(display.CursorRow(), 8);
    EXPECT_EQ(display.CursorColumn(), 1);
    EXPECT_EQ(out.data, "");
}

}  // namespace
}  // namespace quorvex
