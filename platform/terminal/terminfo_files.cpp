#include "platform/terminal/terminfo_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <utility>

#include "platform/process/eintr.h"
#include "platform/terminal/terminfo_entry.h"
#include "platform/text/bounded_text.h"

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

// The two places of term's entry in one folder, given in two parts that are
// joined (HOME and "/.terminfo"): under the folder of its first letter and
// of that letter's hexadecimal code. Each is built in place and handed to
// visit, which returns true to stop; a path too long for the host to take
// names no file and is passed over.
template <typename Visit>
bool VisitFolder(std::string_view folder, std::string_view more, std::string_view term, Visit& visit) {
    if (folder.empty()) return false;
    static constexpr char kHex[] = "0123456789abcdef";
    const auto first = static_cast<unsigned char>(term[0]);
    const char letter[] = {term[0], '/'};
    const char code[] = {kHex[first >> 4], kHex[first & 15], '/'};
    BoundedText<PATH_MAX> path;
    if (!path.Append(folder) || !path.Append(more)) return false;
    if (path.Back() != '/' && !path.Append("/")) return false;
    const std::size_t base = path.Size();
    for (std::string_view subfolder : {std::string_view(letter, sizeof letter), std::string_view(code, sizeof code)}) {
        path.Truncate(base);
        if (!path.Append(subfolder) || !path.Append(term)) continue;
        if (visit(path.View())) return true;
    }
    return false;
}

// Every place that may hold term's entry, in the order they are tried,
// until visit returns true; none for a name that cannot be one.
template <typename Visit>
void VisitCandidates(std::string_view term, const TerminfoPlaces& places, Visit visit) {
    if (!IsTerminalName(term)) return;
    if (VisitFolder(places.terminfo, {}, term, visit)) return;
    if (!places.home.empty() && VisitFolder(places.home, "/.terminfo", term, visit)) return;
    std::string_view list = places.terminfo_dirs;
    for (std::size_t listed = 0; !list.empty() && listed < kMaxListedFolders; ++listed) {
        const std::size_t colon = list.find(':');
        // An empty item stands for the system's folders, which come next
        // anyway.
        if (VisitFolder(list.substr(0, colon), {}, term, visit)) return;
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    for (std::string_view folder : kSystemFolders)
        if (VisitFolder(folder, {}, term, visit)) return;
}

// The whole file, when it is a regular file no larger than an entry can be.
std::optional<std::string> ReadSmallRegularFile(const char* path) {
    // Non-blocking, so that opening a FIFO planted under the name does not
    // wait for a writer; anything but a regular file is left unread.
    const int fd = RetryOnInterrupt([&] { return ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= 0 &&
        static_cast<unsigned long long>(status.st_size) <= TerminfoEntry::kMaxBytes) {
        // One byte more than the size is asked for, so that the end is seen
        // in the same read; a file that grew since the look at its size is
        // read on, up to one byte more than the limit, and refused beyond
        // it.
        std::string buffer(static_cast<std::size_t>(status.st_size) + 1, '\0');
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
            if (got == buffer.size()) {
                if (buffer.size() > TerminfoEntry::kMaxBytes) break;
                buffer.resize(TerminfoEntry::kMaxBytes + 1);
            }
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
    VisitCandidates(term, places, [&](std::string_view path) {
        paths.emplace_back(path);
        return false;
    });
    return paths;
}

std::optional<std::string> ReadTerminfoEntry(std::string_view term, const TerminfoPlaces& places) {
    std::optional<std::string> found;
    VisitCandidates(term, places, [&](std::string_view path) {
        std::optional<std::string> bytes = ReadSmallRegularFile(path.data());
        if (!bytes || !TerminfoEntry::IsEntry(*bytes)) return false;
        found = std::move(bytes);
        return true;
    });
    return found;
}

}  // namespace quorvex
