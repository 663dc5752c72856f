#pragma once
// What the tests of the host files share: reading and writing a host file
// whole, the run-time error number of a refusal, and a host without unnamed
// files.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "console/host_failure_numbers.h"
#include "platform/files/host_calls.h"

namespace quorvex::test {

// The run-time error number a host refusal stands for, 0 for none.
inline int Number(const HostError& error) { return RunTimeErrorOf(error); }

inline void WriteFile(const std::string& path, const std::string& content, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << content;
    ::chmod(path.c_str(), mode);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// A host whose file systems have no unnamed files (O_TMPFILE), as some
// network and older file systems have not: new files are named at once.
class NoUnnamedFiles : public HostCalls {
public:
    int OpenAt(int folder, const char* name, int flags, mode_t mode) override {
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return HostCalls::OpenAt(folder, name, flags, mode);
    }
};

}  // namespace quorvex::test
