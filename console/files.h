#pragma once
// Sequential text files under the file numbers 1 to 15 over the host file
// system. Output reaches the host when a file's 512-byte buffer is full and
// one more byte comes, and at the close, which alone puts it in place of the
// old file; a character device gets each byte at once, and never 0x1A.
// Failures are raised through the ErrorSink, a failed write-out or close
// freeing the number first; calls out of order (a number outside 1 to 15 or
// already open, reading a file open for output or writing one open for
// input) raise 5.
#include <array>
#include <cstddef>
#include <forward_list>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_device.h"
#include "console/file_names.h"
#include "console/program_texts.h"
#include "console/run_time_errors.h"
#include "platform/files/host_files.h"

namespace quorvex {

struct FileConcerned;

// A name made canonical against the host's current drive and the current
// directories of its drives, as OpenFile does. Where a current directory
// could not be had, why is left in directory_error (when given).
CanonicalName CanonicalNameOnHost(std::string_view name, HostFiles& host, HostError* directory_error = nullptr);

enum class FileMode { ForInput, ForOutput };

class Files {
public:
    static constexpr int kMaxFileNumber = 15;
    static constexpr std::size_t kBufferSize = 512;
    static constexpr std::size_t kMaxLineLength = 32766;

    // With a console device, a file opened for output on CON writes through
    // it instead of to the host's terminal device.
    // The standard-error lines give the program's advice in its own words.
    Files(HostFiles& host, ErrorSink& errors, ConsoleDevice* console = nullptr, const ProgramTexts& program = {});
    ~Files();
    // The table's places point into the table: it stays where it was made.
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;

    void OpenFile(std::string_view name, int number, FileMode mode);
    // Opens the program's configuration, whose line names the file it
    // writes, as OpenFile opens a file: read, it is opened as settings,
    // which the host refuses where another user could have chosen what they
    // say; written, a new one is made so that it is not refused so.
    void OpenConfiguration(std::string_view name, int number, FileMode mode);
    void ReadLine(int number, std::string& variable);
    void WriteLine(int number, std::string_view text);
    void CloseFile(int number);
    // Every open file closed as by CloseFile.
    void CloseAllFiles();
    // Every open file given up: output not yet committed is thrown away and
    // the old files stay as they were (the end after an error).
    void AbandonAllFiles();

    bool IsOpen(int number) const;

    // The name, as the utility gave it, of the file last closed for output
    // without a failure (its output in place); "" where none was.
    std::string_view LastWritten() const;

    // Why a name would lead to no file when it is opened, "" where it would
    // lead to one: a name the rules refuse, a drive without a folder, a
    // folder of its path that does not exist, a file's own name that the
    // ninth-character rule changed while the host holds it as typed (with
    // the notes of Advised()), a name that is a folder's. Nothing is opened
    // or made.
    std::string WhyNowhere(std::string_view name);

    // What the closes of this run had to say although they succeeded (a
    // file written while another program kept it locked), one text each,
    // for standard error at the end.
    const std::vector<std::string>& Notices() const { return notices_; }

private:
    // The names of an open file, for the standard-error lines, kept in the
    // room of the file's place; only names too long for it go on the heap.
    class FileNames {
    public:
        static constexpr std::size_t kRoom = 256;

        FileNames() = default;
        FileNames(const FileNames&) = delete;
        FileNames& operator=(const FileNames&) = delete;

        // The room of kRoom bytes the names are kept in.
        void SetRoom(char* room) { room_ = room; }

        // The name as the utility gave it and the canonical one, before the
        // host opens the file; then where the host found it.
        void Keep(std::string_view dos_name, std::string_view canonical);
        void KeepHostPath(std::string_view host_path);

        std::string_view dos_name;
        std::string_view name;       // canonical
        std::string_view host_path;  // where the host found it

    private:
        std::string_view Store(std::string_view text);

        char* room_ = nullptr;
        std::size_t used_ = 0;
        std::forward_list<std::string> more_;  // each a name that did not fit
    };

    // What of a file's place is written only once a file is opened there:
    // the room for its names and its buffer. Held apart from the rest of the
    // places, so that making the table writes little (a page of memory) and
    // a place never used takes none.
    struct FileSpace {
        char names[FileNames::kRoom];
        std::array<char, kBufferSize> buffer;
    };

    // A file under its number. The table holds a place for every number, so
    // that opening a file takes no memory of its own.
    struct OpenFileState {
        bool open = false;
        FileMode mode = FileMode::ForInput;
        int handle = -1;
        bool char_device = false;
        bool console = false;  // CON, written through the console device
        bool configuration = false;  // opened as the program's configuration
        std::size_t length = 0;    // bytes in the buffer
        std::size_t position = 0;  // next byte to take (reading)
        bool at_end = false;       // the end of data has been met (reading)
        FileNames names;
        // Bytes read in, or waiting to go out (kBufferSize of them, in the
        // place's FileSpace); only the first length count.
        char* buffer = nullptr;

        // The file as a standard-error line names it.
        FileConcerned Concerned() const;
    };

    OpenFileState& State(int number, FileMode mode);
    // settings: the file is the program's configuration.
    void Open(std::string_view name, int number, FileMode mode, bool settings);
    // The name made canonical; where the rules refuse it, why, in diagnosis.
    CanonicalName Canonical(std::string_view name, std::string& diagnosis);
    int TakeByte(OpenFileState& file, bool peek);
    void PutByte(int number, OpenFileState& file, char c);
    void WriteOut(int number, OpenFileState& file);
    void GiveUp(int number);
    // Gives the file up, then raises the error with its diagnosis.
    void Fail(int number, const HostError& error);
    void Fail(int number, int error_number);
    // The advice a failure to find a name's file or folder gets, ahead of
    // what the walk met: a component the ninth-character rule changed that
    // the host holds as typed; for an answer that looks like a host path,
    // the DOS name to type (stored: a name the program opens, which its
    // setup stored, so setup is where to type it); for drive C: as the
    // host's root only because its variable is unset, the variable to set
    // (not for the configuration, which is had from the working directory).
    std::string Advised(std::string diagnosis, std::string_view name, const CanonicalName& canonical,
                        const HostError& failure, bool stored, bool configuration);
    // Where a name whose folder exists names a folder (it ends with a
    // separator, or the host holds a folder under it): a file in it to name
    // instead; "" otherwise.
    std::string FolderNamed(std::string_view name, const CanonicalName& canonical);
    // only_last: the file's own name alone.
    std::string LongNameNoteFor(std::string_view name, const CanonicalName& canonical, bool only_last);

    HostFiles& host_;
    ErrorSink& errors_;
    ConsoleDevice* console_;
    const ProgramTexts program_;
    // The number of the file last closed for output, while its place still
    // holds its names (0: none).
    int last_written_ = 0;
    std::vector<std::string> notices_;
    std::array<OpenFileState, kMaxFileNumber + 1> open_;
    std::array<FileSpace, kMaxFileNumber + 1> space_;
};

}  // namespace quorvex
