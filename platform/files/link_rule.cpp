/*
 * Judges a symbolic link by its owner, then by its folder's owner and write bits; None lets it be
 * followed.
 */
#include "platform/files/link_rule.h"

namespace quorvex {

LinkRefusal JudgeLink(const struct stat& link, const struct stat& folder, uid_t running_user) {
    auto trusted = [running_user](uid_t owner) { return owner == running_user || owner == 0; };
    if (trusted(link.st_uid)) return LinkRefusal::None;
    if (!trusted(folder.st_uid)) return LinkRefusal::FolderOfAnotherUser;
    // The sticky bit does not help: another user's link in root's folder of mode 1777 is refused
    // here.
    if ((folder.st_mode & S_IWOTH) != 0) return LinkRefusal::FolderOpenToAll;
    if ((folder.st_mode & S_IWGRP) != 0) return LinkRefusal::FolderGroupWritable;
    return LinkRefusal::None;
}

}  // namespace quorvex
