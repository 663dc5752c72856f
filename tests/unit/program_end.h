#pragma once
// The exit status with which an action ends the program: the end sequence
// finishes by throwing ProgramEnd, which this catches. An action that
// returns instead fails the test.
#include <gtest/gtest.h>

#include <functional>

#include "console/services.h"

namespace quorvex::testing {

inline int EndStatus(const std::function<void()>& action) {
    try {
        action();
    } catch (const ProgramEnd& end) {
        return end.exit_status;
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
}

}  // namespace quorvex::testing
