/* The least a normal-mode run with redirected input and output has to do
 * when it is as careful as quorvex must be on a real host, for bench/run to
 * measure quorvex against: the same system calls, one for one, the same
 * file reads and writes and the same bytes on standard output, written in
 * plain C with nothing else.
 *
 *   - descriptors 0 to 2 looked at with one poll, /dev/null opened onto any
 *     that is closed, so that no file opened later takes a standard stream's
 *     place;
 *   - the ending signals (INT, TERM, HUP, QUIT) and the crash signals (SEGV,
 *     BUS, FPE, ILL, ABRT) handled, each with one sigaction that also returns
 *     the old action, which is put back where it was "ignore"; the handler
 *     removes a new file not yet in place and dies of the signal. SIGPIPE
 *     and SIGXFSZ ignored, so a closed output or a write past the file-size
 *     limit fails as a call;
 *   - the terminal test: standard output asked whether it is a terminal,
 *     standard input examined with one fstat (a regular file is read in
 *     blocks, anything else a byte at a time); a terminal on either side is
 *     not what this program is for (status 2);
 *   - the drives: QUORVEX_DRIVE_C names the root of C: ("/" when unset),
 *     and the working directory (getcwd) below it is C:'s current
 *     directory. Every path is walked from a folder held from the start:
 *     the working directory, opened once as "." before its path is asked
 *     for, or C:'s root, opened once where it is not the working directory;
 *   - links: every path is opened from its held folder with no link allowed
 *     on it (openat2 with RESOLVE_NO_SYMLINKS, a last link refused too),
 *     where a link would have to be walked and judged one by one, against
 *     the user that runs (not benchmarked);
 *   - QUORVEX.CFG opened so, relative to the working directory, and checked
 *     on that descriptor (fstat) to be a regular file with one link (a file
 *     with more links is judged with its folder, as another user who may
 *     write the folder could have linked any file there: not benchmarked);
 *     its first 512-byte block read under a shared lock and the first line
 *     taken;
 *   - "Opening Configuration File", the status menu and the prompt gathered
 *     and written in one write;
 *   - the answer read from standard input up to the carriage return: from a
 *     regular file in one block, then the file offset put back to just after
 *     the carriage return, so that what follows is left for the next
 *     program; from a pipe one byte at a time (reading further would take
 *     bytes that are not ours);
 *   - the display file (C:\PCB\QUORVEX.DAT for an empty configuration line)
 *     mapped onto the host below C:'s root; its folder opened (O_PATH) from
 *     the held folder and held, so that every later step names its files in
 *     that one folder; the file opened there as a path only (O_PATH,
 *     without following a link) and everything about it decided on that
 *     descriptor: its kind (fstat) and whether it may be written
 *     (faccessat on the descriptor, which opens nothing); then replaced: a
 *     new file made unnamed in that folder (O_TMPFILE) and locked (flock),
 *     the new file given the old file's owner, group, access ACL and user
 *     attributes (read through the old file's descriptor, by its
 *     /proc/self/fd path) and permission bits (fchown, llistxattr, fchmod), written, flushed to
 *     disk, named beside the old one (linkat) under the one fixed name
 *     ".<leaf>.new" and renamed over it with the ending signals held
 *     between the two, and the folder flushed. A new file that a kill left
 *     under that name is found by that one name: removed when it is a
 *     leftover (a regular file of the running user's with one link, which
 *     no run holds locked), and the name taken again; else a unique name
 *     is used. No run lists the folder;
 *   - the echoed answer and the confirmation line, gathered and written in
 *     one write at the end.
 *
 * It handles only what the benchmark feeds it: a path on drive C: (or
 * none), written in the host's own spelling, a display file that exists or
 * a folder to make it in, and an answer without editing keys. Anything else
 * ends it with status 2. */
#define _GNU_SOURCE /* AT_EACCESS, syscall */
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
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

static const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
static const int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

/* The new file not yet in place, in the folder open as folder_fd, for the
 * signal handler to remove. */
static char temp[300];
static int folder_fd = -1;
static volatile sig_atomic_t temp_made;

static void OnEndingSignal(int signo) {
    struct sigaction action;
    if (temp_made) unlinkat(folder_fd, temp, 0);
    memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigaction(signo, &action, NULL);
    raise(signo);
}

