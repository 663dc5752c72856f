#pragma once
// Where the bytes written to the console device (CON) go while the
// program's own screen is on the console: through the screen, at its print
// position, so that what comes after stands on the right rows.
namespace quorvex {

class ConsoleDevice {
public:
    virtual ~ConsoleDevice() = default;
    // One byte written to CON.
    virtual void Write(char byte) = 0;
};

}  // namespace quorvex
