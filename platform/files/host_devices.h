#pragma once
// The DOS devices this host has: NUL is the null device and CON the
// terminal; it has none of the others.
#include <string_view>

namespace quorvex {

inline constexpr std::string_view kNullDevicePath = "/dev/null";
inline constexpr std::string_view kConsoleDevicePath = "/dev/tty";

// The host path of a device of dos/device_names.h, by its name in capitals;
// "" where this host has no such device.
constexpr std::string_view HostDevicePath(std::string_view device) {
    if (device == "NUL") return kNullDevicePath;
    if (device == "CON") return kConsoleDevicePath;
    return {};
}

}  // namespace quorvex