/* Gives signo its handler, unless it was ignored from the start. */
static void Handle(int signo, void (*handler)(int), const sigset_t* mask) {
    struct sigaction action;
    struct sigaction before;
    memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    action.sa_mask = *mask;
    if (sigaction(signo, &action, &before) != 0) return;
    if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler == SIG_IGN) sigaction(signo, &before, NULL);
}

/* Opens path, relative to the folder open as start, with no symbolic link
 * anywhere on it. */
static int OpenWithoutLinks(int start, const char* path, int flags) {
    struct open_how how;
    memset(&how, 0, sizeof how);
    how.flags = (unsigned long long)flags;
    how.resolve = RESOLVE_NO_SYMLINKS;
    return (int)syscall(SYS_openat2, start, path, &how, sizeof how);
}

/* A name for the new file beside leaf: ".<leaf>.<six letters or digits>",
 * from the clock and the process number. */
static void TempName(const char* leaf) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned long long counter;
    struct timespec now;
    unsigned long long value;
    size_t length;
    clock_gettime(CLOCK_REALTIME, &now);
    value = (unsigned long long)now.tv_nsec ^ ((unsigned long long)now.tv_sec << 30) ^
            ((unsigned long long)getpid() << 20) ^ (++counter * 0x9E3779B97F4A7C15ull);
    length = (size_t)snprintf(temp, sizeof temp, ".%s.", leaf);
    for (int i = 0; i < 6 && length + 1 < sizeof temp; ++i) {
        temp[length++] = kLetters[value % 62];
        value /= 62;
        value ^= value << 13;
    }
    temp[length] = '\0';
}

/* Whether the pending name, which stood for something, may be free now:
 * what it held was the new file of a run killed before its rename (a
 * regular file of the running user's with one link that no run holds
 * locked), and is removed, or it holds nothing any more. Decided on the
 * descriptor of what the name held; anything else is left alone. */
