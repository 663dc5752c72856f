#pragma once
// Other users for tests of what one user can do to another's run: a child
// process that takes a user's numbers (which need no entry in the user list)
// and runs a piece of the test as that user. Only root can become another
// user; a test that needs one skips otherwise.
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace quorvex::test {

// The board's user: the one who plants links and FIFOs in shared folders.
inline constexpr uid_t kBoardUser = 65534;  // nobody
inline constexpr gid_t kBoardGroup = 65534;
// A SysOp who is not root, with no name in the user list.
inline constexpr uid_t kSysOpUser = 4243;
inline constexpr gid_t kSysOpGroup = 4243;

inline bool CanBecomeOthers() { return ::geteuid() == 0; }

// Runs body in a child as the user and group given (no supplementary
// groups) and returns its result, 0 to 99; 100 when the child could not
// become that user, 101 when it died.
inline int AsUser(uid_t uid, gid_t gid, const std::function<int()>& body) {
    pid_t child = ::fork();
    if (child < 0) return 101;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 101;
    return WEXITSTATUS(status);
}

}  // namespace quorvex::test
