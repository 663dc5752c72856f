#pragma once
// Where bytes for standard output go: the real file descriptor, or a string
// in tests. Failures do not stop the program, as a redirected output that
// refuses a write must not; the sink keeps why, for a line at the end. A sink
// may gather bytes until Flush(), which the console calls before it reads
// the keyboard or standard input, and at the end.
#include <string>
#include <string_view>

namespace quorvex {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(std::string_view bytes) = 0;
    virtual void Flush() {}
    // Why the first write that failed was refused, in the host's words;
    // "" where every byte went out, or only a closed pipe refused them
    // (whoever read them has stopped on purpose).
    virtual std::string Refusal() const { return {}; }
};

class StringSink : public ByteSink {
public:
    void Write(std::string_view bytes) override { data.append(bytes); }
    std::string data;
};

}  // namespace quorvex
