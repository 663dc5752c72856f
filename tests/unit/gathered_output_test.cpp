// Redirected standard output is gathered and written only when the program
// is about to read its input and at the end: a reader on the other side of a
// pipe gets the whole question at once, before the program waits for the
// answer, and the rest of the run in one piece.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/services.h"
#include "unit/memory_host_files.h"
#include "unit/scripted_keyboard.h"

namespace quorvex {
namespace {

constexpr ServiceCallPlace kSomePlace{0x0100};

// Keeps each flushed stretch of output as it would reach the reader.
class WriteRecordingSink : public ByteSink {
public:
    void Write(std::string_view bytes) override { pending.append(bytes); }
    void Flush() override {
        if (pending.empty()) return;
        writes.push_back(pending);
        pending.clear();
    }
    std::string pending;
    std::vector<std::string> writes;
};

TEST(GatheredOutput, WrittenBeforeEachReadAndAtTheEnd) {
    MemoryHostFiles host;
    CellDisplay display{80, 25};
    testing::ScriptedKeyboard keyboard;
    WriteRecordingSink out;
    StringSink err;
    Services services{{display, keyboard, out, err, host, false, false}};
    std::vector<std::vector<std::string>> seen_at_reads;
    keyboard.OnWait([&] { seen_at_reads.push_back(out.writes); });
    keyboard.Type(",\r3\r");

    services.PrintLine("Opening", kSomePlace);
    services.SetColour(14, kSomePlace);
    services.PrintZoned("Menu", kSomePlace);
    services.PrintText("Zoned", kSomePlace);
    EXPECT_TRUE(out.writes.empty()) << "nothing is written before the program waits for input";
    EXPECT_EQ(services.InputField("Status? ", WithQuestionMark::No, kSomePlace), "3");
    services.PrintLine("Done", kSomePlace);
    EXPECT_EQ(services.Run([&] { services.EndProgram(kSomePlace); }), 0);

    const std::string first = "Opening\r\nMenu          ZonedStatus? ";
    const std::string redo = ",\r\n\r\nRedo from start\r\nStatus? ";
    ASSERT_EQ(seen_at_reads.size(), 4u);
    EXPECT_EQ(seen_at_reads[0], std::vector<std::string>{first});
    EXPECT_EQ(seen_at_reads[1], std::vector<std::string>{first});
    EXPECT_EQ(seen_at_reads[2], (std::vector<std::string>{first, redo}));
    EXPECT_EQ(out.writes, (std::vector<std::string>{first, redo, "3\r\nDone\r\n"}));
    EXPECT_TRUE(out.pending.empty());
}

}  // namespace
}  // namespace quorvex
