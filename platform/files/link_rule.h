#pragma once
// Which symbolic links a DOS name may lead through. A folder that other
// users can write is theirs to plant links in, and a link of theirs would
// choose which file this program reads or replaces, with this program's
// rights. So a link is followed only when it belongs to the running user or
// to root, or when nobody but the running user and root can write the folder
// that holds it: that folder belongs to one of them and has no group or
// other write bit (with an ACL, the group bits are its mask, which bounds
// every named user and group too).
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/files/host_errors.h"

namespace quorvex {

LinkRefusal JudgeLink(const struct stat& link, const struct stat& folder, uid_t running_user);

// Whether a folder is open to others as the rule above says: None where only
// the running user and root may write it.
LinkRefusal JudgeFolder(const struct stat& folder, uid_t running_user);

}  // namespace quorvex
