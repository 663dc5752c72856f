// The error report, the break and the end sequence: what they write, where
// the report says the failing call stands, the key prompt at the console and
// the exit status.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <source_location>

#include "console/services.h"
#include "unit/memory_host_files.h"
#include "unit/scripted_keyboard.h"

namespace quorvex {
namespace {


// Runs Services against in-memory fakes and checks the status that Run returns together with what
// the run left behind: bytes in the two sinks, cells on the display, keys on the keyboard and
// files on the host. The fakes belong to the fixture and a Services object works on them, so they
// can be examined after Run returns. gtest builds a new fixture for each test, but blocks and loop
// passes within one test share it, so text from an earlier run stays in a sink until it is
// cleared. Steps taken before Run, such as an open file or a printed line, are state the ending
// must deal with.
class EndingTest : public ::testing::Test {
protected:
    // Builds the expected address from the same CallSiteOf that the tests examine, so no test
    // holds a fixed number that an edit of this file would change. Two groups of four hex digits,
    // the colon and the terminator take 10 of the 16 bytes.
    std::string Location(const std::source_location& where) {
        CallSite site = CallSiteOf(where);
        char text[16];
        std::snprintf(text, sizeof text, "%04X:%04X", site.segment, site.offset);
        return text;
    }

    MemoryHostFiles host;
    // 80 columns by 25 rows with the cursor starting at row 3, column 1; the row numbers in the
    // key prompt test count from there.
    CellDisplay display{80, 25, 3, 1};
    testing::ScriptedKeyboard keyboard;
    StringSink out;
    StringSink err;
};

TEST_F(EndingTest, ReportLineIsExactAndLocatedAtTheFailingCall) {
    Services services{{display, keyboard, out, err, host, false, false}};
    // Taken once and handed over through ServiceCallPlace::At, so the report and the expected text
    // are derived from one and the same place.
    const auto where = std::source_location::current();
    EXPECT_EQ(services.Run([&] { services.OpenFile("C:\\MISSING.CFG", 1, FileMode::ForInput, ServiceCallPlace::At(where)); }), 53);
    EXPECT_EQ(out.data, "\r\nFile not found in module QUORVEXB at address " + Location(where) + "\r\n");
    EXPECT_TRUE(std::regex_match(Location(where), std::regex("[0-9A-F]{4}:[0-9A-F]{4}")));
}

TEST_F(EndingTest, EachCallSiteHasItsOwnStableOffset) {
    std::set<std::uint16_t> offsets;
    std::set<std::uint16_t> segments;
    // The second pass shows stability: six inserts must leave three offsets. An offset that
    // changed between passes would add a fourth, and two calls sharing one would leave fewer.
    for (int i = 0; i < 2; ++i) {
        for (const CallSite& site : {CallSiteOf(std::source_location::current()),
                                     CallSiteOf(std::source_location::current()),
                                     CallSiteOf(std::source_location::current())}) {
            offsets.insert(site.offset);
            segments.insert(site.segment);
        }
    }
    EXPECT_EQ(offsets.size(), 3u) << "three calls, three offsets, the same on every pass";
    EXPECT_EQ(segments.size(), 1u);
}

// A service call that names no place reports its own: calls on different
// lines report different places, and one call reports the same place
// every time it fails.
TEST_F(EndingTest, ACallReportsItsOwnPlaceUnnamed) {
    // Each run gets its own files and output sink, so two reports can differ in nothing but the
    // address. The two branches hold the same call on purpose: they stand on different lines, and
    // merging them would make the first expectation fail.
    auto report = [this](int call) {
        MemoryHostFiles files;
        StringSink report_out;
        Services services{{display, keyboard, report_out, err, files, false, false}};
        services.Run([&] {
            if (call == 0)
                services.OpenFile("C:\\MISSING.CFG", 1, FileMode::ForInput);
            else
                services.OpenFile("C:\\MISSING.CFG", 1, FileMode::ForInput);
        });
        return report_out.data;
    };
    EXPECT_NE(report(0), report(1));
    EXPECT_EQ(report(0), report(0));
    EXPECT_EQ(report(1), report(1));
}

TEST_F(EndingTest, ACloseFailingAtTheNormalEndIsLocatedAtEndProgram) {
    Services services{{display, keyboard, out, err, host, false, false}};
    host.PutFile("C:\\STATUS.DAT", "OLD");
    services.OpenFile("C:\\STATUS.DAT", 1, FileMode::ForOutput);
    services.WriteLine(1, "NEW");
    // Set after the open and the write, so that the refusal strikes the close made by EndProgram,
    // and the error is reported there and not at the earlier calls.
    host.RefuseNextClose(HostFailure::AccessRefused);
    const auto where = std::source_location::current();
    EXPECT_EQ(services.Run([&] { services.EndProgram(ServiceCallPlace::At(where)); }), 75);
    EXPECT_EQ(out.data, "\r\nPath/File access error in module QUORVEXB at address " + Location(where) + "\r\n");
    // The new text must not replace the old file when its close fails.
    EXPECT_EQ(host.Content("C:\\STATUS.DAT"), "OLD");
}

TEST_F(EndingTest, ExitStatusTellsHowTheRunEnded) {
    {
        Services services{{display, keyboard, out, err, host, false, false}};
        EXPECT_EQ(services.Run([&] { services.EndProgram(); }), 0);
        EXPECT_EQ(out.data, "") << "a normal end writes nothing";
        EXPECT_EQ(err.data, "");
    }
    {
        Services services{{display, keyboard, out, err, host, false, false}};
        EXPECT_EQ(services.Run([&] { services.RaiseError(error::kDiskFull); }), 61);
    }
    {
        // The disk full run above wrote to both sinks, and the exact comparisons below need them
        // empty.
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

// The diagnosis goes to standard error once the terminal is back, one line;
// without one the line names the message and the number.
TEST_F(EndingTest, StandardErrorGetsOneLineAfterTheRestore) {
    // Checks the order at the moment of writing, since the collected text alone could not show
    // whether the restore came first. It keeps a reference, so the watched display must outlive
    // it.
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
        {"with a diagnosis", "C:\\PCB is /srv/c/PCB, which does not exist", "quorvex: C:\\PCB is /srv/c/PCB, which does not exist\n"},
        {"without one", "", "quorvex: Disk full (run-time error 61)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new screen for each case: one already restored by the case before could satisfy the
        // check in Write too early.
        CellDisplay screen{80, 25, 3, 1};
        RestoreWatch watch{screen};
        Services services{{screen, keyboard, out, watch, host, false, false}};
        EXPECT_EQ(services.Run([&] { services.RaiseError(error::kDiskFull, c.diagnosis); }), 61);
        EXPECT_EQ(watch.data, c.line);
    }
}

TEST_F(EndingTest, AColourOutsideZeroToThirtyOneIsAnIllegalFunctionCall) {
    // Both limits and the first value beyond each. Only the first element names std::pair; the
    // others take their type from it.
    for (const auto& [colour, status] : {std::pair{31, 0}, {0, 0}, {32, 5}, {-1, 5}}) {
        SCOPED_TRACE(colour);
        Services services{{display, keyboard, out, err, host, false, false}};
        EXPECT_EQ(services.Run([&] {
            // A refused colour ends the run here with status 5, so EndProgram is reached only for
            // 0 and 31, which then give 0.
            services.SetColour(colour);
            services.EndProgram();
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
    // The first two keys count as typed ahead and must be discarded; 'k' comes only once a key is
    // awaited, and ends the pause.
    keyboard.Press('a', /*waiting=*/true).Press('b', /*waiting=*/true).Press('k');
    Services services{{display, keyboard, out, err, host, true, true}};
    // Fills row 3 and leaves the cursor on row 4. The report's leading line end then keeps row 4
    // blank and puts the report on row 5, with the prompt on row 7 after another blank row.
    services.PrintLine("Opening Configuration File");
    EXPECT_EQ(services.Run([&] { services.OpenFile("NOPE.CFG", 1, FileMode::ForInput); }), 53);
    EXPECT_EQ(display.RowText(3).substr(0, 26), "Opening Configuration File");
    EXPECT_EQ(display.RowText(4), std::string(80, ' '));
    // Only the first 30 characters are compared, which stops short of the address.
    EXPECT_EQ(display.RowText(5).substr(0, 30), "File not found in module QUORV");
    EXPECT_EQ(display.RowText(6), std::string(80, ' '));
    EXPECT_EQ(display.RowText(7).substr(0, 32), "Hit any key to return to system ");
    EXPECT_GE(keyboard.Discards(), 1);
    EXPECT_EQ(keyboard.Remaining(), 0u) << "the typed-ahead keys were discarded and one key read";
    EXPECT_TRUE(display.Restored());
    EXPECT_EQ(display.CursorRow(), 8);
    EXPECT_EQ(display.CursorColumn(), 1);
    // With both ends at the console the report goes to the display, and the output sink gets
    // nothing.
    EXPECT_EQ(out.data, "");
}

}  // namespace
}  // namespace quorvex
