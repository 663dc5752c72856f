#pragma once
// What the terminal display asks of the terminal when something happened
// behind the program's back: the program was stopped and has continued, or
// the window changed size.
#include "platform/terminal/screen_size.h"

namespace quorvex {

class TerminalLink {
public:
    virtual ~TerminalLink() = default;
    // After a stop: the program's modes put on again (those of a field while
    // one is typed). False, and nothing done, while the program is not in the
    // terminal's foreground.
    virtual bool TakeBack() = 0;
    // The window's size now, within the limits the program works with.
    virtual ScreenSize Size() = 0;
    // At the end, before the terminal is given back: what the terminal has
    // sent by now of its replies to the program's queries is dropped.
    virtual void DropLateReplies() {}
};

}  // namespace quorvex
