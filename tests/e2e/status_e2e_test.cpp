// The status utility end to end with redirected standard input and output:
// the menu, the confirmation, the display file and the configuration file,
// byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "e2e/pty_harness.h"
#include "shared/status_texts.h"

namespace fs = std::filesystem;

namespace {

using quorvex::test::DisplayFile;
using quorvex::test::kMenu;
using quorvex::test::kOpening;
using quorvex::test::kPrompt;
using quorvex::test::kSetupHead;
using quorvex::test::PipeRun;
using quorvex::test::Program;
using quorvex::test::RunWithPipes;
using quorvex::test::ScratchDir;

// The fixed text is 39 characters and three blanks follow it, so a path of 38 just fills an
// 80-column line (39 + 3 + 38). A path of 39 or more goes to the next line, and the three blanks
// still stand before the line break.
std::string Confirmation(const std::string& path) {
    std::string text = "Quorvex info successfully exported to: ";
    return path.size() <= 38 ? text + "   " + path + "\r\n" : text + "   \r\n" + path + "\r\n";
}

// GoogleTest builds a new fixture for each test, so tests share no files. The cases looped over
// inside one test do share the folder: whatever a case must not inherit has to be rewritten or
// removed at the top of the loop.
class StatusRun : public ::testing::Test {
protected:
    // The default path C:\PCB\QUORVEX.DAT needs this folder; the program does not make a missing
    // one but ends with "Path not found".
    void SetUp() override { fs::create_directories(root_ / "PCB"); }

    void Write(const std::string& name, const std::string& bytes) { dir_.Write(name, bytes); }
    std::string Read(const std::string& name) { return dir_.Read(name); }
    bool Exists(const std::string& name) { return dir_.Exists(name); }

    // The program run in the folder, which is drive C:'s root.
    PipeRun Run(const std::string& input, std::vector<std::string> args = {}, std::string cwd = {}) {
        // Drive C: stays mapped to the scratch folder even when another cwd is given, so a test
        // can move the working directory without moving the drive.
        PipeRun run = RunWithPipes(Program{.binary = QUORVEX_BINARY,
                                           .args = std::move(args),
                                           .env = {{"QUORVEX_DRIVE_C", dir_.Path()}},
                                           .cwd = cwd.empty() ? dir_.Path() : cwd},
                                   input);
        // These are EXPECT checks because the ASSERT macros return without a value and do not
        // compile in a function that returns one. A run that timed out therefore still reaches the
        // caller's comparisons.
        EXPECT_FALSE(run.timed_out);
        EXPECT_TRUE(run.status.exited);
        return run;
    }

    // Normal mode with an empty configured path and the given answer.
    void ExpectExported(const std::string& input, const std::string& echoed, const std::string& status) {
        // One empty line selects the default path. A file of zero bytes is something else: reading
        // it is an error that ends the run with 62.
        Write("QUORVEX.CFG", "\r\n");
        auto result = Run(input);
        EXPECT_EQ(result.status.code, 0);
        // The whole output is compared, so an extra or missing byte anywhere fails. The echo and
        // the status are separate parameters because the screen shows blanks and quotes as typed,
        // while the file holds the field taken from them.
        EXPECT_EQ(result.out, kOpening + kMenu + kPrompt + echoed + "\r\n" + Confirmation("C:\\PCB\\QUORVEX.DAT"));
        EXPECT_EQ(Read("PCB/QUORVEX.DAT"), DisplayFile(status));
    }

