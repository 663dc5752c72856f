// Redirected standard input shared with the commands after the program, as
// in a script: whatever the program did not use is still there for the next
// reader, whether the input is a regular file or a pipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/pty_harness.h"

namespace {

using quorvex::test::PipeRun;
using quorvex::test::Program;
using quorvex::test::RunWithInputFile;
using quorvex::test::RunWithPipes;
using quorvex::test::ScratchDir;

// `quorvex ARGS; cat` on one standard input: cat prints what was left.
Program ThenCat(const ScratchDir& dir, std::vector<std::string> args) {
    std::vector<std::string> shell_args = {"-c", "\"$0\" \"$@\"; cat", QUORVEX_BINARY};
    shell_args.insert(shell_args.end(), args.begin(), args.end());
    return Program{.binary = "/bin/sh",
                   .args = shell_args,
                   .env = {{"QUORVEX_DRIVE_C", dir.Path()}},
                   .cwd = dir.Path()};
}

TEST(RedirectedInput, TheRestIsLeftForTheNextCommand) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        std::string rest;
        const char* stored;  // the line written to the display file or the configuration
    };
    const std::string long_answer(300, 'x');
    const Case cases[] = {
        {"status", {}, "3\r\nNEXT\r\n", "\nNEXT\r\n", "At work."},
        {"status after a redo", {}, "a,b\r3\rNEXT", "NEXT", "At work."},
        {"status longer than a line", {}, long_answer + "\r" + long_answer, long_answer, nullptr},
        {"break", {}, "ab\x03NEXT", "NEXT", nullptr},
        {"setup", {"SETUP"}, "C:\\NEW.DAT\rNEXT", "NEXT", "C:\\NEW.DAT"},
        {"all used", {}, "4\r", "", "Available for chat."},
    };
    for (const bool from_file : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (from_file ? " from a file" : " from a pipe"));
            ScratchDir dir;
            dir.Write("QUORVEX.CFG", "C:\\STATUS.DAT\r\n");
            dir.Write("INPUT", c.input);
            const Program program = ThenCat(dir, c.args);
            const PipeRun run =
                from_file ? RunWithInputFile(program, dir.Path() + "/INPUT") : RunWithPipes(program, c.input);
            ASSERT_FALSE(run.timed_out);
            EXPECT_EQ(run.status.code, 0) << run.err;
            EXPECT_TRUE(run.out.ends_with(c.rest)) << run.out;
            if (c.stored == nullptr) continue;
            const std::string written = dir.Read(c.args.empty() ? "STATUS.DAT" : "QUORVEX.CFG");
            EXPECT_NE(written.find(std::string(c.stored) + "\r\n"), std::string::npos) << written;
        }
    }
}

}  // namespace
