#pragma once
// A file descriptor (standard output, standard error) as a byte sink. It is
// made where it is used, with its buffer inside it, so that output allocates
// nothing; it is neither copied nor moved, so that no bytes go out twice.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/process/byte_sink.h"

namespace quorvex {

class FdSink final : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    FdSink(const FdSink&) = delete;
    FdSink& operator=(const FdSink&) = delete;
    // What is still gathered goes out.
    ~FdSink() override;

    void Write(std::string_view bytes) override;
    void Flush() override;
    std::string Refusal() const override;

private:
    // A screenful many times over; more goes out in pieces of this size.
    static constexpr std::size_t kMaxPending = 8 * 1024;

    int fd_;
    int refused_ = 0;  // the errno of the first failed write, 0 for none
    std::size_t length_ = 0;
    std::array<char, kMaxPending> pending_;  // only the first length_ count
};

// A file descriptor as a byte sink that keeps nothing: each Write goes out at
// once, whole. For a writer that gathers its bytes itself, or writes a line
// at a time: each piece it hands over costs one write(2), and its bytes are
// not copied a second time.
class FdWriter final : public ByteSink {
public:
    explicit FdWriter(int fd) : fd_(fd) {}

    void Write(std::string_view bytes) override;
    std::string Refusal() const override;

private:
    int fd_;
    int refused_ = 0;  // the errno of the first failed write, 0 for none
};

}  // namespace quorvex
