// The file services over the in-memory host: lines read from byte
// sequences, lines written, the 512-byte buffering, character devices, and
// failures injected into the host.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/file_diagnosis.h"
#include "console/files.h"
#include "console/services.h"
#include "memory_host_files.h"
#include "platform/screen/display.h"

namespace quorvex {
namespace {


// Checks numbered files opened, read, written and closed through Files, and at the end through
// Services, against an in-memory host that records the calls it gets and can be told to fail. In
// the Files tests an error travels as a thrown Raised: ThrowingErrors throws it out of the failing
// call, and RaisedBy or a catch block turns it into a number or a diagnosis to compare. Output
// waits in a 512-byte buffer and a disk file's new content shows at its close, so the order of
// write, fault, close and check matters.
struct Raised {
    int number;
    std::string diagnosis{};
};

// RaiseError may not return, so throwing is how a test gets control back: the exception unwinds
// the Files call that failed and the test goes on after it.
class ThrowingErrors final : public ErrorSink {
public:
    [[noreturn]] void RaiseError(int number, std::string diagnosis) override {
        throw Raised{number, std::move(diagnosis)};
    }
    // A break carries -1, so RaisedBy can't confuse it with an error number or with its 0 for no
    // error.
    [[noreturn]] void BreakProgram() override { throw Raised{-1}; }
};

// The number an action raises, 0 when it raises none.
template <typename Action>
int RaisedBy(Action&& action) {
    // Only Raised is caught here. An exception of another type passes through and fails the test,
    // not hidden behind a number.
    try {
        action();
    } catch (const Raised& raised) {
        return raised.number;
    }
    return 0;
}

// Every line ReadLine gives from a file (or a device) of these bytes, and
// the error that finally stops it; a read that meets the end leaves the
// variable as it was.
std::pair<std::vector<std::string>, int> ReadAll(const std::string& bytes, bool device = false) {
    // Host, error sink and Files are new for each call, so no buffer, open number or read position
    // passes from one byte sequence to the next.
    MemoryHostFiles host;
    ThrowingErrors errors;
    Files files(host, errors);
    if (device)
        host.AddDevice("C:\\IN.DEV", bytes);
    else
        host.PutFile("C:\\IN.DEV", bytes);
    files.OpenFile("C:\\IN.DEV", 1, FileMode::ForInput);
    std::vector<std::string> lines;
    // The bound ends the loop even if the end of the file were never reported. Ten reads without
    // an error return error 0, which matches none of the expected numbers, so such a run fails its
    // case. A sequence tested here must therefore hold fewer than ten lines.
    for (int i = 0; i < 10; ++i) {
        // The variable gets a known value before each read, so a failing ReadLine that cleared it
        // or left part of a line in it shows up in the check below.
        std::string line = "unchanged";
        int error = RaisedBy([&] { files.ReadLine(1, line); });
        if (error != 0) {
            // Error 62 is the end of the input and can be asked for again; after error 5, a line
            // over the limit, the loop stops with no second read.
            if (error == 62) {
                EXPECT_EQ(line, "unchanged");
                // Once met, the end is met again.
                EXPECT_EQ(RaisedBy([&] { files.ReadLine(1, line); }), 62);
            }
            return {lines, error};
        }
        lines.push_back(line);
    }
    return {lines, 0};
}

class FilesTest : public ::testing::Test {
protected:
    // The folder serves the open test that expects error 75 when a folder has the name to be
    // written.
    FilesTest() { host.AddFolder("C:\\BBS"); }

