#pragma once
// Standard output when it is redirected: the screen's text as a byte stream
// with CR LF line ends and no colour, and the column its next byte would
// stand in on a screen, by which texts and print zones are placed. It goes
// out only when asked (Flush), so that the stream is written in a few large
// pieces.
#include <string_view>

#include "console/print_target.h"
#include "platform/process/byte_sink.h"

namespace quorvex {

class RedirectedOutput final : public PrintTarget {
public:
    explicit RedirectedOutput(ByteSink& out) : out_(out) {}

    int Column() const override { return column_; }
    // The bytes as they are, but NUL dropped and CR and LF each a line end.
    void Write(std::string_view bytes) override;
    // CR LF.
    void LineEnd() override;
    // BEL.
    void Beep() override { out_.Write("\a"); }
    void Flush() { out_.Flush(); }

private:
    ByteSink& out_;
    int column_ = 1;
};

}  // namespace quorvex
