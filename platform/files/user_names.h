#pragma once
// The name of a user, for a standard-error line that says whose link or file
// was refused. Read from the local user list (/etc/passwd) only: the program
// links statically, where the name service's modules are out of reach, and
// a number with no name is told as the number alone.
#include <sys/types.h>

#include <string>
#include <string_view>

namespace quorvex {

// The name of the first entry of a passwd(5) text whose user number is
// uid; "" when there is none. Lines that are not entries are passed over.
std::string UserNameIn(std::string_view passwd, uid_t uid);

// The user's name from /etc/passwd, "" when it names nobody of that number.
std::string UserName(uid_t uid);

}  // namespace quorvex
