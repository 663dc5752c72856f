#pragma once
// Host paths as text: a name joined to a folder, and the folder that holds
// a path. Nothing is looked up on the host.
#include <string>
#include <string_view>

namespace quorvex {

// "folder/name", with one slash between.
std::string JoinPath(std::string_view folder, std::string_view name);
// The same made in place: name appended to path, with one slash between.
void AppendToPath(std::string& path, std::string_view name);

// The folder that holds a host path: what comes before its last slash, and
// "/" for a path in the root or one without a slash.
std::string FolderOfPath(std::string_view path);

}  // namespace quorvex
