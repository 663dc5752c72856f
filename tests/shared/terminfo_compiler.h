#pragma once
// Made-up terminals for tests: terminfo source compiled by the system's tic
// into a folder of the test's own (TERMINFO), so that what the program reads
// is exactly what the terminal's other programs would read.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace quorvex::test {

// Compiles source (with its extended capabilities) into folder, which then
// holds the entry as <first letter>/<name>; false when tic failed.
inline bool CompileTerminfo(const std::string& folder, const std::string& source) {
    const std::string file = folder + "/entry.src";
    {
        std::ofstream out(file, std::ios::binary);
        out << source;
        if (!out) return false;
    }
    const std::string command = "tic -x -o '" + folder + "' '" + file + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The bytes of a file; empty when it cannot be read.
inline std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace quorvex::test
