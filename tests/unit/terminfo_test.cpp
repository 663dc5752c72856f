// The terminal's terminfo entry: found where the terminal's other programs
// find it (and nowhere else, whatever TERM says), parsed from what tic
// writes in both formats and safely from anything else, and turned into the
// keys and keypad modes the program uses.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/terminfo_entry.h"
#include "platform/terminal/terminfo_files.h"
#include "platform/keys/terminfo_keys.h"
#include "shared/terminfo_compiler.h"

namespace quorvex {
namespace {

// The numbers of the standard string capabilities used below.
constexpr std::size_t kKdch1 = 59, kKhome = 76, kKich1 = 77, kRmkx = 88, kSmkx = 89, kKend = 164;

class TempFolder {
public:
    TempFolder() {
        char name[] = "/tmp/quorvex-terminfo-XXXXXX";
        path_ = ::mkdtemp(name);
    }
    ~TempFolder() { (void)!std::system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string& Path() const { return path_; }
    void Write(const std::string& name, const std::string& bytes) const {
        const std::string path = path_ + "/" + name;
        (void)!std::system(("mkdir -p \"$(dirname '" + path + "')\"").c_str());
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }

private:
    std::string path_;
};

// A made-up terminal with odd key sequences, extended capabilities of each
// kind before its strings (so the extended names are found past booleans
// and numbers), and, when asked, a number too large for 16 bits, which makes
// tic write the format with 32-bit numbers.
std::string OddTerminal(bool large_number) {
    return std::string("quorvex-odd|a made-up terminal whose keys send odd sequences,\n"
                       "\tam, cols#80, lines#25,") +
           (large_number ? " colors#0x1000000," : " colors#8,") +
           "\n\tsmkx=\\E[?1h\\E[?1051h, rmkx=\\E[?1051l\\E[?1l,\n"
           "\tkdch1=\\E[>3~, kich1=\\EOi, khome=\\E{, kend=\\E}, kcub1=\\E[?L, kcuf1=^F,\n"
           "\tkf1=\\E[<1p, kent=\\EOM,\n"
           "\tXT, U8#1, kLFT5=\\E[;L, kUP=\\E[=A, kxIN=\\E[I,\n";
}

std::string CompiledOddTerminal(const TempFolder& folder, bool large_number) {
    if (!test::CompileTerminfo(folder.Path(), OddTerminal(large_number))) return {};
    return test::FileBytes(folder.Path() + "/q/quorvex-odd");
}

std::map<std::string, std::string> Extended(const TerminfoEntry& entry) {
    std::map<std::string, std::string> strings;
    for (const auto& [name, value] : entry.ExtendedStrings()) strings[std::string(name)] = std::string(value);
    return strings;
}

TEST(TerminfoEntry, ReadsWhatTicWritesInBothFormats) {
    for (const bool large_number : {false, true}) {
        SCOPED_TRACE(large_number ? "32-bit numbers" : "16-bit numbers");
        TempFolder folder;
        const std::string bytes = CompiledOddTerminal(folder, large_number);
        ASSERT_GE(bytes.size(), 2u) << "tic did not compile the entry";
        // The magic number says which format tic chose.
        EXPECT_EQ(bytes.substr(0, 2), large_number ? std::string("\x1e\x02", 2) : std::string("\x1a\x01", 2));

        const std::optional<TerminfoEntry> entry = TerminfoEntry::Parse(bytes);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->String(kKdch1), "\x1b[>3~");
        EXPECT_EQ(entry->String(kKich1), "\x1bOi");
        EXPECT_EQ(entry->String(kKhome), "\x1b{");
        EXPECT_EQ(entry->String(kKend), "\x1b}");
        EXPECT_EQ(entry->String(kSmkx), "\x1b[?1h\x1b[?1051h");
        EXPECT_EQ(entry->String(kRmkx), "\x1b[?1051l\x1b[?1l");
        EXPECT_EQ(entry->String(55), std::nullopt);     // kbs: not in the entry
        EXPECT_EQ(entry->String(100000), std::nullopt);  // beyond every section
        const std::map<std::string, std::string> extended = Extended(*entry);
        EXPECT_EQ(extended.at("kLFT5"), "\x1b[;L");
        EXPECT_EQ(extended.at("kUP"), "\x1b[=A");
        EXPECT_EQ(extended.at("kxIN"), "\x1b[I");
    }
}

// Cut off anywhere, an entry either is refused or gives only what the whole
// entry holds: nothing is read beyond the bytes there are (each cut is a
// copy of its own, so a read past its end is caught by the sanitizers).
TEST(TerminfoEntry, ACutEntryNeverGivesWhatTheEntryDoesNotHold) {
    TempFolder folder;
    const std::string whole = CompiledOddTerminal(folder, true);
    ASSERT_FALSE(whole.empty());
    const std::optional<TerminfoEntry> full = TerminfoEntry::Parse(whole);
    ASSERT_TRUE(full);
    const std::map<std::string, std::string> full_extended = Extended(*full);
    for (std::size_t length = 0; length < whole.size(); ++length) {
        const std::string cut = whole.substr(0, length);
        const std::optional<TerminfoEntry> entry = TerminfoEntry::Parse(cut);
        if (!entry) continue;
        for (std::size_t number = 0; number < 420; ++number) {
            const std::optional<std::string_view> value = entry->String(number);
            if (value) {
                EXPECT_EQ(value, full->String(number)) << "cut at " << length << ", string " << number;
            }
        }
        for (const auto& [name, value] : Extended(*entry))
            EXPECT_EQ(full_extended.at(name), value) << "cut at " << length;
    }
}

// The offsets of the standard strings, patched: a cancelled capability, one
// pointing past the table, and a table whose last string has lost its NUL.
TEST(TerminfoEntry, OffsetsThatPointNowhereAreAbsent) {
    TempFolder folder;
    std::string bytes = CompiledOddTerminal(folder, false);
    ASSERT_GE(bytes.size(), 12u);
    auto header = [&](int field) {
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes[2 * field]) |
                                        static_cast<unsigned char>(bytes[2 * field + 1]) << 8);
    };
    std::size_t offsets = 12 + header(1) + header(2);
    offsets += offsets % 2;
    offsets += 2 * header(3);
    const std::size_t table_size = header(5);
    const std::size_t table = offsets + 2 * header(4);
    auto set_offset = [&](std::size_t number, int value) {
        bytes[offsets + 2 * number] = static_cast<char>(value & 0xFF);
        bytes[offsets + 2 * number + 1] = static_cast<char>((value >> 8) & 0xFF);
    };
    set_offset(kKdch1, -2);
    set_offset(kKich1, static_cast<int>(table_size) + 10);
    // The string that ends the table loses its NUL.
    ASSERT_EQ(bytes[table + table_size - 1], '\0');
    bytes[table + table_size - 1] = 'x';

