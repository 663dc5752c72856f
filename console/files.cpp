// TEMPORARY stand-in, replaced by the file services.
#include "console/files.h"

namespace quorvex {

struct Files::OpenFileState {
    int handle;
    FileMode mode;
};

Files::Files(HostFiles& host, ErrorSink& errors) : host_(host), errors_(errors) {}
Files::~Files() = default;

void Files::OpenFile(std::string_view name, int number, FileMode mode) {
    HostOpen opened = mode == FileMode::ForInput ? host_.OpenInput(name) : host_.OpenOutput(name);
    if (opened.error != 0) errors_.RaiseError(opened.error);
    open_[static_cast<std::size_t>(number)] = std::make_unique<OpenFileState>(OpenFileState{opened.handle, mode});
}
void Files::ReadLine(int, std::string&) {}
void Files::WriteLine(int, std::string_view) {}
void Files::CloseFile(int number) { open_[static_cast<std::size_t>(number)].reset(); }
void Files::CloseAllFiles() {}
void Files::AbandonAllFiles() {}
bool Files::IsOpen(int number) const { return open_[static_cast<std::size_t>(number)] != nullptr; }

}  // namespace quorvex
