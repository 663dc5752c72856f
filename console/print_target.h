#pragma once
// Where the print services put their text: the screen at the print
// position, or standard output when it is redirected. A text is placed by
// the column it would start in, the same way on either.
#include <string_view>

namespace quorvex {

class PrintTarget {
public:
    virtual ~PrintTarget() = default;
    // The column the next byte would stand in, from 1.
    virtual int Column() const = 0;
    // Bytes one by one, a control byte acting as the target takes it.
    virtual void Write(std::string_view bytes) = 0;
    virtual void LineEnd() = 0;
    virtual void Beep() = 0;
};

}  // namespace quorvex
