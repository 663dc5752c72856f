/*
 * Tests the owner first, then the write bits, and the first failure names the refusal: the running
 * user's own 0666 file yields WritableByAll, not GroupWritable.
 */
#include "platform/files/settings_rule.h"

namespace quorvex {

SettingsRefusal JudgeSettingsFile(const struct stat& file, uid_t running_user) {
    if (file.st_uid != running_user && file.st_uid != 0) return SettingsRefusal::AnotherUsersFile;
    if ((file.st_mode & S_IWOTH) != 0) return SettingsRefusal::WritableByAll;
    if ((file.st_mode & S_IWGRP) != 0) return SettingsRefusal::GroupWritable;
    return SettingsRefusal::None;
}

}  // namespace quorvex
