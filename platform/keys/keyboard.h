#pragma once
// The keyboard as the console services see it.
#include <optional>
#include <string>

#include "platform/keys/keys.h"

namespace quorvex {

class Keyboard {
public:
    virtual ~Keyboard() = default;

    // Called around the reading of one field: a terminal keyboard goes into
    // raw mode (no echo, no signals from keys) and comes out of it again.
    virtual void BeginField() {}
    virtual void EndField() {}

    // True when a key can be read without waiting. Redirected input always
    // has a key waiting until it ends.
    virtual bool KeyWaiting() = 0;
    // Waits for the next key; nullopt when the input has ended.
    virtual std::optional<Key> ReadKey() = 0;
    // After ReadKey() gave nullopt: the host's words for why the input could
    // not be read ("Is a directory"), or "" when it simply ended.
    virtual std::string InputFailure() const { return {}; }
    // Throws away every key typed so far.
    virtual void DiscardWaiting() = 0;
};

}  // namespace quorvex
