#pragma once
// The time left until a deadline, as the timeout of a wait for a file
// descriptor (poll): whole milliseconds, rounded up so that a wait never
// ends before its deadline, and 0 once it has passed.
#include <algorithm>
#include <chrono>

namespace quorvex {

using Deadline = std::chrono::steady_clock::time_point;

inline int MillisecondsUntil(Deadline deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

}  // namespace quorvex
