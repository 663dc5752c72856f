#pragma once
// The name of a user, for a standard-error line that says whose link or file
// was refused, and a user's home folder, for "~name". Read from the local
// user list (/etc/passwd) only: the program
// links statically, where the name service's modules are out of reach, and
// a number with no name is told as the number alone.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace quorvex {

// The name of the first entry of a passwd(5) text whose user number is
// uid; "" when there is none. Lines that are not entries are passed over.
std::string UserNameIn(std::string_view passwd, uid_t uid);

// The user's name from /etc/passwd, "" when it names nobody of that number.
std::string UserName(uid_t uid);

// The home folder (the sixth field) of the first entry of a passwd(5) text
// named user; nullopt when there is none with that many fields.
std::optional<std::string> HomeFolderIn(std::string_view passwd, std::string_view user);

// The named user's home folder from /etc/passwd.
std::optional<std::string> HomeFolderOf(std::string_view user);

}  // namespace quorvex
