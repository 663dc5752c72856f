#pragma once
// Makes a system call again for as long as a signal interrupts it (EINTR),
// so that a handled signal never turns into a failure of its own. Not for
// close(2): on Linux the descriptor is gone even when it reports EINTR.
//
//   ssize_t n = RetryOnInterrupt([&] { return ::read(fd, buffer, size); });
#include <cerrno>

namespace quorvex {

template <typename Call>
auto RetryOnInterrupt(Call call) {
    auto result = call();
    while (result < 0 && errno == EINTR) result = call();
    return result;
}

}  // namespace quorvex
