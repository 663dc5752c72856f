#pragma once
// Where each service call of the status utility stands, as its error report
// names it: "File not found in module QUORVEXB at address 1F3A:02C6" is the
// call whose offset below is 0x02C6. The offsets are given here, one for
// each call, and not worked out from where the call is written, so that
// moving or reformatting the code keeps every address a user may report.
//
// A new call gets a name in ServiceCall and an entry in kCallOffsets, at the
// same place in both, with an offset no other call has; the checks below
// refuse to compile the table otherwise. Every service takes its place as
// an argument of its own, so a call without one does not compile either;
// and each entry is the place of one call alone (tests/build/call_places.sh).
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "console/services.h"

namespace quorvex {

enum class ServiceCall {
    // ReadConfiguration
    kOpeningColour,
    kOpeningLine,
    kConfigurationOpen,
    kConfigurationRead,
    kConfigurationClose,
    // ShowStatusMenu
    kMenuTitleColour,
    kMenuTitle,
    kMenuVersionColour,
    kMenuVersion,
    kMenuSpaceUnderVersion,
    kMenuHeadingColour,
    kMenuHeading,
    kMenuRuleColour,
    kMenuRule,
    kMenuSpaceUnderRule,
    kMenuRowColour,
    kMenuRow,
    kMenuSpaceUnderRows,
    kMenuChoiceColour,
    kMenuChoice,
    kMenuSpaceUnderChoice,
    kMenuQuestionColour,
    kMenuQuestion,
    // ExportStatus
    kDisplayFileOpen,
    kDisplayFileTitle,
    kDisplayFileAuthor,
    kDisplayFileSpace,
    kDisplayFileSysOp,
    kDisplayFileStatus,
    kDisplayFileClose,
    kExportedColour,
    kExportedLine,
    kExportedPath,
    // RunStatusUtility
    kEnd,
    // RunSetupScreen
    kSetupClear,
    kSetupTitleColour,
    kSetupTitle,
    kSetupVersionColour,
    kSetupVersion,
    kSetupHeadingColour,
    kSetupHeading,
    kSetupSpace,
    kSetupConfigurationOpen,
    kSetupQuestion,
    kSetupConfigurationWrite,
    kSetupConfigurationClose,
    kSetupPathCheck,
    kSetupEnd,

    kNumberOfCalls  // not a call: how many there are
};

struct CallOffset {
    ServiceCall call;
    std::uint16_t offset;
};

inline constexpr CallOffset kCallOffsets[] = {
    {ServiceCall::kOpeningColour, 0x012C},
    {ServiceCall::kOpeningLine, 0xB80A},
    {ServiceCall::kConfigurationOpen, 0x02C6},
    {ServiceCall::kConfigurationRead, 0x1B96},
    {ServiceCall::kConfigurationClose, 0xDCCA},

    {ServiceCall::kMenuTitleColour, 0x732F},
    {ServiceCall::kMenuTitle, 0x32B6},
    {ServiceCall::kMenuVersionColour, 0x9102},
    {ServiceCall::kMenuVersion, 0xE943},
    {ServiceCall::kMenuSpaceUnderVersion, 0xCC39},
    {ServiceCall::kMenuHeadingColour, 0x4294},
    {ServiceCall::kMenuHeading, 0xA1C8},
    {ServiceCall::kMenuRuleColour, 0x60A5},
    {ServiceCall::kMenuRule, 0x7C23},
    {ServiceCall::kMenuSpaceUnderRule, 0xBF8A},
    {ServiceCall::kMenuRowColour, 0x563B},
    {ServiceCall::kMenuRow, 0xB2E9},
    {ServiceCall::kMenuSpaceUnderRows, 0x9145},
    {ServiceCall::kMenuChoiceColour, 0x53F8},
    {ServiceCall::kMenuChoice, 0x1984},
    {ServiceCall::kMenuSpaceUnderChoice, 0xFD71},
    {ServiceCall::kMenuQuestionColour, 0xBF9A},
    {ServiceCall::kMenuQuestion, 0x3842},

    {ServiceCall::kDisplayFileOpen, 0x3FD2},
    {ServiceCall::kDisplayFileTitle, 0x7EBE},
    {ServiceCall::kDisplayFileAuthor, 0xF778},
    {ServiceCall::kDisplayFileSpace, 0x58AC},
    {ServiceCall::kDisplayFileSysOp, 0xD14F},
    {ServiceCall::kDisplayFileStatus, 0x13D5},
    {ServiceCall::kDisplayFileClose, 0x37CA},
    {ServiceCall::kExportedColour, 0xAADC},
    {ServiceCall::kExportedLine, 0x6F85},
    {ServiceCall::kExportedPath, 0x685F},

    {ServiceCall::kEnd, 0xA1B4},

    {ServiceCall::kSetupClear, 0xBC62},
    {ServiceCall::kSetupTitleColour, 0x4196},
    {ServiceCall::kSetupTitle, 0x19D2},
    {ServiceCall::kSetupVersionColour, 0x6385},
    {ServiceCall::kSetupVersion, 0xACFF},
    {ServiceCall::kSetupHeadingColour, 0x05C0},
    {ServiceCall::kSetupHeading, 0x9D94},
    {ServiceCall::kSetupSpace, 0xFE7B},
    {ServiceCall::kSetupConfigurationOpen, 0xB957},
    {ServiceCall::kSetupQuestion, 0xC18A},
    {ServiceCall::kSetupConfigurationWrite, 0xB559},
    {ServiceCall::kSetupConfigurationClose, 0x10B3},
    {ServiceCall::kSetupPathCheck, 0xB110},
    {ServiceCall::kSetupEnd, 0x7D8A},
};

// Every call has exactly one entry: the entries follow ServiceCall's order,
// one for each call.
constexpr bool EveryCallHasOneOffset() {
    for (std::size_t i = 0; i < std::size(kCallOffsets); ++i)
        if (static_cast<std::size_t>(kCallOffsets[i].call) != i) return false;
    return std::size(kCallOffsets) == static_cast<std::size_t>(ServiceCall::kNumberOfCalls);
}
static_assert(EveryCallHasOneOffset(), "kCallOffsets must hold one entry for each ServiceCall, in its order");

constexpr bool NoTwoCallsShareAnOffset() {
    for (std::size_t i = 0; i < std::size(kCallOffsets); ++i)
        for (std::size_t j = i + 1; j < std::size(kCallOffsets); ++j)
            if (kCallOffsets[i].offset == kCallOffsets[j].offset) return false;
    return true;
}
static_assert(NoTwoCallsShareAnOffset(), "two service calls have the same offset");

// The place a service call passes, taken from the table when the program is
// compiled.
consteval ServiceCallPlace At(ServiceCall call) {
    return ServiceCallPlace(kCallOffsets[static_cast<std::size_t>(call)].offset);
}

}  // namespace quorvex
