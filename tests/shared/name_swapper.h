#pragma once
// Another user's process that exchanges two names (renameat2 with
// RENAME_EXCHANGE, so that both always exist) in a tight loop for as long as
// it lives: what a board user can do to a folder it may write while the
// SysOp's run walks through it. Only root can start one as another user; a
// test that needs one skips otherwise.
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace quorvex::test {

// The user who swaps (a number with no entry in the user list).
inline constexpr uid_t kSwappingUser = 1234;
inline constexpr gid_t kSwappingGroup = 1234;

class NameSwapper {
public:
    // Starts swapping the two host paths as kSwappingUser; Swapping() tells
    // whether its first exchange succeeded.
    NameSwapper(const std::string& a, const std::string& b) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        const char* first = a.c_str();
        const char* second = b.c_str();
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kSwappingGroup, kSwappingGroup, kSwappingGroup) != 0 ||
                ::setresuid(kSwappingUser, kSwappingUser, kSwappingUser) != 0)
                ::_exit(100);
            const char told = ::syscall(SYS_renameat2, AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE) == 0
                                  ? 's'
                                  : 'f';
            (void)!::write(ready[1], &told, 1);
            ::close(ready[1]);
            if (told != 's') ::_exit(101);
            for (;;) ::syscall(SYS_renameat2, AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE);
        }
        ::close(ready[1]);
        char told = 0;
        swapping_ = child_ > 0 && ::read(ready[0], &told, 1) == 1 && told == 's';
        ::close(ready[0]);
    }
    ~NameSwapper() {
        if (child_ <= 0) return;
        ::kill(child_, SIGKILL);
        int status = 0;
        ::waitpid(child_, &status, 0);
    }
    NameSwapper(const NameSwapper&) = delete;
    NameSwapper& operator=(const NameSwapper&) = delete;

    bool Swapping() const { return swapping_; }

private:
    pid_t child_ = -1;
    bool swapping_ = false;
};

}  // namespace quorvex::test
