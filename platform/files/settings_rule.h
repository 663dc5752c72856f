#pragma once
// Which files may choose what this program writes. The configuration names
// the file that is replaced (or shown, or published), with the rights of
// whoever runs the program; a configuration that another user made, or may
// change, would let that user choose it. So such a file is read only when it
// belongs to the running user or to root and has no group or other write
// bit (with an ACL, the group bits are its mask, which bounds every named
// user and group too). The status judged is that of the opened descriptor,
// so that a file put in its place after the check is never the one read.
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/files/host_errors.h"

namespace quorvex {

SettingsRefusal JudgeSettingsFile(const struct stat& file, uid_t running_user);

}  // namespace quorvex