    const std::optional<TerminfoEntry> entry = TerminfoEntry::Parse(bytes);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->String(kKdch1), std::nullopt);
    EXPECT_EQ(entry->String(kKich1), std::nullopt);
    int present = 0;
    for (std::size_t number = 0; number < 420; ++number) {
        if (const std::optional<std::string_view> value = entry->String(number)) {
            ++present;
            EXPECT_LE(value->size(), table_size);
            EXPECT_EQ(value->find('\0'), std::string_view::npos);
        }
    }
    EXPECT_GT(present, 3);  // the rest of the entry is still there
    EXPECT_EQ(entry->String(kKhome), "\x1b{");
}

TEST(TerminfoEntry, RefusesWhatIsNoEntry) {
    TempFolder folder;
    const std::string good = CompiledOddTerminal(folder, false);
    ASSERT_FALSE(good.empty());
    std::string wrong_magic = good;
    wrong_magic[0] = '\x1b';
    std::string negative_count = good;
    negative_count[9] = '\xff';  // the number of strings below 0
    std::string huge_table = good;
    huge_table[10] = '\xff';
    huge_table[11] = '\x7f';  // a string table larger than the file
    const std::string at_limit = good + std::string(TerminfoEntry::kMaxBytes - good.size(), '\0');
    const struct {
        const char* what;
        std::string bytes;
        bool entry;
    } cases[] = {
        {"empty", "", false},
        {"a header cut short", good.substr(0, 11), false},
        {"another magic number", wrong_magic, false},
        {"a count below 0", negative_count, false},
        {"a section larger than the file", huge_table, false},
        {"text", "st-256color|simpleterm\n", false},
        {"as large as an entry may be", at_limit, true},
        {"larger", at_limit + '\0', false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TerminfoEntry::Parse(c.bytes).has_value(), c.entry) << c.what;
        EXPECT_EQ(TerminfoEntry::IsEntry(c.bytes), c.entry) << c.what << ", the look without the extended section";
    }
}

