#pragma once
// The names in a folder, sorted ("." and ".." left out): what a run or an
// operation left behind, temporary files included.
#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quorvex::test {

inline std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quorvex::test
