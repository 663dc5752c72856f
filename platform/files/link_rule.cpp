/*
 * Decides from stat results alone: a link's owner can settle the matter, otherwise its folder
 * does.
 */
#include "platform/files/link_rule.h"

namespace quorvex {

LinkRefusal JudgeLink(const struct stat& link, const struct stat& folder, uid_t running_user) {
    if (link.st_uid == running_user || link.st_uid == 0) return LinkRefusal::None;
    return JudgeFolder(folder, running_user);
}

LinkRefusal JudgeFolder(const struct stat& folder, uid_t running_user) {
    if (folder.st_uid != running_user && folder.st_uid != 0) return LinkRefusal::FolderOfAnotherUser;
    // Tested before the group bit, so a root-owned folder of mode 0777 gives FolderOpenToAll.
    if ((folder.st_mode & S_IWOTH) != 0) return LinkRefusal::FolderOpenToAll;
    if ((folder.st_mode & S_IWGRP) != 0) return LinkRefusal::FolderGroupWritable;
    return LinkRefusal::None;
}

}  // namespace quorvex
