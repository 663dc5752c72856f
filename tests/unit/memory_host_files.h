#pragma once
// An in-memory host file system for tests of anything that opens files.
//
// Paths are canonical names as the file services pass them ("C:\BBS\X.DAT";
// a "/" counts as "\"). Only drives added with AddDrive() exist; folders
// exist once added (with their parents), files once put or committed. Like
// the real host, output goes to a pending copy that replaces the file only
// at a successful Close(), and Abandon() throws it away.
//
//   MemoryHostFiles host;                 // drive C: at its root, current
//   host.AddDrive('C', "BBS");            // C: current directory C:\BBS
//   host.AddFolder("C:\\BBS");
//   host.PutFile("C:\\BBS\\QUORVEX.CFG", "C:\\PCB\\X.DAT\r\n");
//   host.LimitSpace(10);                  // faults on demand
//   ... Files files(host, errors); ...
//   EXPECT_EQ(host.Content("C:\\BBS\\QUORVEX.CFG"), ...);
//
// Faults: FailNextOpen(f) makes the next open fail with the host failure f;
// LimitSpace(n) lets only n more bytes be written in all, after which writes
// come up short (the "disk" is full); RefuseWrites(f) makes every write fail
// with f; RefuseNextClose(f) makes the next Close() fail with f (the file is
// then not committed, the handle is freed, as on the real host).
#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/host_files.h"

namespace quorvex {

class MemoryHostFiles final : public HostFiles {
public:
    MemoryHostFiles() { AddDrive('C'); }

    // A drive and its current directory ("" the root, else "BBS\GEN").
    void AddDrive(char letter, std::string current_directory = "") { drives_[letter] = std::move(current_directory); }
    void RemoveDrive(char letter) { drives_.erase(letter); }
    void SetCurrentDrive(char letter) { current_drive_ = letter; }
    // C: the host's root because its variable is unset.
    void SetCRootByDefault() { c_root_by_default_ = true; }

    // A folder, with every folder above it.
    void AddFolder(std::string_view path) {
        std::string folder = Normal(path);
        while (folder.size() > 2) {
            folders_.insert(folder);
            folder = Parent(folder);
        }
    }
    void PutFile(std::string_view path, std::string content, bool read_only = false) {
        AddFolder(Parent(Normal(path)));
        files_[Normal(path)] = File{std::move(content), read_only, false};
    }
    // A character device: reading it gives input; what is written to it
    // gathers in Content() at once.
    void AddDevice(std::string_view path, std::string input = "") {
        AddFolder(Parent(Normal(path)));
        files_[Normal(path)] = File{std::move(input), false, true};
    }
    // A file's content, or a device's output; nullopt when there is none.
    std::optional<std::string> Content(std::string_view path) const {
        std::string key = Normal(path);
        if (auto device = device_output_.find(key); device != device_output_.end()) return device->second;
        auto found = files_.find(key);
        if (found == files_.end()) return std::nullopt;
        return found->second.content;
    }

    void FailNextOpen(HostFailure failure) { fail_next_open_ = failure; }
    void LimitSpace(std::size_t bytes) { space_left_ = bytes; }
    void RefuseWrites(HostFailure failure) { refuse_writes_ = failure; }
    void RefuseNextClose(HostFailure failure) { refuse_next_close_ = failure; }

    std::size_t OpenHandles() const { return handles_.size(); }
    // The size of every Read() asked for and every Write() made, in order.
    std::vector<std::size_t> read_sizes;
    std::vector<std::size_t> write_sizes;
    // The canonical names that reached the host, in order.
    std::vector<std::string> opened;
    // Those of them opened as settings (OpenSettings, OpenSettingsOutput).
    std::vector<std::string> opened_as_settings;

    char CurrentDrive() override { return current_drive_; }
    HostDirectory CurrentDirectory(char drive) override {
        auto found = drives_.find(drive);
        if (found == drives_.end()) return {Fault(HostFailure::NoSuchDrive, HostOperation::Lookup)};
        return {{}, found->second};
    }

    HostOpen OpenInput(std::string_view canonical_name) override {
        std::string path = Normal(canonical_name);
        opened.push_back(path);
        if (HostError failure = Check(path, HostOperation::OpenInput)) return {failure};
        auto found = files_.find(path);
        if (found == files_.end()) return {Fault(HostFailure::Missing, HostOperation::OpenInput)};
        return Add(Handle{path, false, found->second.device, {}, 0});
    }

    HostOpen OpenOutput(std::string_view canonical_name) override {
        std::string path = Normal(canonical_name);
        opened.push_back(path);
        if (HostError failure = Check(path, HostOperation::OpenOutput)) return {failure};
        auto found = files_.find(path);
        if (found != files_.end() && found->second.read_only)
            return {Fault(HostFailure::AccessRefused, HostOperation::OpenOutput)};
        bool device = found != files_.end() && found->second.device;
        return Add(Handle{path, true, device, {}, 0});
    }

