// The status utility run whole over the in-memory fakes, with standard input
// and output redirected: what it prints, the files it leaves, standard error
// and the exit status, for a normal run, setup and an error end.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>

#include "console/services.h"
#include "shared/status_texts.h"
#include "status/status_utility.h"
#include "unit/memory_host_files.h"
#include "unit/scripted_keyboard.h"

namespace quorvex {
namespace {

using test::DisplayFile;
using test::kMenu;
using test::kOpening;
using test::kPrompt;
using test::kSetupHead;

// Each row gives a starting state and the keys, then everything the run may leave behind, so a
// wrong file or message shows even when the exit status is right.
TEST(StatusUtility, RunsWholeOverTheFakes) {
    const struct {
        const char* name;
        const char* command_tail;
        // Empty means the file is not there at all, which is not the same as an empty file.
        std::optional<std::string> configuration;  // QUORVEX.CFG before the run
        // Without its carriage return the answer is never taken: "3" ends in status 62 and is
        // missing from the expected output, while "3\r" shows there as "3\r\n".
        std::string typed;
        int exit_status;
        std::string out;
        std::optional<std::string> configuration_after;
        std::optional<std::string> display_file_after;  // C:\BBS\STATUS.DAT
        // Matched against the whole text, so an empty pattern demands silence and [^\n]+\n allows
        // exactly one line.
        std::regex err;
    } cases[] = {
        {"a normal run", "", "C:\\BBS\\STATUS.DAT\r\n", "3\r", 0,
         kOpening + kMenu + kPrompt + "3\r\nQuorvex info successfully exported to:    C:\\BBS\\STATUS.DAT\r\n",
         "C:\\BBS\\STATUS.DAT\r\n", DisplayFile("At work."), std::regex("")},
        {"setup", " setup", std::nullopt, "C:\\BBS\\STATUS.DAT\r", 0,
         kSetupHead + "C:\\BBS\\STATUS.DAT\r\n",
         "C:\\BBS\\STATUS.DAT\r\n", std::nullopt, std::regex("")},
        {"an error end: no configuration", "", std::nullopt, "3\r", 53,
         kOpening + "\r\nFile not found in module QUORVEXB at address 1F3A:02C6\r\n",
         std::nullopt, std::nullopt, std::regex("quorvex: [^\n]+\n")},
        {"an error end: the answer never ended", "", "C:\\BBS\\STATUS.DAT\r\n", "3", 62,
         kOpening + kMenu + kPrompt + "\r\nInput past end of file in module QUORVEXB at address 1F3A:3842\r\n",
         "C:\\BBS\\STATUS.DAT\r\n", std::nullopt,
         std::regex("quorvex: standard input ended before a carriage return ended the answer\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryHostFiles host;
        // Only the folder is made, so a STATUS.DAT found afterwards was written by this run.
        host.AddFolder("C:\\BBS");
        if (c.configuration) host.PutFile("C:\\QUORVEX.CFG", *c.configuration);
        CellDisplay display{80, 25};
        testing::ScriptedKeyboard keyboard;
        keyboard.Type(c.typed);
        StringSink out;
        StringSink err;
        // With neither end a console, screen text and error report land in out, and no key prompt
        // waits after an error.
        Services services{{display, keyboard, out, err, host, false, false, kProgramTexts}};

        // Must come before the other checks, which read what the finished run left.
        EXPECT_EQ(services.Run([&] { RunStatusUtility(services, c.command_tail); }), c.exit_status);
        EXPECT_EQ(out.data, c.out);
        EXPECT_TRUE(std::regex_match(err.data, c.err)) << err.data;
        EXPECT_EQ(host.Content("C:\\QUORVEX.CFG"), c.configuration_after);
        EXPECT_EQ(host.Content("C:\\BBS\\STATUS.DAT"), c.display_file_after);
        // Holds for the error ends too: a file open when the run fails must still be closed.
        EXPECT_EQ(host.OpenHandles(), 0u);
        EXPECT_TRUE(display.Restored());
    }
}

}  // namespace
}  // namespace quorvex
