// ReadLine over arbitrary file contents, line after line until the end of
// the data, compared with a plain model of the line rules that looks at the
// whole content at once (no 512-byte blocks, no peeking).
//
// Input: the first byte's bit 0 makes the file a character device (0x1A an
// ordinary byte), bit 1 repeats the content to a length around the longest
// line allowed (32,766 bytes), the upper bits choosing the length; the rest
// is the file's content.
// Properties: the same lines and the same error at the same point as the
// model; a disk file is read in 512-byte blocks only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/files.h"
#include "console/run_time_errors.h"
#include "fuzz/fuzz_check.h"
#include "unit/memory_host_files.h"

namespace {

using quorvex::Files;

struct Raised {
    int number;
};

class ThrowingErrors : public quorvex::ErrorSink {
public:
    [[noreturn]] void RaiseError(int number, std::string) override { throw Raised{number}; }
    [[noreturn]] void BreakProgram() override { throw Raised{-1}; }
};

// What the line rules give for a content: the lines, then the error that
// ends the reading.
struct Reading {
    std::vector<std::string> lines;
    int error = 0;
};

Reading Model(const std::string& content, bool device) {
    // The data ends at the content's end, and on a disk file at its first 0x1A.
    std::size_t end = content.size();
    if (!device) end = std::min(end, content.find('\x1A'));
    Reading reading;
    std::size_t at = 0;
    for (;;) {
        if (at >= end) {
            reading.error = quorvex::error::kInputPastEnd;
            return reading;
        }
        std::string text;
        std::size_t taken = 0;  // NULs included: they count toward the limit
        bool after_lf = false;
        while (at < end) {
            char byte = content[at++];
            if (byte == '\r' && !after_lf) {
                if (at < end && content[at] == '\n') ++at;
                break;
            }
            after_lf = byte == '\n';
            if (++taken > Files::kMaxLineLength) {
                reading.error = quorvex::error::kIllegalFunctionCall;
                return reading;
            }
            if (byte != '\0') text.push_back(byte);
        }
        reading.lines.push_back(std::move(text));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool device = (data[0] & 1) != 0;
    const bool repeat = (data[0] & 2) != 0;
    std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
    if (repeat && !content.empty()) {
        // Repeated to a length around the limit, set by the first byte's
        // upper bits, so that lines of exactly 32,766 and 32,767 bytes occur.
        const std::string unit = content;
        const std::size_t length = Files::kMaxLineLength - 8 + (data[0] >> 2) % 16;
        while (content.size() < length) content += unit;
        content.resize(length);
    }

    quorvex::MemoryHostFiles host;
    host.AddDrive('C', "");
    if (device)
        host.AddDevice("C:\\DEV", content);
    else
        host.PutFile("C:\\DATA.TXT", content);

    ThrowingErrors errors;
    Files files(host, errors);
    files.OpenFile(device ? "C:\\DEV" : "C:\\DATA.TXT", 1, quorvex::FileMode::ForInput);

    const Reading expected = Model(content, device);
    Reading actual;
    std::string variable = "untouched";
    // One more call than there are lines: it must raise the error.
    for (std::size_t calls = 0; calls <= expected.lines.size(); ++calls) {
        try {
            files.ReadLine(1, variable);
        } catch (const Raised& raised) {
            actual.error = raised.number;
            break;
        }
        actual.lines.push_back(variable);
    }
    FUZZ_CHECK(actual.lines.size() == expected.lines.size());
    for (std::size_t i = 0; i < expected.lines.size(); ++i) FUZZ_CHECK(actual.lines[i] == expected.lines[i]);
    FUZZ_CHECK(actual.error == expected.error);
    // A failed call leaves the variable as it was.
    FUZZ_CHECK(variable == (expected.lines.empty() ? "untouched" : expected.lines.back()));

    // The end of data stays met.
    if (actual.error == quorvex::error::kInputPastEnd) {
        int again = 0;
        try {
            files.ReadLine(1, variable);
        } catch (const Raised& raised) {
            again = raised.number;
        }
        FUZZ_CHECK(again == quorvex::error::kInputPastEnd);
    }

    if (!device)
        for (std::size_t asked : host.read_sizes) FUZZ_CHECK(asked == Files::kBufferSize);
    files.CloseFile(1);
    return 0;
}