TEST(TerminfoKeys, KeysAndKeypadModesFromTheEntry) {
    TempFolder folder;
    const std::string bytes = CompiledOddTerminal(folder, false);
    const std::optional<TerminfoEntry> entry = TerminfoEntry::Parse(bytes);
    ASSERT_TRUE(entry);
    const TerminfoKeyboard keyboard = KeyboardFromEntry(*entry);
    std::map<std::string, Key> keys;
    for (const KeySequence& sequence : keyboard.keys) keys[sequence.bytes] = sequence.key;
    const std::map<std::string, Key> expected = {
        {"\x1b[>3~", NamedKey(KeyCode::Delete)},
        {"\x1bOi", NamedKey(KeyCode::Insert)},
        {"\x1b{", NamedKey(KeyCode::Home)},
        {"\x1b}", NamedKey(KeyCode::End)},
        {"\x1b[?L", NamedKey(KeyCode::Left)},
        {"\x1b[<1p", FunctionKey(1)},
        {"\x1bOM", ByteKey('\r')},
        {"\x1b[;L", NamedKey(KeyCode::Left, kCtrl)},
        {"\x1b[=A", NamedKey(KeyCode::Up, kShift)},
    };
    // Right as ^F, a control byte, would take Ctrl+F from the line editor;
    // kxIN names no key.
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(keyboard.keypad_on, "\x1b[?1h\x1b[?1051h");
    EXPECT_EQ(keyboard.keypad_off, "\x1b[?1051l\x1b[?1l");
}

// Every key row the entry can give, each capability sending a sequence of
// its own, compiled by tic (so each standard one sits at the number tic
// gives it): each is read as its key, and names that are no key are not.
TEST(TerminfoKeys, EveryKeyCapabilityIsItsKey) {
    constexpr std::uint8_t S = kShift, A = kAlt, C = kCtrl;
    const struct {
        const char* capability;
        std::optional<Key> key;
    } rows[] = {
        {"kdch1", NamedKey(KeyCode::Delete)},   {"kcud1", NamedKey(KeyCode::Down)},
        {"kf1", FunctionKey(1)},                {"kf2", FunctionKey(2)},
        {"kf3", FunctionKey(3)},                {"kf4", FunctionKey(4)},
        {"kf5", FunctionKey(5)},                {"kf6", FunctionKey(6)},
        {"kf7", FunctionKey(7)},                {"kf8", FunctionKey(8)},
        {"kf9", FunctionKey(9)},                {"kf10", FunctionKey(10)},
        {"kf11", FunctionKey(11)},              {"kf12", FunctionKey(12)},
        {"khome", NamedKey(KeyCode::Home)},     {"kich1", NamedKey(KeyCode::Insert)},
        {"kcub1", NamedKey(KeyCode::Left)},     {"knp", NamedKey(KeyCode::PageDown)},
        {"kpp", NamedKey(KeyCode::PageUp)},     {"kcuf1", NamedKey(KeyCode::Right)},
        {"kcuu1", NamedKey(KeyCode::Up)},       {"kend", NamedKey(KeyCode::End)},
        {"kcbt", NamedKey(KeyCode::ShiftTab)},  {"kent", ByteKey('\r')},
        // With Shift, standard capabilities too.
        {"kind", NamedKey(KeyCode::Down, S)},   {"kri", NamedKey(KeyCode::Up, S)},
        {"kDC", NamedKey(KeyCode::Delete, S)},  {"kEND", NamedKey(KeyCode::End, S)},
        {"kHOM", NamedKey(KeyCode::Home, S)},   {"kIC", NamedKey(KeyCode::Insert, S)},
        {"kLFT", NamedKey(KeyCode::Left, S)},   {"kNXT", NamedKey(KeyCode::PageDown, S)},
        {"kPRV", NamedKey(KeyCode::PageUp, S)}, {"kRIT", NamedKey(KeyCode::Right, S)},
        // Extended: every stem, every modifier digit.
        {"kUP", NamedKey(KeyCode::Up, S)},                {"kDN", NamedKey(KeyCode::Down, S)},
        {"kLFT2", NamedKey(KeyCode::Left, S)},            {"kRIT3", NamedKey(KeyCode::Right, A)},
        {"kUP4", NamedKey(KeyCode::Up, S | A)},           {"kDN5", NamedKey(KeyCode::Down, C)},
        {"kHOM6", NamedKey(KeyCode::Home, S | C)},        {"kEND7", NamedKey(KeyCode::End, A | C)},
        {"kNXT8", NamedKey(KeyCode::PageDown, S | A | C)}, {"kPRV5", NamedKey(KeyCode::PageUp, C)},
        {"kDC3", NamedKey(KeyCode::Delete, A)},           {"kIC2", NamedKey(KeyCode::Insert, S)},
        // Not keys of this program.
        {"kLFT1", std::nullopt}, {"kLFT9", std::nullopt}, {"kUP10", std::nullopt}, {"kxIN", std::nullopt},
        {"kf13", std::nullopt},  {"kbs", std::nullopt},
    };
    std::string source = "quorvex-all|every key capability,\n";
    for (std::size_t i = 0; i < std::size(rows); ++i)
        source += std::string("\t") + rows[i].capability + "=\\E[" + std::to_string(i + 1) + "z,\n";
    TempFolder folder;
    ASSERT_TRUE(test::CompileTerminfo(folder.Path(), source));
    const std::string bytes = test::FileBytes(folder.Path() + "/q/quorvex-all");
    const std::optional<TerminfoEntry> entry = TerminfoEntry::Parse(bytes);
    ASSERT_TRUE(entry);
    const TerminfoKeyboard keyboard = KeyboardFromEntry(*entry);
    std::map<std::string, Key> keys;
    for (const KeySequence& sequence : keyboard.keys) keys[sequence.bytes] = sequence.key;
    std::size_t named = 0;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].capability);
        const auto found = keys.find("\x1b[" + std::to_string(i + 1) + "z");
        ASSERT_EQ(found != keys.end(), rows[i].key.has_value());
        if (!rows[i].key) continue;
        ++named;
        EXPECT_EQ(static_cast<int>(found->second.code), static_cast<int>(rows[i].key->code));
        EXPECT_EQ(found->second.byte, rows[i].key->byte);
        EXPECT_EQ(found->second.modifiers, rows[i].key->modifiers);
    }
    EXPECT_EQ(keys.size(), named) << "a sequence the entry does not give";
}