    // Members are initialised in the order of declaration, and root_ reads dir_.Path(), so dir_
    // must stay first.
    ScratchDir dir_;
    fs::path root_{dir_.Path()};
};

TEST_F(StatusRun, MenuNumbersBecomeStatusTexts) {
    // The match is on the characters, not on the numeric value: "3" becomes "At work." but "03" is
    // stored as it stands, as is "6", which is past the last menu number.
    const std::pair<std::string, std::string> cases[] = {
        {"1", "Sleeping."}, {"2", "Around."}, {"3", "At work."},
        {"4", "Available for chat."}, {"5", "Unavailable for chat."},
        {"03", "03"}, {"three", "three"}, {"6", "6"},
        // Only the whole answer is a menu number: one that starts or ends
        // with a menu digit is free text.
        {"3 pm", "3 pm"}, {"1.", "1."}, {"at 5", "at 5"},
    };
    for (const auto& [answer, status] : cases) {
        SCOPED_TRACE(answer);
        ExpectExported(answer + "\r\n", answer, status);
    }
}

TEST_F(StatusRun, AnswersAreTakenAsFields) {
    // Blanks around an unquoted field are dropped. An opening quote is removed and keeps what
    // follows it, commas and trailing blanks included, even when no closing quote comes: "abc plus
    // two blanks keeps both blanks. A quote further inside is an ordinary character. The menu
    // lookup comes after this, so a quoted 3 still gives "At work."
    struct Case {
        std::string input, echoed, status;
    } cases[] = {
        {"   3   \r\n", "   3   ", "At work."},
        {"\"3\"\r\n", "\"3\"", "At work."},
        {"   Gone fishing   \r\n", "   Gone fishing   ", "Gone fishing"},
        {"Out to lunch.\r\n", "Out to lunch.", "Out to lunch."},
        {"\r\n", "", ""},
        {"\"Out, back at 5\"\r\n", "\"Out, back at 5\"", "Out, back at 5"},
        {"\"abc  \r\n", "\"abc  ", "abc  "},
        {"say \"hi\"\r\n", "say \"hi\"", "say \"hi\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ExpectExported(c.input, c.echoed, c.status);
    }
}

TEST_F(StatusRun, CommaAnswerIsRefusedAndAskedAgain) {
    Write("QUORVEX.CFG", "\r\n");
    auto result = Run("Out, back at 5\r\n4\r\n");
    EXPECT_EQ(result.status.code, 0);
    // After a refusal only the prompt is repeated, not the menu, and the line feed behind the
    // first carriage return leaves no trace in the second answer.
    EXPECT_EQ(result.out, kOpening + kMenu + kPrompt + "Out, back at 5\r\n\r\nRedo from start\r\n" + kPrompt +
                              "4\r\n" + Confirmation("C:\\PCB\\QUORVEX.DAT"));
    EXPECT_EQ(Read("PCB/QUORVEX.DAT"), DisplayFile("Available for chat."));
}

TEST_F(StatusRun, ConfiguredPathIsUsedAndConfirmed) {
    struct Case {
        std::string config, dos_path, host_path;
    } cases[] = {
        {"C:\\PCB\\GEN\\STATUS\r\n", "C:\\PCB\\GEN\\STATUS", "PCB/GEN/STATUS"},
        // Only the first line counts.
        {"C:\\PCB\\FIRST\r\nC:\\PCB\\SECOND\r\n", "C:\\PCB\\FIRST", "PCB/FIRST"},
        // Longer than 38 characters: the path goes to the next line.
        {"C:\\PCB\\DEEP\\FOLDER\\NAMES\\THAT\\GO\\ON\\STAT.DAT\r\n",
         "C:\\PCB\\DEEP\\FOLDER\\NAMES\\THAT\\GO\\ON\\STAT.DAT",
         "PCB/DEEP/FOLDER/NAMES/THAT/GO/ON/STAT.DAT"},
        // Small letters name the same file; the confirmation shows them as read.
        {"c:\\pcb\\status.dat\r\n", "c:\\pcb\\status.dat", "PCB/STATUS.DAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dos_path);
        // The folders must exist before the run. create_directories accepts those that are already
        // there, so the cases can share PCB.
        fs::create_directories((root_ / c.host_path).parent_path());
        Write("QUORVEX.CFG", c.config);
        auto result = Run("2\r\n");
        EXPECT_EQ(result.status.code, 0);
        EXPECT_EQ(result.out, kOpening + kMenu + kPrompt + "2\r\n" + Confirmation(c.dos_path));
        EXPECT_EQ(Read(c.host_path), DisplayFile("Around."));
    }
}

TEST_F(StatusRun, ExistingDisplayFileIsReplacedNotAppended) {
    Write("QUORVEX.CFG", "\r\n");
    // The filler makes both mistakes visible: appending would leave it in front of the new text,
    // and writing over it without truncating would leave any of it that reaches past the new end.
    Write("PCB/QUORVEX.DAT", std::string(2000, 'x'));
    auto result = Run("1\r\n");
    EXPECT_EQ(result.status.code, 0);
    EXPECT_EQ(Read("PCB/QUORVEX.DAT"), DisplayFile("Sleeping."));
}

TEST_F(StatusRun, RunTimeErrorsEndTheRunWithTheirReport) {
    // The address may vary, so only its form is fixed. regex_match has to cover all the remaining
    // output, which also proves that nothing follows the report.
    const std::regex report_tail(" in module QUORVEXB at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
    // before_report shows how far the run got. A configuration that cannot be read ends it before
    // the menu, while a bad path is noticed only once the answer is in. No config value means no
    // file, and an empty string means a file of zero bytes. The literal "\x1a" is split from "C:"
    // because C is a hex digit and would join the escape.
    struct Case {
        const char* name;
        std::optional<std::string> config;
        std::string input;
        std::string before_report;
        std::string message;
        int exit_status;
    } cases[] = {
        {"missing configuration", std::nullopt, "1\r\n", kOpening, "File not found", 53},
        {"empty configuration", "", "1\r\n", kOpening, "Input past end of file", 62},
        {"configuration starting with 1A", "\x1a" "C:\\X\r\n", "1\r\n", kOpening, "Input past end of file", 62},
        {"no answer at all", "\r\n", "", kOpening + kMenu + kPrompt, "Input past end of file", 62},
        {"answer without its line end", "\r\n", "3", kOpening + kMenu + kPrompt, "Input past end of file", 62},
        {"comma answer and nothing more", "\r\n", "a,b\r\n",
         kOpening + kMenu + kPrompt + "a,b\r\n\r\nRedo from start\r\n" + kPrompt, "Input past end of file", 62},
        {"missing folder", "C:\\NOWHERE\\STATUS.DAT\r\n", "1\r\n", kOpening + kMenu + kPrompt + "1\r\n",
         "Path not found", 76},
        {"bad file name", "C:\\PCB\\A+B\r\n", "1\r\n", kOpening + kMenu + kPrompt + "1\r\n", "Bad file name", 64},
        {"folder of that name", "C:\\PCB\r\n", "1\r\n", kOpening + kMenu + kPrompt + "1\r\n",
         "Path/File access error", 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files go first, so that "missing configuration" really has none and a display file
        // found at the end could only come from this run.
        fs::remove(root_ / "QUORVEX.CFG");
        fs::remove(root_ / "PCB/QUORVEX.DAT");
        if (c.config) Write("QUORVEX.CFG", *c.config);
        auto result = Run(c.input);
        EXPECT_EQ(result.status.code, c.exit_status);
        const std::string head = c.before_report + "\r\n" + c.message;
        // This has to be an ASSERT: with output shorter than head, the substr on the next line
        // would throw instead of reporting a plain failure.
        ASSERT_EQ(result.out.substr(0, head.size()), head);
        EXPECT_TRUE(std::regex_match(result.out.substr(head.size()), report_tail)) << result.out;
        EXPECT_TRUE(std::regex_match(result.err, std::regex("quorvex: [^\n]+\n"))) << result.err;
        EXPECT_FALSE(Exists("PCB/QUORVEX.DAT"));
    }
}

// Standard error tells a script what went wrong; a line feed in the answers
// is the usual mistake, so the end of input names it when there was one.
TEST_F(StatusRun, StandardErrorHoldsOneLineAfterAnErrorEndOnly) {
    Write("QUORVEX.CFG", "\r\n");
    const std::string past_end = "quorvex: standard input ended before a carriage return ended the answer";
    // The hint is expected only when the input held a line feed; "3" alone gets the first part by
    // itself. The doubled backslash puts the two characters \r on the line, ready to be typed in a
    // shell.
    const std::string line_feed_hint =
        "; only a carriage return ends an answer, not a line feed (printf '1\\r' | quorvex, not echo 1 | quorvex)";
    // In "a,b\n1\n" the comma is never refused, because no carriage return completed the answer.
    // The normal end and the break must leave standard error empty.
    struct Case {
        const char* name;
        std::string input;
        int exit_status;
        std::string err;
    } cases[] = {
        {"answer ended by a line feed", "1\n", 62, past_end + line_feed_hint + "\n"},
        {"answers with LF line ends and a comma", "a,b\n1\n", 62, past_end + line_feed_hint + "\n"},
        {"answer without any line end", "3", 62, past_end + "\n"},
        {"a normal end", "1\r", 0, ""},
        {"the break", "ab\x03", 130, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = Run(c.input);
        EXPECT_EQ(result.status.code, c.exit_status);
        EXPECT_EQ(result.err, c.err);
    }
}

TEST_F(StatusRun, BreakEndsWithoutADisplayFile) {
    Write("QUORVEX.CFG", "\r\n");
    // The literal is split after \x03 because c and d are hex digits and would be read into the
    // escape.
    auto result = Run("ab\x03" "cd\r\n");
    EXPECT_EQ(result.status.code, 130);
    // The "ab" typed before the break does not appear: with redirected input an answer is echoed
    // only once it is complete.
    EXPECT_EQ(result.out, kOpening + kMenu + kPrompt + "*Break*");
    EXPECT_FALSE(Exists("PCB/QUORVEX.DAT"));
}

TEST_F(StatusRun, ConfigurationIsLookedForInTheCurrentFolder) {
    Write("QUORVEX.CFG", "\r\n");
    fs::create_directories(root_ / "OTHER");
    // The configuration lies in the drive's root, not in OTHER, so the run ends with 53 just as if
    // there were none.
    auto result = Run("1\r\n", {}, (root_ / "OTHER").string());
    EXPECT_EQ(result.status.code, 53);
}

TEST_F(StatusRun, SetupStoresTheAnswer) {
    // Setup stores the field, not the raw line: outer blanks and quotes are gone. It does not need
    // the path to be usable, as D: is not mapped here and the run still ends with 0.
    struct Case {
        std::string input, echoed, stored;
    } cases[] = {
        {"D:\\BBS\\GEN\\STATUS\r\n", "D:\\BBS\\GEN\\STATUS", "D:\\BBS\\GEN\\STATUS\r\n"},
        {"\r\n", "", "\r\n"},
        {"   C:\\PCB\\X.DAT   \r\n", "   C:\\PCB\\X.DAT   ", "C:\\PCB\\X.DAT\r\n"},
        {"\"C:\\A,B\"\r\n", "\"C:\\A,B\"", "C:\\A,B\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // The old path is put back for each case, which shows that an empty answer replaces it
        // with an empty line and does not keep it.
        Write("QUORVEX.CFG", "C:\\OLD\\PATH\r\n");
        auto result = Run(c.input, {"setup"});
        EXPECT_EQ(result.status.code, 0);
        EXPECT_EQ(result.out, kSetupHead + c.echoed + "\r\n");
        EXPECT_EQ(Read("QUORVEX.CFG"), c.stored);
    }
}

TEST_F(StatusRun, CommandTailChoosesTheMode) {
    // Letter case and leading blanks do not matter, but a trailing blank, a second word, a tab or
    // any other character selects normal mode without an error.
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"SETUP"}, true},   {{"setup"}, true},     {{"sEtUp"}, true},   {{"  setup"}, true},
        {{"setup "}, false}, {{"SETUP", "X"}, false}, {{"/SETUP"}, false}, {{"-setup"}, false},
        {{"SETUP."}, false}, {{"\tSETUP"}, false}, {{"HELP"}, false},   {{}, false},
    };
    for (const auto& [args, setup] : cases) {
        SCOPED_TRACE(args.empty() ? std::string("(none)") : args[0]);
        // A setup run leaves "5" stored as the path, which the next normal run would use, so the
        // file is reset each time.
        Write("QUORVEX.CFG", "\r\n");
        // The answer 5 is accepted in both modes, as a menu number or as a path, so the exit
        // status is 0 either way and only the start of the output tells them apart.
        auto result = Run("5\r\n", args);
        EXPECT_EQ(result.status.code, 0);
        if (setup)
            EXPECT_EQ(result.out.substr(0, kSetupHead.size()), kSetupHead);
        else
            EXPECT_EQ(result.out.substr(0, kOpening.size()), kOpening);
    }
}

TEST_F(StatusRun, SetupTwiceThenNormalModeUsesTheLastPath) {
    fs::create_directories(root_ / "PCB" / "GEN");
    ASSERT_EQ(Run("C:\\PCB\\FIRST\r\n", {"SETUP"}).status.code, 0);
    ASSERT_EQ(Run("C:\\PCB\\GEN\\STATUS\r\n", {"SETUP"}).status.code, 0);
    EXPECT_EQ(Read("QUORVEX.CFG"), "C:\\PCB\\GEN\\STATUS\r\n");
    auto result = Run("4\r\n");
    EXPECT_EQ(result.status.code, 0);
    EXPECT_EQ(Read("PCB/GEN/STATUS"), DisplayFile("Available for chat."));
    // Setup only records a path; the display file named by the first one is never created.
    EXPECT_FALSE(Exists("PCB/FIRST"));
}

// An interrupted setup leaves the stored path as it was, or no file at all.
TEST_F(StatusRun, InterruptedSetupKeepsTheOldConfiguration) {
    struct Case {
        const char* name;
        std::string input;
        int exit_status;
    } cases[] = {
        {"end of input", "C:\\NEW", 62},
        {"break", "C:\\NEW\x03", 130},
        {"comma answer then end of input", "a,b\r\n", 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("QUORVEX.CFG", "C:\\OLD\\PATH\r\n");
        EXPECT_EQ(Run(c.input, {"SETUP"}).status.code, c.exit_status);
        EXPECT_EQ(Read("QUORVEX.CFG"), "C:\\OLD\\PATH\r\n");
        // The second pass starts with no file: an interrupted setup must not leave an empty one
        // behind, since normal mode would then fail with 62 in place of 53.
        fs::remove(root_ / "QUORVEX.CFG");
        EXPECT_EQ(Run(c.input, {"SETUP"}).status.code, c.exit_status);
        EXPECT_FALSE(Exists("QUORVEX.CFG"));
    }
}

}  // namespace
