/*
 * Finds the two programs' paths, each on its first use: a non-empty environment variable is
 * checked and wins, then for quorvex-show comes the folder of QUORVEX_BIN, then the path compiled
 * in. The result sits in a function-local static, so the pointer handed out stays valid to the end
 * of the process.
 */
#include "e2e/programs_under_test.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quorvex::test {
namespace {

// The path, checked; the tests end here when it cannot be the program.
std::string Checked(const char* variable, std::string path) {
    if (path.empty() || path[0] != '/' || ::access(path.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "%s=%s: not an absolute path to an executable file\n", variable, path.c_str());
        std::exit(2);
    }
    return path;
}

std::string Chosen(const char* variable, const char* built, const char* beside_quorvex) {
    if (const char* given = std::getenv(variable); given != nullptr && given[0] != '\0')
        return Checked(variable, given);
    if (beside_quorvex != nullptr) {
        if (const char* quorvex = std::getenv("QUORVEX_BIN"); quorvex != nullptr && quorvex[0] != '\0') {
            std::string folder = Checked("QUORVEX_BIN", quorvex);
            // Keeps the slash, so that the name can simply be appended: "/opt/q/quorvex" becomes
            // "/opt/q/".
            folder.resize(folder.rfind('/') + 1);
            return Checked("QUORVEX_BIN's folder: quorvex-show", folder + beside_quorvex);
        }
    }
    return built;
}

}  // namespace

const char* QuorvexBinary() {
    static const std::string path = Chosen("QUORVEX_BIN", QUORVEX_BUILT_BINARY, nullptr);
    return path.c_str();
}

const char* QuorvexShowBinary() {
    static const std::string path = Chosen("QUORVEX_SHOW_BIN", QUORVEX_BUILT_SHOW_BINARY, "quorvex-show");
    return path.c_str();
}

}  // namespace quorvex::test
