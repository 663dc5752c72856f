/*
 * Finds a user's name by number, or a home folder by name, in the text of the local user list. The
 * two parsers work on text alone and take the first match. UserName and HomeFolderOf hand them a
 * fresh read of the list on every call, so nothing is cached between calls.
 */
#include "platform/files/user_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>

#include "platform/process/eintr.h"

namespace quorvex {
namespace {

constexpr const char* kUserList = "/etc/passwd";
// Enough for any local user list; beyond it a name may go untold.
constexpr std::size_t kMaxUserList = 1 << 20;

}  // namespace

std::string UserNameIn(std::string_view passwd, uid_t uid) {
    while (!passwd.empty()) {
        std::size_t end = passwd.find('\n');
        std::string_view line = passwd.substr(0, end);
        passwd.remove_prefix(end == std::string_view::npos ? passwd.size() : end + 1);
        // name:password:uid:...
        std::size_t first = line.find(':');
        if (first == 0 || first == std::string_view::npos) continue;
        std::size_t second = line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        std::size_t third = line.find(':', second + 1);
        std::string_view number = line.substr(second + 1, third == std::string_view::npos ? third : third - second - 1);
        unsigned long value = 0;
        auto [at, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        // The whole field must be digits: "10x" stops short of the end and is passed over, as is a
        // number too large.
        if (error != std::errc() || at != number.data() + number.size() || number.empty()) continue;
        // Compared as unsigned long, so a number beyond uid_t's range is not cut down to match a
        // real one.
        if (value == static_cast<unsigned long>(uid)) return std::string(line.substr(0, first));
    }
    return {};
}

namespace {

// The local user list, as far as kMaxUserList; "" when it cannot be read.
std::string UserList() {
    int fd = RetryOnInterrupt([] { return ::open(kUserList, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
    if (fd < 0) return {};
    std::string text;
    char block[8192];
    // Tested before each read, so the text may overrun the limit by less than one block.
    while (text.size() < kMaxUserList) {
        ssize_t n = RetryOnInterrupt([&] { return ::read(fd, block, sizeof block); });
        if (n <= 0) break;
        text.append(block, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

}  // namespace

std::string UserName(uid_t uid) { return UserNameIn(UserList(), uid); }

std::optional<std::string> HomeFolderIn(std::string_view passwd, std::string_view user) {
    while (!passwd.empty()) {
        std::size_t end = passwd.find('\n');
        std::string_view line = passwd.substr(0, end);
        passwd.remove_prefix(end == std::string_view::npos ? passwd.size() : end + 1);
        // name:password:uid:gid:gecos:home:shell
        if (line.size() <= user.size() || !line.starts_with(user) || line[user.size()] != ':') continue;
        std::size_t field = 0;
        std::size_t start = 0;
        // i runs up to line.size() so that a last field with no colon after it still ends; an
        // empty sixth field gives "", not nullopt.
        for (std::size_t i = 0; i <= line.size(); ++i) {
            if (i < line.size() && line[i] != ':') continue;
            if (field == 5) return std::string(line.substr(start, i - start));
            ++field;
            start = i + 1;
        }
    }
    return std::nullopt;
}

std::optional<std::string> HomeFolderOf(std::string_view user) { return HomeFolderIn(UserList(), user); }

}  // namespace quorvex
