#pragma once
// The keyboard when standard input is redirected from a file or a pipe: every
// byte is one key, as it comes, with nothing decoded.
#include <optional>

#include "platform/keyboard.h"

namespace quorvex {

class StreamKeyboard : public Keyboard {
public:
    explicit StreamKeyboard(int fd);

    // Redirected input always has a key waiting until it has ended.
    bool KeyWaiting() override { return !ended_; }
    std::optional<Key> ReadKey() override;
    // Redirected input is not type-ahead: nothing is thrown away.
    void DiscardWaiting() override {}

private:
    int fd_;
    bool ended_ = false;
};

}  // namespace quorvex
