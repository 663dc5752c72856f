#pragma once
// The device names, in one list. A name is reserved in two ways: as the
// last component of a path, with or without an extension ("NUL",
// "C:\PCB\NUL.DAT"), the way DOS itself knows its devices; and in the
// built-in form of four characters and a colon ("LPT1:"), which never
// reaches the host. Which of them a host has, and where, the host files
// say.
#include <array>
#include <string_view>

namespace quorvex {

// The name is held in the table itself, so that the table holds no
// pointers, which a position-independent program would have to relocate at
// every start.
struct DosDevice {
    char name[5];           // in capitals, with its terminating NUL
    bool last_component;    // reserved as a file name in any folder
    bool built_in;          // reserved in the "NAME:" form
};

inline constexpr std::array<DosDevice, 15> kDosDevices{{
    {"NUL", true, false},
    {"CON", true, false},
    {"PRN", true, false},
    {"AUX", true, false},
    {"COM1", true, true},
    {"COM2", true, true},
    {"COM3", true, false},
    {"COM4", true, false},
    {"LPT1", true, true},
    {"LPT2", true, true},
    {"LPT3", true, true},
    {"KYBD", false, true},
    {"SCRN", false, true},
    {"CONS", false, true},
    {"PIPE", false, true},
}};

// The device a name in capitals stands for in the form asked for, or null.
constexpr const DosDevice* FindDosDevice(std::string_view name, bool built_in) {
    for (const DosDevice& device : kDosDevices)
        if (std::string_view(device.name) == name && (built_in ? device.built_in : device.last_component)) return &device;
    return nullptr;
}

}  // namespace quorvex
