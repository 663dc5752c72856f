/* The least a normal-mode run with redirected input and output has to do,
 * for bench/whole_run to time quorvex against: the same file reads and
 * writes and the same bytes on standard output, with nothing else.
 *
 *   - "Opening Configuration File", then QUORVEX.CFG in the working
 *     directory opened, its first 512-byte block read, the first line taken;
 *   - the status menu and the prompt in as few writes as the prompt allows;
 *   - the answer read from standard input up to the carriage return: from a
 *     regular file in one block, then the file offset put back to just after
 *     the carriage return, so that what follows is left for the next
 *     program; from a pipe one byte at a time (reading further would take
 *     bytes that are not ours);
 *   - the five-line display file written as quorvex writes it: to a new file
 *     beside the old one, flushed to disk, put in its place, the folder
 *     flushed, the old file's permission bits kept;
 *   - the confirmation line.
 *
 * It handles only what the benchmark feeds it: a path on drive C: (or none),
 * mapped through QUORVEX_DRIVE_C as quorvex maps it, and an answer without
 * editing keys. Anything else ends it with status 2. */
#define _GNU_SOURCE /* mkostemp */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char kOpening[] = "Opening Configuration File\r\n";

static const char kMenu[] =
    "Zentaphor -- By Torvalen\r\n"
    "Quorvex 1.0\xE1"
    "F -- Compiled on 12-18-91\r\n"
    "\r\n"
    "List Of Things You Are Doing\r\n"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\r\n"
    "\r\n"
    "1) Sleeping.               \r\n"
    "2) Around.                 \r\n"
    "3) At work.                \r\n"
    "4) Available for chat.     \r\n"
    "5) Unavailable for chat.   \r\n"
    "\r\n"
    "Enter 1-5, or you can enter your own text.\r\n"
    "\r\n"
    "What is your status, SysOp? ";

/* 39 characters from column 1, then blanks to the next 14-column zone. */
static const char kExported[] = "Quorvex info successfully exported to:    ";

static const char* const kStatus[5] = {
    "Sleeping.", "Around.", "At work.", "Available for chat.", "Unavailable for chat.",
};

static void Fail(const char* what) {
    perror(what);
    exit(2);
}

static void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) Fail("write");
        data += n;
        size -= (size_t)n;
    }
}

int main(void) {
    char line[513];
    char answer[256];
    char path[300];
    char host[4096];
    char temp[4200];
    char folder[4096];
    char file[1024];
    size_t line_length = 0;
    size_t answer_length = 0;
    size_t file_length;
    const char* status;
    const char* root;
    char* slash;
    mode_t mode;
    struct stat st;
    ssize_t n;
    int fd;
    size_t i;

    WriteAll(1, kOpening, sizeof kOpening - 1);

    fd = open("QUORVEX.CFG", O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail("QUORVEX.CFG");
    n = read(fd, line, 512);
    if (n <= 0) Fail("QUORVEX.CFG");
    close(fd);
    while (line_length < (size_t)n && line[line_length] != '\r') ++line_length;
    line[line_length] = '\0';
    /* A longer path would not fit the confirmation row; not benchmarked. */
    if (line_length > 38) exit(2);

    WriteAll(1, kMenu, sizeof kMenu - 1);

    {
        char block[512];
        size_t taken = 0;
        size_t have = 0;
        int seekable = fstat(0, &st) == 0 && S_ISREG(st.st_mode);
        for (;;) {
            char c;
            if (taken == have) {
                n = read(0, block, seekable ? sizeof block : 1);
                if (n <= 0) Fail("stdin");
                have = (size_t)n;
                taken = 0;
            }
            c = block[taken++];
            if (c == '\r') break;
            if (c == '\n') continue;
            if (answer_length == 255 || (unsigned char)c < 32) exit(2);
            answer[answer_length++] = c;
        }
        if (seekable && taken < have && lseek(0, (off_t)taken - (off_t)have, SEEK_CUR) < 0) Fail("lseek");
    }
    answer[answer_length] = '\0';
    {
        char echo[258];
        memcpy(echo, answer, answer_length);
        memcpy(echo + answer_length, "\r\n", 2);
        WriteAll(1, echo, answer_length + 2);
    }

    status = answer;
    if (answer_length == 1 && answer[0] >= '1' && answer[0] <= '5') status = kStatus[answer[0] - '1'];
    strcpy(path, line_length == 0 ? "C:\\PCB\\QUORVEX.DAT" : line);

    /* C:\PCB\QUORVEX.DAT -> <QUORVEX_DRIVE_C>/PCB/QUORVEX.DAT */
    if ((path[0] != 'C' && path[0] != 'c') || path[1] != ':' || path[2] != '\\') exit(2);
    root = getenv("QUORVEX_DRIVE_C");
    if (root == NULL || *root == '\0') root = "";
    snprintf(host, sizeof host, "%s/%s", root, path + 3);
    for (i = strlen(root); host[i] != '\0'; ++i)
        if (host[i] == '\\') host[i] = '/';
    strcpy(folder, host);
    slash = strrchr(folder, '/');
    if (slash == NULL) exit(2);
    *slash = '\0';
    snprintf(temp, sizeof temp, "%s/.%s.XXXXXX", folder, slash + 1);

    file_length = (size_t)snprintf(file, sizeof file,
                                   "@X09Quorvex 1.0\xE1"
                                   "F -- Lumiquest\r\n"
                                   "@X0AWritten by Torvalen of Tamberlune BBS \xFE 305-555-0142\r\n"
                                   " \r\n"
                                   "@X0BYour SysOp is: \r\n"
                                   "%s\r\n",
                                   status);

    if (stat(host, &st) == 0) {
        mode = st.st_mode & 0777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fd = mkostemp(temp, O_CLOEXEC);
    if (fd < 0) Fail(temp);
    if (fchmod(fd, mode) != 0) Fail("fchmod");
    WriteAll(fd, file, file_length);
    if (fsync(fd) != 0) Fail("fsync");
    if (close(fd) != 0) Fail("close");
    if (rename(temp, host) != 0) Fail("rename");
    fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail(folder);
    if (fsync(fd) != 0) Fail("fsync");
    close(fd);

    {
        char confirmation[sizeof kExported + sizeof path + 2];
        size_t length = sizeof kExported - 1;
        size_t path_length = strlen(path);
        memcpy(confirmation, kExported, length);
        memcpy(confirmation + length, path, path_length);
        memcpy(confirmation + length + path_length, "\r\n", 2);
        WriteAll(1, confirmation, length + path_length + 2);
    }
    return 0;
}
