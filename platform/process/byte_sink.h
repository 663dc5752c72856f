#pragma once
// Where bytes for standard output go: the real file descriptor, or a string
// in tests. Failures are ignored, as a redirected output that refuses a write
// must not stop the program. A sink may gather bytes until Flush(), which the
// console calls before it reads the keyboard or standard input, and at the
// end.
#include <string>
#include <string_view>

namespace quorvex {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(std::string_view bytes) = 0;
    virtual void Flush() {}
};

class StringSink : public ByteSink {
public:
    void Write(std::string_view bytes) override { data.append(bytes); }
    std::string data;
};

}  // namespace quorvex
