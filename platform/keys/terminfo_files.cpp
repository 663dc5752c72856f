#include "platform/keys/terminfo_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "platform/keys/terminfo_entry.h"
#include "platform/process/eintr.h"

namespace quorvex {
namespace {

constexpr std::string_view kSystemFolders[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
// A file name's limit; no entry has a longer name.
constexpr std::size_t kMaxNameBytes = 255;
// TERMINFO_DIRS is read up to this many folders.
constexpr std::size_t kMaxListedFolders = 64;

std::string_view Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

void AddFolder(std::vector<std::string>& paths, std::string_view folder, std::string_view term) {
    if (folder.empty()) return;
    static constexpr char kHex[] = "0123456789abcdef";
    const auto first = static_cast<unsigned char>(term[0]);
    std::string base(folder);
    if (base.back() != '/') base.push_back('/');
    paths.push_back(base + term[0] + '/' + std::string(term));
    paths.push_back(base + kHex[first >> 4] + kHex[first & 15] + '/' + std::string(term));
}

// The whole file, when it is a regular file no larger than an entry can be.
std::optional<std::string> ReadSmallRegularFile(const std::string& path) {
    // Non-blocking, so that opening a FIFO planted under the name does not
    // wait for a writer; anything but a regular file is left unread.
    const int fd = RetryOnInterrupt([&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= 0 &&
        static_cast<unsigned long long>(status.st_size) <= TerminfoEntry::kMaxBytes) {
        // One byte more than the limit is asked for, so a file that grew
        // since the look at its size is still refused.
        std::string buffer(TerminfoEntry::kMaxBytes + 1, '\0');
        std::size_t got = 0;
        for (;;) {
            const ssize_t n = RetryOnInterrupt([&] { return ::read(fd, buffer.data() + got, buffer.size() - got); });
            if (n <= 0) {
                if (n == 0) {
                    buffer.resize(got);
                    bytes.emplace(std::move(buffer));
                }
                break;
            }
            got += static_cast<std::size_t>(n);
            if (got == buffer.size()) break;
        }
        if (bytes && bytes->size() > TerminfoEntry::kMaxBytes) bytes.reset();
    }
    ::close(fd);
    return bytes;
}

}  // namespace

TerminfoPlaces TerminfoPlacesFromEnvironment() {
    return TerminfoPlaces{Variable("TERMINFO"), Variable("HOME"), Variable("TERMINFO_DIRS")};
}

bool IsTerminalName(std::string_view term) {
    return !term.empty() && term.size() <= kMaxNameBytes && term.find('/') == std::string_view::npos &&
           term.find("..") == std::string_view::npos && term != ".";
}

std::vector<std::string> TerminfoCandidates(std::string_view term, const TerminfoPlaces& places) {
    std::vector<std::string> paths;
    if (!IsTerminalName(term)) return paths;
    AddFolder(paths, places.terminfo, term);
    if (!places.home.empty()) AddFolder(paths, std::string(places.home) + "/.terminfo", term);
    std::string_view list = places.terminfo_dirs;
    for (std::size_t listed = 0; !list.empty() && listed < kMaxListedFolders; ++listed) {
        const std::size_t colon = list.find(':');
        // An empty item stands for the system's folders, which come next
        // anyway.
        AddFolder(paths, list.substr(0, colon), term);
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    for (std::string_view folder : kSystemFolders) AddFolder(paths, folder, term);
    return paths;
}

std::optional<std::string> ReadTerminfoEntry(std::string_view term, const TerminfoPlaces& places) {
    for (const std::string& path : TerminfoCandidates(term, places)) {
        std::optional<std::string> bytes = ReadSmallRegularFile(path);
        if (bytes && TerminfoEntry::Parse(*bytes)) return bytes;
    }
    return std::nullopt;
}

}  // namespace quorvex
