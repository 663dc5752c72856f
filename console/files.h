#pragma once
// Sequential text files under small file numbers: OpenFile, ReadLine,
// WriteLine, CloseFile and CloseAllFiles over the host file system.
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "console/run_time_errors.h"
#include "platform/host_files.h"

namespace quorvex {

enum class FileMode { ForInput, ForOutput };

class Files {
public:
    static constexpr int kMaxFileNumber = 15;
    static constexpr std::size_t kBufferSize = 512;
    static constexpr std::size_t kMaxLineLength = 32766;

    Files(HostFiles& host, ErrorSink& errors);
    ~Files();

    void OpenFile(std::string_view name, int number, FileMode mode);
    void ReadLine(int number, std::string& variable);
    void WriteLine(int number, std::string_view text);
    void CloseFile(int number);
    // Every open file closed as by CloseFile.
    void CloseAllFiles();
    // Every open file given up: output not yet committed is thrown away and
    // the old files stay as they were (the end after an error).
    void AbandonAllFiles();

    bool IsOpen(int number) const;

private:
    struct OpenFileState;

    HostFiles& host_;
    ErrorSink& errors_;
    std::array<std::unique_ptr<OpenFileState>, kMaxFileNumber + 1> open_;
};

}  // namespace quorvex