    MemoryHostFiles host;
    ThrowingErrors errors;
    // Declared after the host and the error sink because it is built from them; members are
    // destroyed in reverse order, so it also goes before them.
    Files files{host, errors};
};

struct ReadCase {
    const char* what;
    // The whole content, line ends included. A string is used, not a C string, because some cases
    // hold NUL bytes.
    std::string bytes;
    std::vector<std::string> lines;
    int error;  // what the read after the last line raises
};

// Takes a string_view so that a caller can give the length: the seven bytes A, NUL, B, NUL, CR,
// LF, NUL would otherwise stop at the first NUL. They read as "AB" and then an empty line, since
// the last NUL is a byte to read although it is dropped.
std::string Bytes(std::string_view text) { return std::string(text); }
std::string Xs(std::size_t n) { return std::string(n, 'x'); }

TEST(Files, ReadLineOverByteSequences) {
    // A CR ends the line and takes one LF after it, if there is one. So "A\r\r\nB" gives "A", then
    // an empty line from the second CR with its LF, then "B". An LF without a CR before it stays
    // in the text. With 511 bytes and a CR the first 512-byte block is full, so the reader must
    // look into the next one to see whether an LF follows. The limit is 32,766 bytes before the
    // line end: 32,766 and an LF make 32,767 and raise error 5, as do 16,384 NULs and 16,383
    // letters.
    const ReadCase cases[] = {
        {"empty file", "", {}, 62},
        {"0x1A first", "\x1A" "ABC\r\n", {}, 62},
        {"CR LF only", "\r\n", {""}, 62},
        {"no line end", "ABC", {"ABC"}, 62},
        {"lone LF at the end", "ABC\n", {"ABC\n"}, 62},
        {"LF then CR is text", "A\n\rB\r\n", {"A\n\rB"}, 62},
        {"several LFs then CR", "A\n\n\rB\rC", {"A\n\n\rB", "C"}, 62},
        {"CR then another byte", "A\rB\r\n", {"A", "B"}, 62},
        {"CR then CR", "A\r\r\nB", {"A", "", "B"}, 62},
        {"CR at the end", "A\r", {"A"}, 62},
        {"CR then 0x1A", "A\r\x1A" "B", {"A"}, 62},
        {"NUL dropped", Bytes(std::string_view("A\0B\0\r\n\0", 7)), {"AB", ""}, 62},
        {"0x1A mid-line", "AB\x1A" "CD\r\nEF\r\n", {"AB"}, 62},
        {"blanks, commas, quotes", " a, \"b\" \t\r\n", {" a, \"b\" \t"}, 62},
        {"code page bytes", "\xE1\xFE\xFF\r\n", {"\xE1\xFE\xFF"}, 62},
        {"long lines", Xs(255) + "\r\n" + Xs(256) + "\r\n" + Xs(300) + "\r\n", {Xs(255), Xs(256), Xs(300)}, 62},
        {"CR LF across a block", Xs(511) + "\r\nY\r\n", {Xs(511), "Y"}, 62},
        {"CR then a byte across a block", Xs(511) + "\rY", {Xs(511), "Y"}, 62},
        {"32,766 bytes", Xs(32766), {Xs(32766)}, 62},
        {"32,766 bytes and CR LF", Xs(32766) + "\r\nZ", {Xs(32766), "Z"}, 62},
        {"32,767 bytes", Xs(32767) + "\r\n", {}, 5},
        {"32,766 bytes and an LF", Xs(32766) + "\n", {}, 5},
        // NULs are dropped but count toward the limit.
        {"32,766 NULs and CR LF", std::string(32766, '\0') + "\r\nZ", {"", "Z"}, 62},
        {"32,767 NULs", std::string(32767, '\0') + "\r\n", {}, 5},
        {"NULs and bytes over the limit", std::string(16384, '\0') + Xs(16383) + "\r\n", {}, 5},
    };
    for (const ReadCase& c : cases) {
        auto [lines, error] = ReadAll(c.bytes);
        // Lines and error are compared apart, so a case that reads the right lines and then stops
        // with the wrong number is told from one that reads wrong lines.
        EXPECT_EQ(lines, c.lines) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST_F(FilesTest, ReadsOnlyTheBlocksItNeeds) {
    // The file is 5,007 bytes, but its first line with CR LF takes 7, so a single block of 512 is
    // enough. A reader that loaded the whole file would record more or larger reads.
    host.PutFile("C:\\BIG.TXT", "FIRST\r\n" + Xs(5000));
    files.OpenFile("C:\\BIG.TXT", 1, FileMode::ForInput);
    std::string line;
    files.ReadLine(1, line);
    EXPECT_EQ(line, "FIRST");
    EXPECT_EQ(host.read_sizes, std::vector<std::size_t>{512});
}

TEST(Files, ADeviceReadsZeroOneAAsAByte) {
    // The same byte ends a disk file in the table above, so the reader must know which kind it has
    // open. The literal is split because B is a hexadecimal digit and would otherwise become part
    // of the escape.
    auto [lines, error] = ReadAll("A\x1A" "B\r\n", true);
    EXPECT_EQ(lines, std::vector<std::string>{"A\x1A" "B"});
    EXPECT_EQ(error, 62);
}

TEST_F(FilesTest, WriteLinePutsTheBytesUnchangedAndCrLf) {
    host.PutFile("C:\\OUT.TXT", "OLD CONTENT THAT IS LONGER THAN THE NEW");
    files.OpenFile("C:\\OUT.TXT", 1, FileMode::ForOutput);
    files.WriteLine(1, "");
    files.WriteLine(1, " ");
    files.WriteLine(1, Xs(300));
    // The length 5 keeps the NUL and the 0x1A in the view. The CR LF inside is text to WriteLine,
    // which adds its own pair after the fifth byte, giving the seven bytes expected below.
    files.WriteLine(1, std::string_view("A\r\n\0\x1A", 5));
    files.CloseFile(1);
    EXPECT_EQ(host.Content("C:\\OUT.TXT"), "\r\n \r\n" + Xs(300) + "\r\n" + std::string("A\r\n\0\x1A\r\n", 7));
    EXPECT_FALSE(files.IsOpen(1));
}

TEST_F(FilesTest, OutputReachesTheHostOnlyWhenTheBufferOverflowsAndAtTheClose) {
    host.PutFile("C:\\OUT.TXT", "OLD");
    files.OpenFile("C:\\OUT.TXT", 1, FileMode::ForOutput);
    // 510 letters and CR LF fill the buffer without overflowing it. A full buffer stays where it
    // is until one more byte needs room, so the host has seen no write yet.
    files.WriteLine(1, Xs(510));  // exactly 512 bytes waiting
    EXPECT_TRUE(host.write_sizes.empty());
    EXPECT_EQ(host.Content("C:\\OUT.TXT"), "OLD");
    files.WriteLine(1, "Z");  // its first byte sends the full buffer
    EXPECT_EQ(host.write_sizes, std::vector<std::size_t>{512});
    // The host has taken 512 bytes by now, yet the file still reads as before: written bytes
    // replace the old content at the close and not earlier.
    EXPECT_EQ(host.Content("C:\\OUT.TXT"), "OLD");
    files.CloseFile(1);
    // What was left is Z with its CR LF, 3 bytes, sent by the close.
    EXPECT_EQ(host.write_sizes, (std::vector<std::size_t>{512, 3}));
    EXPECT_EQ(host.Content("C:\\OUT.TXT"), Xs(510) + "\r\nZ\r\n");
}

// A line that does not fit in what is left of the buffer fills it to the
// last byte before it goes out, as byte by byte.
TEST_F(FilesTest, ALineAcrossTheBuffersEndFillsItBeforeItGoesOut) {
    files.OpenFile("C:\\OUT.TXT", 1, FileMode::ForOutput);
    // 300 letters and CR LF leave 302 bytes waiting, so 210 more fit.
    files.WriteLine(1, Xs(300));
    // Another 302 bytes make 604: one block of 512 goes out and 92 bytes wait. Sending the 302
    // early would show here as a write of that size.
    files.WriteLine(1, std::string(300, 'Y'));
    EXPECT_EQ(host.write_sizes, std::vector<std::size_t>{512});
    // 92 waiting and 1,002 new bytes make 1,094, which is two more full blocks and 70 bytes for
    // the close.
    files.WriteLine(1, std::string(1000, 'Z'));
    EXPECT_EQ(host.write_sizes, (std::vector<std::size_t>{512, 512, 512}));
    files.CloseFile(1);
    EXPECT_EQ(host.write_sizes, (std::vector<std::size_t>{512, 512, 512, 70}));
    EXPECT_EQ(host.Content("C:\\OUT.TXT"),
              Xs(300) + "\r\n" + std::string(300, 'Y') + "\r\n" + std::string(1000, 'Z') + "\r\n");
}

TEST_F(FilesTest, OpenedForOutputAndClosedUnwrittenLeavesAnEmptyFile) {
    host.PutFile("C:\\OUT.TXT", Xs(1000));
    files.OpenFile("C:\\OUT.TXT", 1, FileMode::ForOutput);
    files.CloseFile(1);
    EXPECT_EQ(host.Content("C:\\OUT.TXT"), "");
    // No write call is needed to empty the file: opening it for output and closing it is enough,
    // so the close must commit even when the buffer is empty.
    EXPECT_TRUE(host.write_sizes.empty());
}

TEST_F(FilesTest, ANewFileAppearsOnlyAtTheClose) {
    files.OpenFile("C:\\NEW.TXT", 1, FileMode::ForOutput);
    files.WriteLine(1, "A");
    // nullopt means that the host has no such file, which differs from the empty string of an
    // existing file with nothing in it.
    EXPECT_EQ(host.Content("C:\\NEW.TXT"), std::nullopt);
    files.CloseFile(1);
    EXPECT_EQ(host.Content("C:\\NEW.TXT"), "A\r\n");
}

TEST_F(FilesTest, CloseOfAFreeNumberDoesNothing) {
    EXPECT_EQ(RaisedBy([&] { files.CloseFile(1); }), 0);
    EXPECT_EQ(RaisedBy([&] { files.CloseAllFiles(); }), 0);
    // A close that opened or leaked something on its way through the free numbers would leave a
    // handle counted here.
    EXPECT_EQ(host.OpenHandles(), 0u);
}

TEST_F(FilesTest, TheHostSeesTheCanonicalName) {
    // Gives C: the current directory BBS, which the relative name below needs to become a full
    // path; its small letters become capitals on the way.
    host.AddDrive('C', "BBS");
    host.PutFile("C:\\BBS\\QUORVEX.CFG", "X\r\n");
    files.OpenFile("quorvex.cfg", 1, FileMode::ForInput);
    EXPECT_EQ(host.opened, std::vector<std::string>{"C:\\BBS\\QUORVEX.CFG"});
}

TEST_F(FilesTest, OpenFailuresLeaveTheNumberFree) {
    struct OpenCase {
        const char* what;
        const char* name;
        FileMode mode;
        // None leaves the open to the host's own state: the missing folder, the read-only file and
        // so on. The last case sets a failure, to show that a refusal by the host turns into its
        // error number.
        HostFailure fail_with;  // injected into the host
        int error;
    };
    host.PutFile("C:\\RO.TXT", "R", true);
    const OpenCase cases[] = {
        {"bad name never reaches the host", "A+B", FileMode::ForInput, HostFailure::None, 64},
        {"unmapped drive", "Q:\\X.TXT", FileMode::ForInput, HostFailure::None, 68},
        {"missing folder", "C:\\NONE\\X.TXT", FileMode::ForOutput, HostFailure::None, 76},
        {"missing file", "C:\\NONE.TXT", FileMode::ForInput, HostFailure::None, 53},
        {"read-only file", "C:\\RO.TXT", FileMode::ForOutput, HostFailure::None, 75},
        {"folder of that name", "C:\\BBS", FileMode::ForOutput, HostFailure::None, 75},
        {"host refusal passed on", "C:\\X.TXT", FileMode::ForOutput, HostFailure::TooManyOpen, 67},
    };
    for (const OpenCase& c : cases) {
        // The list of opened names grows over the loop, so the check for the bad name compares its
        // size before and after this one call.
        std::size_t reached = host.opened.size();
        host.FailNextOpen(c.fail_with);
        EXPECT_EQ(RaisedBy([&] { files.OpenFile(c.name, 1, c.mode); }), c.error) << c.what;
        // One number serves all the cases. If a failed open kept it, the next case would raise
        // error 5 for a number in use.
        EXPECT_FALSE(files.IsOpen(1)) << c.what;
        if (c.error == 64) {
            EXPECT_EQ(host.opened.size(), reached) << c.what;
        }
    }
    EXPECT_EQ(host.OpenHandles(), 0u);
}

// A failed write-out or close frees the number, and the old file stays whole.
TEST_F(FilesTest, FailuresOfTheWriteOutAndTheClose) {
    struct FaultCase {
        const char* what;
        std::function<void(MemoryHostFiles&)> fault;
        std::size_t line_length;  // of the one line written; over 510 fails in WriteLine
        int error;
    };
    const FaultCase cases[] = {
        {"short write at the close: disk full", [](MemoryHostFiles& h) { h.LimitSpace(3); }, 20, 61},
        {"short write when the buffer is full", [](MemoryHostFiles& h) { h.LimitSpace(100); }, 600, 61},
        {"refused write", [](MemoryHostFiles& h) { h.RefuseWrites(HostFailure::InUse); }, 20, 70},
        {"refused close", [](MemoryHostFiles& h) { h.RefuseNextClose(HostFailure::AccessRefused); }, 20, 75},
    };
    for (const FaultCase& c : cases) {
        // A new host for each case, because a space limit or refused writes would otherwise carry
        // over into the next. The error sink holds no state and is shared.
        MemoryHostFiles fresh;
        Files writer(fresh, errors);
        fresh.PutFile("C:\\OUT.TXT", "OLD CONTENT");
        writer.OpenFile("C:\\OUT.TXT", 1, FileMode::ForOutput);
        // The fault is set after the open, so the open succeeds and the failure falls in the write
        // or the close.
        c.fault(fresh);
        // Both calls are in one action, so the first error ends it. With 20 letters, 22 bytes wait
        // and the failure comes in CloseFile; with 600, the full buffer goes out inside WriteLine
        // and CloseFile isn't reached.
        int error = RaisedBy([&] {
            writer.WriteLine(1, Xs(c.line_length));
            writer.CloseFile(1);
        });
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_FALSE(writer.IsOpen(1)) << c.what;
        EXPECT_EQ(fresh.OpenHandles(), 0u) << c.what;
        // The bytes the host took before the failure must not show, though a short write accepted
        // some of them.
        EXPECT_EQ(fresh.Content("C:\\OUT.TXT"), "OLD CONTENT") << c.what;
        // The number can be opened again.
        EXPECT_EQ(RaisedBy([&] { writer.OpenFile("C:\\OUT.TXT", 1, FileMode::ForInput); }), 0) << c.what;
    }
}

// Each failure carries the line standard error will show: the name as
// given and as canonical, and what to do.
TEST(Files, FailuresCarryWhatStandardErrorSays) {
    struct DiagnosisCase {
        const char* what;
        std::function<void(MemoryHostFiles&)> fault;
        std::function<void(Files&)> action;
        int error;
        // Parts that must each occur somewhere in the diagnosis; the wording around them is left
        // open.
        std::vector<std::string> holds;
    };
    // The name is relative and in small letters so that it differs from its canonical form. With
    // the same text for both, a diagnosis that left one out would still pass.
    auto write_and_close = [](Files& files) {
        files.OpenFile("out.txt", 1, FileMode::ForOutput);
        files.WriteLine(1, "line");
        files.CloseFile(1);
    };
    auto read_line = [](Files& files) {
        std::string line;
        files.OpenFile("in.txt", 1, FileMode::ForInput);
        files.ReadLine(1, line);
    };
    // A full disk and the file-size limit both raise 61, so the diagnosis alone tells the user
    // whether to make room or raise the limit.
    const DiagnosisCase cases[] = {
        {"too many files", [](MemoryHostFiles& h) { h.FailNextOpen(HostFailure::TooManyOpen); }, write_and_close, 67,
         {"out.txt ('C:\\OUT.TXT'): too many files are open", "ulimit -n"}},
        {"a full disk", [](MemoryHostFiles& h) { h.LimitSpace(2); }, write_and_close, 61,
         {"out.txt ('C:\\OUT.TXT'): the disk that holds 'C:\\OUT.TXT' is full; make room on it"}},
        {"the file-size limit", [](MemoryHostFiles& h) { h.RefuseWrites(HostFailure::FileTooBig); }, write_and_close,
         61, {"past the file-size limit (ulimit -f)"}},
        {"a refused close", [](MemoryHostFiles& h) { h.RefuseNextClose(HostFailure::IoError); }, write_and_close, 57,
         {"out.txt ('C:\\OUT.TXT'): the host reported an input/output error on 'C:\\OUT.TXT'"}},
        {"a line too long", [](MemoryHostFiles& h) { h.PutFile("C:\\IN.TXT", std::string(40000, '\0')); }, read_line,
         5, {"in.txt ('C:\\IN.TXT'): a line of 'C:\\IN.TXT' is longer than 32,766 bytes (NUL bytes count too)"}},
        {"nothing to read", [](MemoryHostFiles& h) { h.PutFile("C:\\IN.TXT", ""); }, read_line, 62,
         {"in.txt ('C:\\IN.TXT'): 'C:\\IN.TXT' holds no line"}},
        {"a missing file", [](MemoryHostFiles&) {}, read_line, 53, {"in.txt ('C:\\IN.TXT'): there is no file"}},
        {"a refused name", [](MemoryHostFiles&) {},
         [](Files& files) { files.OpenFile("A.B.C", 1, FileMode::ForInput); }, 64,
         {"A.B.C: not a name this host can open: a component of it holds two dots"}},
    };
    for (const DiagnosisCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryHostFiles host;
        ThrowingErrors errors;
        Files files(host, errors);
        // Set before the action, because some faults act on the open itself or put in place the
        // file it needs.
        c.fault(host);
        try {
            c.action(files);
            ADD_FAILURE() << "nothing raised";
        } catch (const Raised& raised) {
            EXPECT_EQ(raised.number, c.error);
            for (const std::string& part : c.holds)
                EXPECT_NE(raised.diagnosis.find(part), std::string::npos) << part << "\nin: " << raised.diagnosis;
        }
    }
}

// An open file's names are kept in its place up to 256 bytes in all, and on
// the heap beyond: a standard-error line about it says the same either side
// of that edge, whichever of the names no longer fits there.
TEST(Files, NamesOfAnyLengthReachTheLineWhole) {
    struct NameCase {
        std::string leaf;
        std::size_t given;  // the name as given: "C:\\", ".\\" steps, the leaf
    };
    // With the canonical name and the host path ("C:\\" and the leaf each),
    // 256 bytes in all for 240 given with a leaf of 5 bytes.
    const NameCase cases[] = {{"IN.TXT", 237}, {"IN.TX", 240}, {"IN.TX", 242}, {"IN.TXT", 601}};
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.given);
        std::string name = "C:\\";
        while (name.size() + c.leaf.size() < c.given) name += ".\\";
        name += c.leaf;
        ASSERT_EQ(name.size(), c.given);
        const std::string canonical = "C:\\" + c.leaf;
        MemoryHostFiles host;
        ThrowingErrors errors;
        Files files(host, errors);
        // The file is empty, so the open succeeds and the names have to be kept until ReadLine
        // fails and reports them.
        host.PutFile(canonical, "");
        files.OpenFile(name, 1, FileMode::ForInput);
        std::string line;
        try {
            files.ReadLine(1, line);
            ADD_FAILURE() << "nothing raised";
        } catch (const Raised& raised) {
            EXPECT_EQ(raised.number, error::kInputPastEnd);
            // The expected line is built from the test's own copies and compared whole, so a name
            // cut short or mixed up with another can't pass.
            EXPECT_EQ(raised.diagnosis, FileDiagnosis({}, {name, canonical, canonical}, error::kInputPastEnd));
        }
    }
}

// The advice that names the program (its setup, its variable of drive C:)
// comes in the words it handed down, and setup's only for its own
// configuration file; without them it is left out.
TEST(Files, TheAdviceNamesTheProgramAsItWasGiven) {
    const ProgramTexts tool{"tool", "TOOL.INI", "tool setup", "TOOL_DRIVE_"};
    struct Case {
        const char* what;
        std::string contents;  // of TOOL.INI; "-" for none
        const char* name;
        bool configuration;  // opened as the configuration
        std::string advice;  // with the texts given; without them none of it
        std::string bare = {};  // what is said without the texts, where something is
        bool c_root = false;    // C: the host's root because its variable is unset
    };
    const Case cases[] = {
        {"its configuration missing", "-", "TOOL.INI", true, "; run `tool setup` in 'C:\\' to make it"},
        {"its configuration empty", "", "tool.ini", true, "; run `tool setup` to write it anew"},
        {"a name its configuration gave refused", "-", "A.B.C", false, "; correct it (`tool setup` stores a new"},
        {"another missing file", "-", "OTHER.INI", false, "; check the name"},
        // The advice follows how the file was opened, not its name.
        {"a file of the configuration's name", "-", "TOOL.INI", false, "; check the name"},
        {"a missing folder on C: while its variable is unset", "-", "NONE\\OTHER.INI", false,
         "drive C: is / because TOOL_DRIVE_C is unset, and a folder of the path does not exist there; set "
         "TOOL_DRIVE_C to",
         "drive C: is /, and a folder of the path does not exist there", true},
    };
    for (const Case& c : cases) {
        // Every case runs twice, since leaving the advice out without the texts is as much a rule
        // as giving it with them.
        for (const bool given : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (given ? ", texts given" : ", no texts"));
            MemoryHostFiles host;
            if (c.c_root) host.SetCRootByDefault();
            ThrowingErrors errors;
            Files files(host, errors, nullptr, given ? tool : ProgramTexts{});
            if (c.contents != "-") host.PutFile("C:\\TOOL.INI", c.contents);
            try {
                std::string line;
                if (c.configuration)
                    files.OpenConfiguration(c.name, 1, FileMode::ForInput);
                else
                    files.OpenFile(c.name, 1, FileMode::ForInput);
                // Reached by the empty configuration, whose open succeeds; the other cases raise
                // in the open, and the same catch takes both.
                files.ReadLine(1, line);
                ADD_FAILURE() << "nothing raised";
            } catch (const Raised& raised) {
                const bool names_setup = raised.diagnosis.find("tool setup") != std::string::npos;
                // The advice to check the name doesn't mention the program, so it is expected in
                // both runs. Without the texts the rest expect the shorter wording where a case
                // has one, or else just that setup isn't named.
                if (given || c.advice == "; check the name")
                    EXPECT_NE(raised.diagnosis.find(c.advice), std::string::npos) << raised.diagnosis;
                else if (!c.bare.empty())
                    EXPECT_NE(raised.diagnosis.find(c.bare), std::string::npos) << raised.diagnosis;
                else
                    EXPECT_FALSE(names_setup) << raised.diagnosis;
                EXPECT_EQ(raised.diagnosis.find("quorvex"), std::string::npos) << raised.diagnosis;
            }
        }
    }
}

TEST_F(FilesTest, ADeviceGetsEveryByteAtOnceButNeverZeroOneA) {
    host.AddDevice("C:\\DEV\\PRINTER");
    files.OpenFile("C:\\DEV\\PRINTER", 1, FileMode::ForOutput);
    files.WriteLine(1, "A\x1A" "B");
    EXPECT_EQ(host.Content("C:\\DEV\\PRINTER"), "AB\r\n");
    // Four writes for A, B, CR and LF, with none for the dropped 0x1A. Both checks come before the
    // close, which shows that a device's bytes don't wait in the buffer.
    EXPECT_EQ(host.write_sizes, (std::vector<std::size_t>{1, 1, 1, 1}));
    files.CloseFile(1);
}

TEST_F(FilesTest, ADeviceThatTakesNothingGivesDeviceIoError) {
    host.AddDevice("C:\\DEV\\PRINTER");
    files.OpenFile("C:\\DEV\\PRINTER", 1, FileMode::ForOutput);
    // Room for one byte: A arrives, B is not taken. The error is 57, where a disk file short of
    // space gives 61, and the A already sent can't be taken back.
    host.LimitSpace(1);
    EXPECT_EQ(RaisedBy([&] { files.WriteLine(1, "AB"); }), 57);
    EXPECT_FALSE(files.IsOpen(1));
    EXPECT_EQ(host.Content("C:\\DEV\\PRINTER"), "A");
}

TEST_F(FilesTest, AbandonKeepsEveryOldFileAndCloseAllCommits) {
    host.PutFile("C:\\ONE.TXT", "OLD ONE");
    host.PutFile("C:\\TWO.TXT", "OLD TWO");
    files.OpenFile("C:\\ONE.TXT", 1, FileMode::ForOutput);
    files.OpenFile("C:\\NEW.TXT", 2, FileMode::ForOutput);
    files.WriteLine(1, "NEW ONE");
    files.WriteLine(2, "NEW");
    // Frees the numbers without committing, which is why number 1 can be opened again below.
    files.AbandonAllFiles();
    EXPECT_EQ(host.Content("C:\\ONE.TXT"), "OLD ONE");
    EXPECT_EQ(host.Content("C:\\NEW.TXT"), std::nullopt);
    EXPECT_EQ(host.OpenHandles(), 0u);

    files.OpenFile("C:\\ONE.TXT", 1, FileMode::ForOutput);
    // Number 2 stays free, so CloseAllFiles has to pass over a gap between open numbers. This file
    // gets no line and must still be committed, as empty.
    files.OpenFile("C:\\TWO.TXT", 3, FileMode::ForOutput);
    files.WriteLine(1, "NEW ONE");
    files.CloseAllFiles();
    EXPECT_EQ(host.Content("C:\\ONE.TXT"), "NEW ONE\r\n");
    EXPECT_EQ(host.Content("C:\\TWO.TXT"), "");
}

// The host's rule for settings is asked for by the call that opens the
// configuration, whatever the file is named, and by no other.
TEST(Files, OnlyTheConfigurationIsOpenedAsSettings) {
    MemoryHostFiles host;
    ThrowingErrors errors;
    // The texts name TOOL.INI as the configuration, yet it is OTHER.CFG that goes through
    // OpenConfiguration; a choice made by name would pick the wrong one.
    Files files(host, errors, nullptr, {"tool", "TOOL.INI", "tool setup"});
    host.PutFile("C:\\TOOL.INI", "C:\\OUT.DAT\r\n");
    host.PutFile("C:\\OTHER.CFG", "C:\\OUT.DAT\r\n");
    for (const FileMode mode : {FileMode::ForInput, FileMode::ForOutput}) {
        SCOPED_TRACE(mode == FileMode::ForInput ? "reading" : "writing");
        host.opened_as_settings.clear();
        files.OpenFile("C:\\TOOL.INI", 1, mode);
        files.OpenConfiguration("C:\\OTHER.CFG", 2, mode);
        EXPECT_EQ(host.opened_as_settings, std::vector<std::string>{"C:\\OTHER.CFG"});
        // Frees both numbers for the second mode and drops the files opened for output, so their
        // content isn't replaced.
        files.AbandonAllFiles();
    }
}

TEST_F(FilesTest, CallsOutOfOrderRaiseIllegalFunctionCall) {
    host.PutFile("C:\\IN.TXT", "A\r\n");
    std::string line;
    EXPECT_EQ(RaisedBy([&] { files.ReadLine(1, line); }), 5);
    // 0 and 16 lie just outside the accepted numbers on either side, and the file exists, so the
    // number is the reason for the error.
    EXPECT_EQ(RaisedBy([&] { files.OpenFile("C:\\IN.TXT", 0, FileMode::ForInput); }), 5);
    EXPECT_EQ(RaisedBy([&] { files.OpenFile("C:\\IN.TXT", 16, FileMode::ForInput); }), 5);
    files.OpenFile("C:\\IN.TXT", 1, FileMode::ForInput);
    EXPECT_EQ(RaisedBy([&] { files.OpenFile("C:\\IN.TXT", 1, FileMode::ForInput); }), 5);
    // Number 1 was opened for input, so writing to it is refused with the same error as using a
    // number that isn't open.
    EXPECT_EQ(RaisedBy([&] { files.WriteLine(1, "X"); }), 5);
}

// The end sequence: a normal end commits what is open, an error end gives
// it up, and a close that fails at a normal end is reported and turns the
// end into an error end.
class EndSequenceTest : public ::testing::Test {
protected:
    // Has no key to give, so a test can't be moved on by input; Services needs some keyboard to be
    // built.
    class NoKeys final : public Keyboard {
    public:
        bool KeyWaiting() override { return false; }
        std::optional<Key> ReadKey() override { return std::nullopt; }
        void DiscardWaiting() override {}
    };

