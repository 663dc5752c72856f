// Outside bytes as standard error shows them: one shell word that reads back
// as the same bytes and holds nothing a terminal would act on, in the form
// GNU ls gives with --quoting-style=shell-escape.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/process/shell_quoting.h"
#include "shared/shell_word.h"

namespace quorvex {
namespace {

using test::ReadShellWord;

struct QuotingCase {
    const char* what;
    std::string bytes;
    std::string shown;
};

// The forms, one case for each rule.
TEST(ShellQuoting, TheForms) {
    const QuotingCase cases[] = {
        {"plain", "/srv/board/PCB", "/srv/board/PCB"},
        {"punctuation that needs nothing", "a%b+c,d-e.f:g]h_i@j", "a%b+c,d-e.f:g]h_i@j"},
        {"the empty text", "", "''"},
        {"a DOS name", "C:\\PCB\\X.DAT", "'C:\\PCB\\X.DAT'"},
        {"a blank", "my board", "'my board'"},
        {"shell characters", "a$b*c?d", "'a$b*c?d'"},
        {"an assignment's =", "a=b", "'a=b'"},
        {"# and ~ at the start", "~x", "'~x'"},
        {"# and ~ inside", "x~#", "x~#"},
        {"a brace alone", "{", "'{'"},
        {"braces inside", "a{b}", "a{b}"},
        {"a single quote only", "it's", "\"it's\""},
        {"a single quote and a blank", "it's here", "\"it's here\""},
        {"a single quote and a shell character", "it's $5", "'it'\\''s $5'"},
        {"an escape sequence", "\x1b]2;owned\a", "''$'\\033'']2;owned'$'\\a'"},
        {"controls in a row", "a\r\n", "'a'$'\\r\\n'"},
        {"DEL", "\x7f", "''$'\\177'"},
        {"a byte that is not UTF-8", "a\xE9" "b", "'a'$'\\351''b'"},
        {"a sequence cut short", "a\xE2\x96", "'a'$'\\342\\226'"},
        {"an overlong slash", "\xC0\xAF", "''$'\\300\\257'"},
        {"a surrogate", "\xED\xA0\x80", "''$'\\355\\240\\200'"},
        {"printable UTF-8 stays", "C\xC3\xA9" "\xE2\x96\xA0", "C\xC3\xA9" "\xE2\x96\xA0"},
        {"a C1 control (CSI)", "a\xC2\x9B" "b", "'a'$'\\302\\233''b'"},
        {"the line separator", "\xE2\x80\xA8", "''$'\\342\\200\\250'"},
        {"a NUL before a digit", std::string("a\0" "1", 3), "'a'$'\\000''1'"},
        // GNU ls writes ''' at the start here (a state it keeps from a first
        // pass), and for "\x01'\x01" a form that reads back wrongly; this
        // form reads back as the bytes.
        {"a quote, then a control at the end", "x'\x01", "'x'\\'''$'\\001'"},
        {"a control, a quote and a control", "\x01'\x01", "''$'\\001'\\'''$'\\001'"},
    };
    for (const QuotingCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShellQuoted(c.bytes), c.shown);
        EXPECT_EQ(ReadShellWord(ShellQuoted(c.bytes)), c.bytes);
    }
}

// Every byte value, alone, between letters and beside a quote, reads back as
// itself, and none but the printable ones comes out unescaped.
TEST(ShellQuoting, EveryByteReadsBack) {
    for (int value = 0; value < 256; ++value) {
        const char byte = static_cast<char>(value);
        for (const std::string& text :
             {std::string(1, byte), "a" + std::string(1, byte) + "b", "'" + std::string(1, byte) + "0"}) {
            const std::string shown = ShellQuoted(text);
            SCOPED_TRACE(value);
            EXPECT_EQ(ReadShellWord(shown), text) << shown;
            for (char c : shown) {
                const auto out = static_cast<unsigned char>(c);
                EXPECT_TRUE(out >= 0x20 && out < 0x7F) << shown;
            }
        }
    }
}

// Every C1 control, U+0080 to U+009F as UTF-8, is escaped wherever it
// stands, by the quoting and by the last guard; the first character past
// them is printable and stays.
TEST(ShellQuoting, EveryC1ControlIsEscaped) {
    for (int point = 0x80; point <= 0xA0; ++point) {
        const char second = static_cast<char>(0x80 | (point & 0x3F));
        const std::string c1 = {'\xC2', second};
        char escaped[16];
        std::snprintf(escaped, sizeof escaped, "\\302\\%03o", static_cast<unsigned char>(second));
        const std::string octal = escaped;
        SCOPED_TRACE(point);
        if (point == 0xA0) {
            EXPECT_EQ(ShellQuoted("a" + c1), "a" + c1);
            EXPECT_EQ(TerminalSafe("a" + c1), "a" + c1);
            continue;
        }
        EXPECT_EQ(ShellQuoted("a" + c1 + "b"), "'a'$'" + octal + "''b'");
        EXPECT_EQ(ShellQuoted(c1), "''$'" + octal + "'");
        EXPECT_EQ(TerminalSafe("x " + c1), "x $'" + octal + "'");
        EXPECT_EQ(TerminalSafe(c1 + " x"), "$'" + octal + "' x");
    }
}

// The same names through GNU ls itself, in a UTF-8 locale: files of those
// names are made in a scratch folder and listed one by one.
TEST(ShellQuoting, AsGnuLsQuotesThem) {
    char folder[] = "/tmp/quorvex-quoting-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::vector<std::string> names = {
        "plain",     "a b",        "it's",           "it's $x",       "a$b",          "a\\b",        "~x",
        "x~",        "#a",         "a#",             "a=b",           "a:b,c@d%e+f",  "{",           "a{b}",
        "a!b",       "a^b",        "a`b",            "a|b&c;d",       "(a)<b>",       "a*b?c[d]",    "a\"b",
        "-x",        "\x1b]2;t\a", "a\x1b[31mred",   "a\nb",          "a\tb\rc",      "\x7f",        "\x01'x",
        "x'\x01y",   "a\xE9" "b",  "\xE2\x96",       "\xC0\xAF",      "\xED\xA0\x80", "caf\xC3\xA9", "\xE2\x96\xA0",
        "a\xC2\x85" "b", "\xE2\x80\xA8", "\xF0\x9F\x98\x80", "'",     "''",           "a'b c",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = std::string(folder) + "/" + name;
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::setenv("LC_ALL", "C.UTF-8", 1);
            ::chdir(folder);
            ::execlp("ls", "ls", "-d", "--quoting-style=shell-escape", "--", name.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        std::string listed;
        char buffer[512];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) listed.append(buffer, static_cast<std::size_t>(n));
        ::close(out[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::unlink(path.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ::rmdir(folder);
            GTEST_SKIP() << "no GNU ls with --quoting-style=shell-escape";
        }
        EXPECT_EQ(ShellQuoted(name) + "\n", listed);
    }
    ::rmdir(folder);
}

// The last guard of a line: stray bytes become $'...' pieces, while a line
// whose outside data was quoted is left as it is.
TEST(ShellQuoting, TerminalSafeEscapesOnlyWhatWouldAct) {
    EXPECT_EQ(TerminalSafe("quorvex: \x1b]2;owned\a: gone"), "quorvex: $'\\033']2;owned$'\\a': gone");
    EXPECT_EQ(TerminalSafe("bad \xFF\xFE byte"), "bad $'\\377\\376' byte");
    // A control or DEL that ends the line: its piece is closed all the same.
    EXPECT_EQ(TerminalSafe("line end\r"), "line end$'\\r'");
    EXPECT_EQ(TerminalSafe("del\x7f"), "del$'\\177'");
    EXPECT_EQ(TerminalSafe("\x7f"), "$'\\177'");
    const std::string quoted = "quorvex: " + ShellQuoted("C:\\\x1b[2J") + ": the folder " +
                               ShellQuoted("/srv/caf\xC3\xA9 \x9b") + " does not exist";
    EXPECT_EQ(TerminalSafe(quoted), quoted);
}

}  // namespace
}  // namespace quorvex
