// The terminal's own keys on the real program: while keys are awaited the
// terminal is in keypad-transmit mode (as its terminfo entry says, or the
// usual way without an entry), it is taken out of it at every end and stop
// and put back in at a continue, and the key sequences of the entry work in
// the answer beside the ones every terminal sends.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e/pty_harness.h"
#include "shared/status_texts.h"
#include "shared/terminfo_compiler.h"

namespace quorvex::test {
namespace {

constexpr std::string_view kUsualKeypadOn = "\x1b[?1h\x1b=";
constexpr std::string_view kUsualKeypadOff = "\x1b[?1l\x1b>";

// A made-up terminal: keypad modes and keys nobody else uses.
const std::string kOddSource =
    "quorvex-odd|a made-up terminal whose keys send odd sequences,\n"
    "\tsmkx=\\E[?1h\\E[?1051h, rmkx=\\E[?1051l\\E[?1l,\n"
    "\tkdch1=\\E[>3~, kich1=\\EOi, khome=\\E{, kend=\\E}, kcub1=\\E[?L, kLFT5=\\E[;L,\n";
constexpr std::string_view kOddKeypadOn = "\x1b[?1h\x1b[?1051h";
constexpr std::string_view kOddKeypadOff = "\x1b[?1051l\x1b[?1l";

// A board folder with its configuration, and the program run there on a
// terminal described by TERM (with TERMINFO, HOME and TERMINFO_DIRS the
// test's own, so nothing of the machine's own terminfo folders but the
// system's is seen).
struct Board {
    ScratchDir dir;
    Board() {
        dir.Write("QUORVEX.CFG", "C:\\STATUS.DAT\r\n");
        ::mkdir((dir.Path() + "/terminfo").c_str(), 0755);
    }
    Program Run(const std::string& term) const {
        return Program{.binary = QUORVEX_BINARY,
                       .env = {{"QUORVEX_DRIVE_C", dir.Path()},
                               {"TERM", term},
                               {"TERMINFO", dir.Path() + "/terminfo"},
                               {"HOME", dir.Path()}},
                       .unset = {"TERMINFO_DIRS"},
                       .cwd = dir.Path()};
    }
    // The made-up entry, in the folder of its first letter's hexadecimal
    // code (q is 71), as some systems lay them out.
    void InstallOddTerminal() const {
        const std::string folder = dir.Path() + "/terminfo";
        ASSERT_TRUE(CompileTerminfo(folder, kOddSource)) << "tic could not compile the made-up entry";
        ASSERT_EQ(::rename((folder + "/q").c_str(), (folder + "/71").c_str()), 0);
    }
    std::string DisplayFileWritten() const { return dir.Read("STATUS.DAT"); }
};

// Whether the terminal is in the keypad mode whose sequences are given, by
// what the program has written so far: the last of the two counts.
bool InMode(const PtySession& term, std::string_view on, std::string_view off) {
    const std::string& raw = term.RawOutput();
    const std::size_t last_on = raw.rfind(on);
    const std::size_t last_off = raw.rfind(off);
    return last_on != std::string::npos && (last_off == std::string::npos || last_off < last_on);
}

// What st sends for its keys: Delete and Insert follow the keypad mode
// (ESC = and ESC >), the cursor keys the cursor-key mode (ESC [ ? 1 h, l),
// as measured in the real terminal.
enum class StKey { Delete, Insert, Left };
std::string StSends(const PtySession& term, StKey key) {
    const bool keypad = InMode(term, "\x1b=", "\x1b>");
    const bool cursor_keys = InMode(term, "\x1b[?1h", "\x1b[?1l");
    switch (key) {
        case StKey::Delete:
            return keypad ? "\x1b[3~" : "\x1b[P";
        case StKey::Insert:
            return keypad ? "\x1b[2~" : "\x1b[4h";
        case StKey::Left:
            return cursor_keys ? "\x1bOD" : "\x1b[D";
    }
    return {};
}

// st's Delete and Insert work once the program has asked for keypad mode,
// as its entry says (smkx); the end takes it out again (rmkx).
TEST(TerminalKeys, StsDeleteAndInsertWorkInKeypadMode) {
    ASSERT_EQ(::access("/usr/share/terminfo/s/st-256color", R_OK), 0) << "install ncurses-term for st's entry";
    Board board;
    PtySession term(25, 80);
    term.Start(board.Run("st-256color"));
    ASSERT_TRUE(term.WaitForText(kPrompt)) << term.ScreenText();
    EXPECT_TRUE(InMode(term, kUsualKeypadOn, kUsualKeypadOff)) << ::testing::PrintToString(term.RawOutput());

    term.Send("abc");
    ASSERT_TRUE(term.WaitForText(kPrompt + "abc"));
    term.Send(StSends(term, StKey::Left) + StSends(term, StKey::Left) + StSends(term, StKey::Delete));
    ASSERT_TRUE(term.WaitForText(kPrompt + "ac ")) << term.ScreenText();
    term.Send(StSends(term, StKey::Insert) + "X\r");
    ASSERT_TRUE(term.WaitForExit()) << term.ScreenText();
    EXPECT_EQ(term.Exit().code, 0);
    EXPECT_EQ(board.DisplayFileWritten(), DisplayFile("aXc"));
    EXPECT_TRUE(term.RawOutput().ends_with(kUsualKeypadOff) ||
                term.RawOutput().rfind(kUsualKeypadOff) > term.RawOutput().rfind(kUsualKeypadOn));
    EXPECT_FALSE(InMode(term, kUsualKeypadOn, kUsualKeypadOff));
}

// The made-up terminal's keys, none of which the built-in table knows as
// these keys: Home, Delete, End, Left, Insert and Ctrl+Left edit the answer.
TEST(TerminalKeys, AMadeUpEntrysOddSequencesAreItsKeys) {
    Board board;
    board.InstallOddTerminal();
    PtySession term(25, 80);
    term.Start(board.Run("quorvex-odd"));
    ASSERT_TRUE(term.WaitForText(kPrompt)) << term.ScreenText();
    EXPECT_TRUE(InMode(term, kOddKeypadOn, kOddKeypadOff)) << ::testing::PrintToString(term.RawOutput());
    EXPECT_EQ(term.RawOutput().find(kUsualKeypadOn), std::string::npos);

    term.Send("abcdef");
    ASSERT_TRUE(term.WaitForText(kPrompt + "abcdef"));
    // Home, Delete: "bcdef"; End, Left, Insert, X: "bcdeXf"; Ctrl+Left to
    // the start of the word, back in overwrite mode, Y: "YcdeXf".
    term.Send("\x1b{\x1b[>3~");
    ASSERT_TRUE(term.WaitForText(kPrompt + "bcdef ")) << term.ScreenText();
    term.Send("\x1b}\x1b[?L\x1bOiX\x1b[;LY\r");
    ASSERT_TRUE(term.WaitForExit()) << term.ScreenText();
    EXPECT_EQ(term.Exit().code, 0);
    EXPECT_EQ(board.DisplayFileWritten(), DisplayFile("YcdeXf"));
    EXPECT_FALSE(InMode(term, kOddKeypadOn, kOddKeypadOff)) << ::testing::PrintToString(term.RawOutput());
}

// Every way out takes the terminal out of keypad mode: the normal end, the
// break, an error end's key prompt, a signal, and a stop (after which the
// continue puts it back).
TEST(TerminalKeys, KeypadModeIsTakenOutAtEveryEndAndStop) {
    enum class Way { Enter, Break, KeyPrompt, Signal };
    for (Way way : {Way::Enter, Way::Break, Way::KeyPrompt, Way::Signal}) {
        SCOPED_TRACE(static_cast<int>(way));
        Board board;
        board.InstallOddTerminal();
        if (way == Way::KeyPrompt) board.dir.Write("QUORVEX.CFG", "");  // empty: an error end
        PtySession term(25, 80);
        term.Start(board.Run("quorvex-odd"));
        ASSERT_TRUE(term.WaitForText(way == Way::KeyPrompt ? "Hit any key" : kPrompt)) << term.ScreenText();
        // The mode goes out in a write of its own, after the prompt's.
        EXPECT_TRUE(term.WaitUntil([&] { return InMode(term, kOddKeypadOn, kOddKeypadOff); }));
        switch (way) {
            case Way::Enter:
                term.Send("1\r");
                break;
            case Way::Break:  // an error end too: the key prompt follows
                term.Send("\x03");
                ASSERT_TRUE(term.WaitForText("Hit any key")) << term.ScreenText();
                EXPECT_TRUE(term.WaitUntil([&] { return InMode(term, kOddKeypadOn, kOddKeypadOff); }));
                ASSERT_TRUE(term.PressUntilExit("x"));
                break;
            case Way::KeyPrompt:
                ASSERT_TRUE(term.PressUntilExit("x"));
                break;
            case Way::Signal:
                term.Kill(SIGTERM);
                break;
        }
        ASSERT_TRUE(term.WaitForExit()) << term.ScreenText();
        EXPECT_FALSE(InMode(term, kOddKeypadOn, kOddKeypadOff)) << ::testing::PrintToString(term.RawOutput());
        EXPECT_TRUE(SameModes(term.ModesBefore(), term.ModesNow()));
    }

    Board board;
    board.InstallOddTerminal();
    PtySession term(25, 80);
    term.StartJob(board.Run("quorvex-odd"));
    ASSERT_TRUE(term.WaitForText(kPrompt)) << term.ScreenText();
    term.Kill(SIGTSTP);
    ASSERT_TRUE(term.WaitForStop());
    EXPECT_FALSE(InMode(term, kOddKeypadOn, kOddKeypadOff)) << ::testing::PrintToString(term.RawOutput());
    term.Foreground();
    ASSERT_TRUE(term.WaitUntil([&] { return InMode(term, kOddKeypadOn, kOddKeypadOff); }))
        << ::testing::PrintToString(term.RawOutput());
    term.Send("\x1b{\x1b[>3~\r");  // the keys still work: Home, Delete
    ASSERT_TRUE(term.WaitForExit()) << term.ScreenText();
    EXPECT_FALSE(InMode(term, kOddKeypadOn, kOddKeypadOff));
}

// A terminal without an entry gets the usual keypad mode and the keys every
// terminal sends; an entry whose keypad sequences would do more than set
// modes has its keys used but nothing of those sequences sent; and a TERM
// that climbs out of the folders finds no entry there.
TEST(TerminalKeys, WithoutAUsableEntryTheUsualKeysAndNothingFromTheFile) {
    const std::string kTitle = "\x1b]2;owned\a";
    const struct {
        const char* what;
        std::string term;
        std::string source;  // compiled into TERMINFO
        std::string_view keypad_on;
    } cases[] = {
        {"no entry", "quorvex-none", "", kUsualKeypadOn},
        {"keypad sequences that do more", "quorvex-bad",
         "quorvex-bad|made up,\n\tsmkx=\\E]2;owned\\007\\E=, rmkx=\\E>, kdch1=\\E[>3~,\n", ""},
        {"a TERM that climbs out", "../planted", "", kUsualKeypadOn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        if (!c.source.empty()) {
            ASSERT_TRUE(CompileTerminfo(board.dir.Path() + "/terminfo", c.source));
        }
        // An entry planted beside the folder, with keys of its own.
        ASSERT_TRUE(CompileTerminfo(board.dir.Path(), kOddSource));
        ASSERT_EQ(::rename((board.dir.Path() + "/q/quorvex-odd").c_str(), (board.dir.Path() + "/planted").c_str()), 0);

        PtySession term(25, 80);
        term.Start(board.Run(c.term));
        ASSERT_TRUE(term.WaitForText(kPrompt)) << term.ScreenText();
        const std::string& raw = term.RawOutput();
        EXPECT_EQ(raw.find(kTitle), std::string::npos);
        EXPECT_EQ(raw.find(kOddKeypadOn), std::string::npos);
        if (c.keypad_on.empty()) {
            EXPECT_EQ(raw.find("\x1b="), std::string::npos) << ::testing::PrintToString(raw);
        } else {
            EXPECT_TRUE(InMode(term, c.keypad_on, kUsualKeypadOff)) << ::testing::PrintToString(raw);
        }
        // Delete as every terminal sends it, and the entry's own if usable.
        term.Send("abc\x1b[D\x1b[3~");
        ASSERT_TRUE(term.WaitForText(kPrompt + "ab ")) << term.ScreenText();
        term.Send(std::string("\x1b[D") + (c.source.empty() ? "\x1b[3~" : "\x1b[>3~") + "\r");
        ASSERT_TRUE(term.WaitForExit()) << term.ScreenText();
        EXPECT_EQ(board.DisplayFileWritten(), DisplayFile("a"));
        EXPECT_EQ(term.RawOutput().find(kTitle), std::string::npos);
    }
}

}  // namespace
}  // namespace quorvex::test
