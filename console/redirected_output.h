#pragma once
// Standard output when it is redirected: the screen's text as a byte stream
// with CR LF line ends and no colour, and the column its next byte would
// stand in on a screen, by which texts and print zones are placed. It goes
// out only when asked (Flush), so that the stream is written in a few large
// pieces.
#include <array>
#include <cstddef>
#include <string_view>

#include "console/print_target.h"
#include "platform/process/byte_sink.h"

namespace quorvex {

class RedirectedOutput final : public PrintTarget {
public:
    explicit RedirectedOutput(ByteSink& out) : out_(out) {}
    RedirectedOutput(const RedirectedOutput&) = delete;
    RedirectedOutput& operator=(const RedirectedOutput&) = delete;
    // What is still gathered goes to the sink (which sends it on when it is
    // given up itself).
    ~RedirectedOutput() override { Pass(); }

    int Column() const override { return column_; }
    // The bytes as they are, but NUL dropped and CR and LF each a line end.
    void Write(std::string_view bytes) override;
    // CR LF.
    void LineEnd() override;
    // BEL.
    void Beep() override { Gather("\a"); }
    // Everything gathered goes out.
    void Flush() {
        Pass();
        out_.Flush();
    }

private:
    // A screenful many times over: the menu and the confirmation each go to
    // the sink in one piece, and more goes in pieces of this size.
    static constexpr std::size_t kGathered = 8 * 1024;

    // Bytes kept until the next Flush(): a run of a text and its line end
    // are copied here rather than each handed to the sink.
    void Gather(std::string_view bytes);
    // The gathered bytes handed to the sink.
    void Pass();

    ByteSink& out_;
    int column_ = 1;
    std::size_t length_ = 0;
    std::array<char, kGathered> gathered_;  // only the first length_ count
};

}  // namespace quorvex