// What goes to the terminal from the file is only ever a mode setting;
// anything more leaves the keypad alone, on and off both.
TEST(TerminfoKeys, KeypadSequencesThatDoMoreAreNotTaken) {
    const struct {
        std::string bytes;
        bool taken;
    } cases[] = {
        {"\x1b[?1h\x1b=", true},
        {"\x1b=", true},
        {"\x1b[?1l\x1b>", true},
        {"\x1b[?1;1051h", true},
        {"\x1b[4l", true},
        {"", false},
        {"\x1b", false},
        {"\x1b[?h", false},
        {"\x1b[?1h\x1b[2J", false},
        {"\x1b]52;c;cm0gLXJmIH4=\a", false},
        {"\x1b[?1h$<5>", false},
        {"\x1b[?1h\a", false},
        {"\x1b[?1h\x1b=" + std::string(30, ' '), false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsKeypadModeSequence(c.bytes), c.taken) << ::testing::PrintToString(c.bytes);

    TempFolder folder;
    for (const std::string& modes :
         {std::string("smkx=\\E]2;owned\\007\\E=, rmkx=\\E>,"), std::string("smkx=\\E=, rmkx=\\E>\\E[2J,"),
          std::string("smkx=\\E[?1h\\E=, rmkx=\\E[?1l\\E]2;owned\\007,"), std::string("smkx=\\E[?1h, rmkx=\\E>$<5>,"),
          std::string("smkx=\\E=,"), std::string("rmkx=\\E>,")}) {
        ASSERT_TRUE(test::CompileTerminfo(folder.Path(), "quorvex-bad|made up,\n\t" + modes + " kdch1=\\E[3~,\n"));
        const std::string bytes = test::FileBytes(folder.Path() + "/q/quorvex-bad");
        const std::optional<TerminfoEntry> entry = TerminfoEntry::Parse(bytes);
        ASSERT_TRUE(entry) << modes;
        const TerminfoKeyboard keyboard = KeyboardFromEntry(*entry);
        EXPECT_EQ(keyboard.keypad_on, "") << modes;
        EXPECT_EQ(keyboard.keypad_off, "") << modes;
        EXPECT_EQ(keyboard.keys.size(), 1u) << modes;
    }
}

TEST(TerminfoFiles, CandidatesInTheOrderTheyAreTried) {
    const TerminfoPlaces places{"/ti", "/home/op", "/a::/b/"};
    const std::vector<std::string> expected = {
        "/ti/s/st",         "/ti/73/st",           "/home/op/.terminfo/s/st", "/home/op/.terminfo/73/st",
        "/a/s/st",          "/a/73/st",            "/b/s/st",                 "/b/73/st",
        "/etc/terminfo/s/st", "/etc/terminfo/73/st", "/lib/terminfo/s/st",      "/lib/terminfo/73/st",
        "/usr/share/terminfo/s/st", "/usr/share/terminfo/73/st",
    };
    EXPECT_EQ(TerminfoCandidates("st", places), expected);
    // Nothing set: the system's folders only.
    EXPECT_EQ(TerminfoCandidates("st", TerminfoPlaces{}),
              std::vector<std::string>(expected.begin() + 8, expected.end()));
}

TEST(TerminfoFiles, ANameThatCouldLeaveTheFoldersNamesNoFile) {
    const TerminfoPlaces places{"/ti", "/home/op", "/a"};
    for (const std::string& term : std::vector<std::string>{"../evil", "x/../../evil", "a/b", "..", ".", "", "x..",
                                                           std::string(256, 'x')})
        EXPECT_TRUE(TerminfoCandidates(term, places).empty()) << term;
    EXPECT_FALSE(TerminfoCandidates(".x", places).empty());  // in the folder "." of each folder
    EXPECT_FALSE(TerminfoCandidates(std::string(255, 'x'), places).empty());
}

// The first candidate that is an entry counts: text under the name, a FIFO
// (which must not hold the program up), a file larger than any entry are
// passed over; the entry is found in the hexadecimal layout too.
TEST(TerminfoFiles, ReadsTheFirstCandidateThatIsAnEntry) {
    TempFolder root;
    TempFolder compiled;
    const std::string entry = CompiledOddTerminal(compiled, false);
    ASSERT_FALSE(entry.empty());
    root.Write("first/71/quorvex-odd", "not an entry\n");
    root.Write("second/71/quorvex-odd", std::string(TerminfoEntry::kMaxBytes + 1, '\x1a'));
    ASSERT_EQ(::mkdir((root.Path() + "/second/q").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((root.Path() + "/second/q/quorvex-odd").c_str(), 0644), 0);
    root.Write("third/71/quorvex-odd", entry);
    root.Write("fourth/q/quorvex-odd", entry + "the wrong one");
    const std::string dirs = root.Path() + "/second:" + root.Path() + "/third:" + root.Path() + "/fourth";
    const std::string first = root.Path() + "/first";
    const TerminfoPlaces places{first, "", dirs};
    EXPECT_EQ(ReadTerminfoEntry("quorvex-odd", places), entry);
    EXPECT_EQ(ReadTerminfoEntry("quorvex-none", places), std::nullopt);
}

// The longest path the host takes (PATH_MAX - 1 bytes) reaches its entry;
// a folder too long for any path names none, and the search goes on.
TEST(TerminfoFiles, TheLongestPathTheHostTakesIsRead) {
    TempFolder root;
    TempFolder compiled;
    const std::string entry = CompiledOddTerminal(compiled, false);
    ASSERT_FALSE(entry.empty());
    const std::string leaf = "/q/quorvex-odd";
    std::string folder = root.Path();
    while (folder.size() + leaf.size() < PATH_MAX - 1) {
        const std::size_t room = PATH_MAX - 1 - leaf.size() - folder.size() - 1;
        folder += "/" + std::string(std::min<std::size_t>(room, 200), 'd');
    }
    ASSERT_EQ(folder.size() + leaf.size(), static_cast<std::size_t>(PATH_MAX - 1));
    root.Write(folder.substr(root.Path().size() + 1) + leaf, entry);
    EXPECT_EQ(ReadTerminfoEntry("quorvex-odd", TerminfoPlaces{folder, "", ""}), entry);
    const std::string too_long = folder + "/" + std::string(300, 'x');
    EXPECT_EQ(ReadTerminfoEntry("quorvex-odd", TerminfoPlaces{too_long, "", folder}), entry);
}

// Entries planted next to the folders are never reached through TERM.
TEST(TerminfoFiles, TermNeverReachesAFileOutsideTheFolders) {
    TempFolder root;
    TempFolder compiled;
    const std::string entry = CompiledOddTerminal(compiled, false);
    ASSERT_FALSE(entry.empty());
    // Each name below, if it were used as it stands, would reach one of
    // these (folder/x/x is there for the ".." after it to climb from).
    root.Write("evil", entry);
    root.Write("folder/evil", entry);
    root.Write("folder/x/evil", entry);
    root.Write("folder/x/x/placeholder", "");
    const std::string folder = root.Path() + "/folder";
    const TerminfoPlaces places{folder, "", ""};
    for (const char* term : {"../evil", "./../evil", "x/../../evil", "x/../evil"})
        EXPECT_EQ(ReadTerminfoEntry(term, places), std::nullopt) << term;
}

}  // namespace
}  // namespace quorvex
