#pragma once
// Switching the terminal in and out of the mode for typing a field: raw, no
// echo, no signals from keys (so Ctrl+C arrives as a key).
namespace quorvex {

class TtyModes {
public:
    virtual ~TtyModes() = default;
    virtual void SetFieldMode(bool on) = 0;
};

}  // namespace quorvex