    EndSequenceTest() { host.PutFile("C:\\STATUS.DAT", "OLD"); }

    // The place of every call: the tests do not read it.
    static constexpr ServiceCallPlace kSomePlace{0x0100};

    MemoryHostFiles host;
    CellDisplay display{80, 25};
    NoKeys keyboard;
    StringSink out;
    StringSink err;
    // Last, because it is built from the display, keyboard, sinks and host above, and so is
    // destroyed before them.
    Services services{{display, keyboard, out, err, host, false, false}};
};

TEST_F(EndSequenceTest, ANormalEndCommits) {
    services.OpenFile("C:\\STATUS.DAT", 1, FileMode::ForOutput, kSomePlace);
    services.WriteLine(1, "NEW", kSomePlace);
    // The test doesn't close the file itself: the line is still in the buffer here, and the end
    // sequence inside Run has to write and commit it. Run returns 0 for a normal end.
    EXPECT_EQ(services.Run([&] { services.EndProgram(kSomePlace); }), 0);
    EXPECT_EQ(host.Content("C:\\STATUS.DAT"), "NEW\r\n");
}

TEST_F(EndSequenceTest, AnErrorEndAbandons) {
    services.OpenFile("C:\\STATUS.DAT", 1, FileMode::ForOutput, kSomePlace);
    services.OpenFile("C:\\NEW.DAT", 2, FileMode::ForOutput, kSomePlace);
    services.WriteLine(1, "NEW", kSomePlace);
    // The error leaves through Run, which returns its number. Both files are open at this point,
    // one with a line waiting, and neither may be committed.
    EXPECT_EQ(services.Run([&] { services.RaiseError(62); }), 62);
    EXPECT_EQ(host.Content("C:\\STATUS.DAT"), "OLD");
    EXPECT_EQ(host.Content("C:\\NEW.DAT"), std::nullopt);
    EXPECT_EQ(host.OpenHandles(), 0u);
}

TEST_F(EndSequenceTest, ADiskFullAtTheNormalEndIsReportedAndKeepsTheOldFile) {
    services.OpenFile("C:\\STATUS.DAT", 1, FileMode::ForOutput, kSomePlace);
    services.WriteLine(1, "NEW", kSomePlace);
    // The line takes 5 bytes with its CR LF and is still waiting, so the disk fills up during the
    // end sequence, turning an end that began as 0 into 61.
    host.LimitSpace(2);
    EXPECT_EQ(services.Run([&] { services.EndProgram(kSomePlace); }), 61);
    EXPECT_NE(out.data.find("\r\nDisk full in module QUORVEXB at address "), std::string::npos) << out.data;
    EXPECT_EQ(host.Content("C:\\STATUS.DAT"), "OLD");
    EXPECT_EQ(host.OpenHandles(), 0u);
}

// The first close that fails makes the end an error end: one report, and the
// files not yet closed are given up, not committed.
TEST_F(EndSequenceTest, ACloseFailingAtTheNormalEndGivesUpTheFilesAfterIt) {
    host.PutFile("C:\\OTHER.DAT", "OTHER");
    services.OpenFile("C:\\STATUS.DAT", 1, FileMode::ForOutput, kSomePlace);
    services.OpenFile("C:\\OTHER.DAT", 2, FileMode::ForOutput, kSomePlace);
    services.WriteLine(1, "NEW", kSomePlace);
    services.WriteLine(2, "NEW", kSomePlace);
    // One close is refused and a second would succeed. The other file keeping its old content
    // therefore shows that it was given up, not that its close failed as well.
    host.RefuseNextClose(HostFailure::AccessRefused);
    EXPECT_EQ(services.Run([&] { services.EndProgram(kSomePlace); }), 75);
    std::size_t reports = 0;
    // Counts the reports by a phrase that each one contains, searching on from just after the last
    // match.
    for (std::size_t at = out.data.find(" in module "); at != std::string::npos; at = out.data.find(" in module ", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << out.data;
    EXPECT_EQ(host.Content("C:\\STATUS.DAT"), "OLD");
    EXPECT_EQ(host.Content("C:\\OTHER.DAT"), "OTHER");
    EXPECT_EQ(host.OpenHandles(), 0u);
}

}  // namespace
}  // namespace quorvex
