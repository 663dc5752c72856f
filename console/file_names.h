#pragma once
// The file name rules: a name as the status utility passes it to OpenFile
// turned into its canonical form ("C:\BBS\QUORVEX.CFG"), or the run-time
// error the name stands for. Pure: the current drive and the current
// directory of each drive come in from the caller.
//
// The canonical name is the drive letter, ":", and the components with the
// separators as they were written ("\" or "/"); letters a to z are made
// capitals, every other byte stays. "." and ".." are gone, a component of
// more than eight characters without a dot has a dot put before its ninth.
// A name that ends in "." or ".." names a folder and ends in a separator.
//
// The built-in device names (KYBD:, SCRN:, CONS:, COM1:, COM2:, LPT1: to
// LPT3:, PIPE:) all give 68 "Device unavailable": this host offers none of
// them under those names. The terminal and the null device are reached
// through the file names CON and NUL instead (host_files.h).
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/text/bounded_text.h"

namespace quorvex {

inline constexpr std::size_t kMaxCanonicalName = 129;
// A canonical name, held in place.
using CanonicalText = BoundedText<kMaxCanonicalName + 1>;

// Which rule a refused name broke.
enum class NameRule {
    None,
    BuiltInDevice,       // "LPT1:" and the like (68)
    NoCurrentDirectory,  // the drive's current directory cannot be had (68)
    TooLong,             // more than 129 characters once canonical
    RefusedByte,         // a control byte, one from 0x7F up, or one of "+,:;<=>[]|
    SecondDot,           // two dots in one component
    DotAfterNinth,       // a dot after the ninth character began the extension
    AfterDotDot,         // anything after ".." in its component
    AboveRoot,           // ".." above the root of the drive
    Wildcard,            // "*" or "?" in the last component
};

struct CanonicalName {
    int error = 0;     // run-time error number; 0 when the name is good
    CanonicalText name;  // the canonical name when error is 0
    NameRule rule = NameRule::None;  // the rule broken, when error is not 0
    char byte = 0;                   // for RefusedByte: the byte refused
    // The drive the name is on, and whether its current directory was put
    // in front of it (a name that does not start at the root); both known
    // for every name but a built-in device.
    char drive = 0;
    bool in_current_directory = false;
    // Where a dot was put before the ninth character of a component: the
    // index of each such dot in the canonical name, in order.
    std::vector<std::size_t> dots_put_in{};
};

// The canonical name with the dots up to and including dots_put_in[upto]
// taken out again, cut after that component: the spelling the name held
// there before the name rule changed it ("C:\BOARDFILES" for the first dot
// of "C:\BOARDFIL.ES\STATUS.DAT").
std::string SpellingBeforeDot(const CanonicalName& canonical, std::size_t upto);

// A canonical name as DOS writes it: with backslashes, whichever separator
// was typed.
std::string Backslashed(std::string_view name);

// The current directory of a drive as the host reports it (components
// joined by "\", "" at the root), or nullopt for a drive that does not exist:
// a function, or any other callable borrowed for the call (a lambda written
// at the call), neither copied nor kept.
class DirectoryOfDrive {
public:
    using Function = std::optional<std::string> (*)(char drive);

    DirectoryOfDrive(Function function) : function_(function) {}
    template <typename Lookup>
        requires(!std::is_convertible_v<Lookup, Function> &&
                 std::is_invocable_r_v<std::optional<std::string>, Lookup&, char>)
    DirectoryOfDrive(Lookup&& lookup)
        : lookup_(std::addressof(lookup)), call_([](const void* borrowed, char drive) -> std::optional<std::string> {
              return (*static_cast<std::remove_reference_t<Lookup>*>(const_cast<void*>(borrowed)))(drive);
          }) {}

    std::optional<std::string> operator()(char drive) const {
        return call_ != nullptr ? call_(lookup_, drive) : function_(drive);
    }

private:
    Function function_ = nullptr;
    const void* lookup_ = nullptr;
    std::optional<std::string> (*call_)(const void* lookup, char drive) = nullptr;
};

CanonicalName MakeCanonicalName(std::string_view name, char current_drive, DirectoryOfDrive directory_of);

}  // namespace quorvex