static int FreedIfLeftover(const char* name) {
    struct stat old;
    struct stat now;
    char through_proc[64];
    int freed = 0;
    int file;
    int found = openat(folder_fd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (found < 0) return errno == ENOENT;
    if (fstat(found, &old) == 0 && S_ISREG(old.st_mode) && old.st_uid == geteuid() && old.st_nlink == 1) {
        snprintf(through_proc, sizeof through_proc, "/proc/self/fd/%d", found);
        file = open(through_proc, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (file >= 0 && flock(file, LOCK_EX | LOCK_NB) == 0) {
            if (fstatat(folder_fd, name, &now, AT_SYMLINK_NOFOLLOW) != 0)
                freed = errno == ENOENT;
            else if (now.st_ino == old.st_ino && now.st_dev == old.st_dev)
                freed = unlinkat(folder_fd, name, 0) == 0 || errno == ENOENT;
        }
        if (file >= 0) close(file);
    }
    close(found);
    return freed;
}

/* The old file's access ACL and user attributes, given to the new file: the
 * old file reached through the descriptor it was judged on, which no rename
 * can change. */
static void CopyAttributes(int old_fd, int fd) {
    char old_path[64];
    char names[1024];
    char value[1024];
    ssize_t size;
    snprintf(old_path, sizeof old_path, "/proc/self/fd/%d", old_fd);
    size = listxattr(old_path, names, sizeof names);
    for (ssize_t at = 0; at < size;) {
        const char* name = names + at;
        ssize_t length;
        at += (ssize_t)strlen(name) + 1;
        if (strcmp(name, "system.posix_acl_access") != 0 && strncmp(name, "user.", 5) != 0) continue;
        length = getxattr(old_path, name, value, sizeof value);
        if (length >= 0) (void)fsetxattr(fd, name, value, (size_t)length, 0);
    }
}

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
    char out[1024];
    char line[513];
    char answer[256];
    char path[300];
    char cwd[4096];
    char host[4200];
    char below[4200];
    char leaf[300];
    char file[1024];
    size_t out_length;
    size_t line_length = 0;
    size_t answer_length = 0;
    size_t file_length;
    size_t root_length;
    const char* status;
    const char* root;
    char* slash;
    struct stat st;
    sigset_t mask;
    ssize_t n;
    int seekable;
    int exists;
    int tries;
    int here;
    int start;
    int readable_folder;
    int old_fd = -1;
    mode_t new_mode = 0;
    int fd;
    size_t i;

    {
        struct pollfd streams[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
        if (poll(streams, 3, 0) < 0) Fail("poll");
        for (fd = 0; fd <= 2; ++fd) {
            if ((streams[fd].revents & POLLNVAL) == 0) continue;
            if (open("/dev/null", O_RDWR) != fd) exit(2);
        }
    }

    sigemptyset(&mask);
    for (i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) sigaddset(&mask, kEndingSignals[i]);
    for (i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i)
        Handle(kEndingSignals[i], OnEndingSignal, &mask);
    for (i = 0; i < sizeof kIgnoredSignals / sizeof kIgnoredSignals[0]; ++i)
        Handle(kIgnoredSignals[i], SIG_IGN, &mask);

    if (isatty(1)) exit(2);
    if (fstat(0, &st) != 0) Fail("stdin");
    seekable = S_ISREG(st.st_mode);
    if (S_ISCHR(st.st_mode)) exit(2);

    /* C:'s root, and the working directory below it. */
    root = getenv("QUORVEX_DRIVE_C");
    if (root == NULL || *root == '\0') root = "/";
    root_length = strlen(root);
    while (root_length > 1 && root[root_length - 1] == '/') --root_length;
    /* The working directory held, then its path asked for. */
    here = open(".", O_RDONLY | O_CLOEXEC | O_PATH | O_DIRECTORY);
    if (here < 0) Fail(".");
    if (getcwd(cwd, sizeof cwd) == NULL) Fail("getcwd");
    if (root_length > 1 && (strncmp(cwd, root, root_length) != 0 || (cwd[root_length] != '/' && cwd[root_length] != '\0')))
        exit(2);

    /* From the working directory. A path with a link on it would be walked
     * link by link, and a file with more than one link judged with its
     * folder; neither is benchmarked. */
    fd = OpenWithoutLinks(here, "QUORVEX.CFG", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) Fail("QUORVEX.CFG");
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) exit(2);
    /* Read under a shared lock, so that no run writing it in place is met
     * half way. */
    (void)flock(fd, LOCK_SH | LOCK_NB);
    n = read(fd, line, 512);
    if (n < 0) Fail("QUORVEX.CFG");
    close(fd);
    while (line_length < (size_t)n && line[line_length] != '\r') ++line_length;
    line[line_length] = '\0';
    /* A longer path would not fit the confirmation row; not benchmarked. */
    if (line_length > 38) exit(2);

    memcpy(out, kOpening, sizeof kOpening - 1);
    memcpy(out + sizeof kOpening - 1, kMenu, sizeof kMenu - 1);
    WriteAll(1, out, sizeof kOpening - 1 + sizeof kMenu - 1);

    {
        char block[4096];
        size_t taken = 0;
        size_t have = 0;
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

    status = answer;
    if (answer_length == 1 && answer[0] >= '1' && answer[0] <= '5') status = kStatus[answer[0] - '1'];
    strcpy(path, line_length == 0 ? "C:\\PCB\\QUORVEX.DAT" : line);

    /* C:\PCB\QUORVEX.DAT -> PCB and QUORVEX.DAT below C:'s root, and the
     * host path <C:'s root>/PCB/QUORVEX.DAT for messages. */
    if ((path[0] != 'C' && path[0] != 'c') || path[1] != ':' || path[2] != '\\') exit(2);
    snprintf(below, sizeof below, "%s", path + 3);
    for (i = 0; below[i] != '\0'; ++i)
        if (below[i] == '\\') below[i] = '/';
    if (snprintf(host, sizeof host, "%.*s/%s", (int)(root_length == 1 ? 0 : root_length), root, below) >=
        (int)sizeof host)
        exit(2);
    slash = strrchr(below, '/');
    if (slash == NULL || slash == below || strlen(slash + 1) >= sizeof leaf - 16) exit(2);
    *slash = '\0';
    strcpy(leaf, slash + 1);

    file_length = (size_t)snprintf(file, sizeof file,
                                   "@X09Quorvex 1.0\xE1"
                                   "F -- Lumiquest\r\n"
                                   "@X0AWritten by Torvalen of Tamberlune BBS \xFE 305-555-0142\r\n"
                                   " \r\n"
                                   "@X0BYour SysOp is: \r\n"
                                   "%s\r\n",
                                   status);

    /* The walk starts from C:'s root: the working directory where it is the
     * root, else the root opened once. The folder is held open, so that
     * every later step names its files in that one folder, whatever is
     * renamed on the way to it; the file is opened as a path only and
     * judged on that descriptor. */
    start = here;
    if (strlen(cwd) != root_length || strncmp(cwd, root, root_length) != 0) {
        char root_path[4096];
        snprintf(root_path, sizeof root_path, "%.*s", (int)root_length, root);
        start = open(root_path, O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (start < 0) Fail(root_path);
    }
    folder_fd = OpenWithoutLinks(start, below, O_RDONLY | O_CLOEXEC | O_PATH | O_DIRECTORY);
    if (folder_fd < 0) Fail(below);
    old_fd = openat(folder_fd, leaf, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_PATH);
    exists = old_fd >= 0;
    if (!exists && errno != ENOENT) Fail(host);
    if (exists && (fstat(old_fd, &st) != 0 || !S_ISREG(st.st_mode) ||
                   faccessat(old_fd, "", W_OK, AT_EACCESS | AT_EMPTY_PATH) != 0))
        exit(2);
    /* The umask asked only for a file about to be made: an existing file's
     * new copy takes the old one's bits. */
    if (!exists) {
        mode_t mask_bits = umask(0);
        umask(mask_bits);
        new_mode = 0666 & ~mask_bits;
    }
    /* The new file unnamed until it replaces the old one (O_TMPFILE), which
     * root can name through its descriptor, and locked while it is ours. */
    (void)geteuid();
    fd = openat(folder_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) Fail(below);
    (void)flock(fd, LOCK_EX | LOCK_NB);
    /* A descriptor that can flush the folder at the end. */
    readable_folder = openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable_folder < 0) Fail(below);
    if (exists) {
        if (fchown(fd, st.st_uid, st.st_gid) != 0) Fail("fchown");
        CopyAttributes(old_fd, fd);
        if (fchmod(fd, st.st_mode & 0777) != 0) Fail("fchmod");
        close(old_fd);
    } else {
        if (fchmod(fd, new_mode) != 0) Fail("fchmod");
    }
    WriteAll(fd, file, file_length);
    if (fsync(fd) != 0) Fail("fsync");
    /* Named just before the rename, with the ending signals held from there
     * on, so that no signal leaves the name behind between the two. */
    {
        sigset_t ending;
        sigset_t before;
        char through_proc[64];
        sigemptyset(&ending);
        sigaddset(&ending, SIGHUP);
        sigaddset(&ending, SIGINT);
        sigaddset(&ending, SIGQUIT);
        sigaddset(&ending, SIGTERM);
        sigprocmask(SIG_BLOCK, &ending, &before);
        snprintf(through_proc, sizeof through_proc, "/proc/self/fd/%d", fd);
        /* The pending name first, again once a leftover under it is
         * removed, else unique names. */
        int pending = 1;
        int judged = 0;
        for (tries = 0;; ++tries) {
            int linked;
            if (pending)
                snprintf(temp, sizeof temp, ".%s.new", leaf);
            else
                TempName(leaf);
            linked = linkat(fd, "", folder_fd, temp, AT_EMPTY_PATH);
            if (linked != 0 && errno != EEXIST)
                linked = linkat(AT_FDCWD, through_proc, folder_fd, temp, AT_SYMLINK_FOLLOW);
            if (linked == 0) break;
            if (errno != EEXIST || tries == 100) Fail(temp);
            pending = pending && !judged && FreedIfLeftover(temp);
            judged = 1;
        }
        temp_made = 1;
        if (renameat(folder_fd, temp, folder_fd, leaf) != 0) Fail("rename");
        temp_made = 0;
        sigprocmask(SIG_SETMASK, &before, NULL);
    }
    if (close(fd) != 0) Fail("close");
    if (fsync(readable_folder) != 0) Fail("fsync");
    close(readable_folder);
    close(folder_fd);
    if (start != here) close(start);

    /* The echoed answer and the confirmation. */
    out_length = 0;
    memcpy(out, answer, answer_length);
    out_length += answer_length;
    memcpy(out + out_length, "\r\n", 2);
    out_length += 2;
    memcpy(out + out_length, kExported, sizeof kExported - 1);
    out_length += sizeof kExported - 1;
    memcpy(out + out_length, path, strlen(path));
    out_length += strlen(path);
    memcpy(out + out_length, "\r\n", 2);
    out_length += 2;
    WriteAll(1, out, out_length);
    close(here);
    return 0;
}