    HostOpen OpenSettings(std::string_view canonical_name) override {
        opened_as_settings.push_back(Normal(canonical_name));
        return OpenInput(canonical_name);
    }
    HostOpen OpenSettingsOutput(std::string_view canonical_name) override {
        opened_as_settings.push_back(Normal(canonical_name));
        return OpenOutput(canonical_name);
    }

    HostError FindFolder(std::string_view canonical_name) override {
        std::string path = Normal(canonical_name);
        if (path.size() < 2 || path[1] != ':' || !drives_.contains(path[0]))
            return Fault(HostFailure::NoSuchDrive, HostOperation::Lookup);
        std::string parent = Parent(path);
        if (parent.size() > 2 && !folders_.contains(parent)) return Fault(HostFailure::Missing, HostOperation::Lookup);
        return {};
    }

    HostTransfer Read(int handle, char* buffer, std::size_t size) override {
        read_sizes.push_back(size);
        Handle& h = handles_.at(handle);
        const std::string& content = files_.at(h.path).content;
        std::size_t count = std::min(size, content.size() - std::min(h.position, content.size()));
        std::copy_n(content.data() + h.position, count, buffer);
        h.position += count;
        return {{}, count};
    }

    HostTransfer Write(int handle, const char* data, std::size_t size) override {
        write_sizes.push_back(size);
        Handle& h = handles_.at(handle);
        if (refuse_writes_ != HostFailure::None)
            return {Fault(refuse_writes_, h.device ? HostOperation::DeviceWrite : HostOperation::Write), 0};
        std::size_t count = size;
        if (space_left_) {
            count = std::min(size, *space_left_);
            *space_left_ -= count;
        }
        (h.device ? device_output_[h.path] : h.pending).append(data, count);
        return {{}, count};
    }

    HostError Close(int handle) override {
        Handle h = handles_.at(handle);
        handles_.erase(handle);
        if (HostFailure failure = std::exchange(refuse_next_close_, HostFailure::None); failure != HostFailure::None)
            return Fault(failure, h.device ? HostOperation::DeviceWrite : HostOperation::Commit);
        if (h.output && !h.device) files_[h.path] = File{std::move(h.pending), false, false};
        return {};
    }

    void Abandon(int handle) override { handles_.erase(handle); }
    bool RootByDefault(char drive) override { return drive == 'C' && c_root_by_default_; }

private:
    struct File {
        std::string content;
        bool read_only = false;
        bool device = false;
    };
    struct Handle {
        std::string path;
        bool output = false;
        bool device = false;
        std::string pending;    // output not yet committed
        std::size_t position = 0;  // next byte to read
    };

    static std::string Normal(std::string_view path) {
        std::string out(path);
        std::replace(out.begin(), out.end(), '/', '\\');
        while (out.size() > 3 && out.back() == '\\') out.pop_back();
        return out;
    }
    static std::string Parent(const std::string& path) {
        std::size_t slash = path.find_last_of('\\');
        return slash == std::string::npos || slash < 2 ? path.substr(0, 2) : path.substr(0, slash);
    }

    static HostError Fault(HostFailure failure, HostOperation operation) { return {failure, operation, {}, {}}; }

    // The errors every open shares: the drive, the folder, a folder of the name.
    HostError Check(const std::string& path, HostOperation operation) {
        if (HostFailure failure = std::exchange(fail_next_open_, HostFailure::None); failure != HostFailure::None)
            return Fault(failure, operation);
        if (path.size() < 2 || path[1] != ':' || !drives_.contains(path[0]))
            return Fault(HostFailure::NoSuchDrive, HostOperation::Lookup);
        std::string parent = Parent(path);
        if (parent.size() > 2 && !folders_.contains(parent)) return Fault(HostFailure::Missing, HostOperation::Lookup);
        if (path.size() <= 3 || folders_.contains(path)) return Fault(HostFailure::IsAFolder, operation);
        return {};
    }

    HostOpen Add(Handle handle) {
        bool device = handle.device;
        int number = next_handle_++;
        handles_[number] = std::move(handle);
        return {{}, number, device, handles_[number].path};
    }

    std::map<char, std::string> drives_;
    char current_drive_ = 'C';
    bool c_root_by_default_ = false;
    std::set<std::string> folders_;
    std::map<std::string, File> files_;
    std::map<std::string, std::string> device_output_;
    std::map<int, Handle> handles_;
    int next_handle_ = 3;
    HostFailure fail_next_open_ = HostFailure::None;
    std::optional<std::size_t> space_left_;
    HostFailure refuse_writes_ = HostFailure::None;
    HostFailure refuse_next_close_ = HostFailure::None;
};

}  // namespace quorvex
