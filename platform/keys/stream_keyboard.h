#pragma once
// The keyboard when standard input is redirected from a file or a pipe: every
// byte is one key, as it comes, with nothing decoded.
//
// Whatever reads the same input after this program (the next command of a
// script) must find the bytes this one did not use. A pipe cannot give bytes
// back, so it is read one byte at a time. A regular file is read in blocks,
// and at the end of each field the file offset is set back to just after the
// last byte used.
#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <optional>

#include "platform/keys/keyboard.h"

namespace quorvex {

class StreamKeyboard : public Keyboard {
public:
    // regular_file: fd is a regular file, whose offset can be set back.
    StreamKeyboard(int fd, bool regular_file);

    // Redirected input always has a key waiting until it has ended.
    bool KeyWaiting() override { return !ended_; }
    std::optional<Key> ReadKey() override;
    std::string InputFailure() const override;
    // Gives the bytes read ahead back to the file.
    void EndField() override;
    // Redirected input is not type-ahead: nothing is thrown away.
    void DiscardWaiting() override {}

private:
    static constexpr std::size_t kBlock = 4096;

    // Reads the next block (or byte); false at the end of the input.
    bool Fill();

    int fd_;
    std::size_t read_size_;
    bool ended_ = false;
    int failure_ = 0;  // the errno of the read that failed, 0 at the end of the input
    std::array<unsigned char, kBlock> buffer_;  // only [next_, end_) is read
    std::size_t next_ = 0;
    std::size_t end_ = 0;
};

// Whether standard input (fd) is a terminal, a regular file, or another
// stream (a pipe, a socket, a device such as /dev/null). terminal, when
// given, is the status of a terminal already known (standard output's): an
// input on that same device is that terminal, with no look at its modes.
enum class InputKind { kTerminal, kRegularFile, kStream };
InputKind ExamineInput(int fd, const struct stat* terminal = nullptr);

}  // namespace quorvex
