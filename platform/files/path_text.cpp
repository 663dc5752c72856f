/*
 * Joins and splits paths by their slashes alone, JoinPath through AppendToPath.
 */
#include "platform/files/path_text.h"

namespace quorvex {

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path = folder;
    AppendToPath(path, name);
    return path;
}

void AppendToPath(std::string& path, std::string_view name) {
    // An empty path gets the slash too: "" and "a" give "/a".
    if (path.empty() || path.back() != '/') path.push_back('/');
    path.append(name);
}

std::string FolderOfPath(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    // For "/a" the slash is at 0, and cutting there would leave "".
    if (slash == std::string_view::npos || slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

}  // namespace quorvex
