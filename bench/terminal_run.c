/* quorvex on a pseudo-terminal, as a user at a terminal meets it, against
 * the least a program can do there, in one interleaved run:
 *   - exec to the prompt drawn: from the start of the program until the
 *     terminal has received every byte the program sends before it waits for
 *     the first key, against the floor (this driver started with --floor):
 *     a program that does what any program must that asks the terminal what
 *     quorvex asks it: it sets the terminal's modes so that the replies
 *     can be read, sends the same queries in one write (those quorvex sent
 *     for this TERM, learnt from its first run: every byte up to its device
 *     attributes request, which the terminal answers last), waits for the
 *     device attributes reply, then writes the rest of the same bytes in one
 *     write;
 *   - key to echo: from a key written to the terminal until its echo comes
 *     back, against a program that reads a key and writes it back at once
 *     in raw mode (this driver with --echo).
 *
 *   terminal_run [--runs N] [--keys K] PROGRAM
 *   terminal_run --trace FILE PROGRAM   one run under strace -T -o FILE
 *
 * The terminal is 80 by 25, TERM=xterm, LANG=C.UTF-8, in a board folder
 * like bench/whole_run's (QUORVEX_DRIVE_C, an empty QUORVEX.CFG line). This
 * driver answers as a terminal does: the cursor position query (ESC [ 6 n)
 * with row 1, column 1, and the device attributes request (ESC [ c) as a
 * VT220-like terminal; other queries go unanswered, as on a terminal that
 * does not know them. The bytes of the first paint are learnt from a first
 * run that waits until the terminal has been quiet for 300 ms; every timed
 * run, the floor's too, must bring the terminal the same bytes.
 *
 * Each of N rounds starts both programs, in turn (the order alternating), and
 * times each to its first paint; then types K keys into each in turn, the
 * order alternating, each timed to its echo. The figures are the medians of
 * the per-round (per-key) ratios, with their spread (25th to 75th
 * percentile). Both programs run from copies in the board folder.
 *
 * The trace mode runs PROGRAM once under strace, waits until its paint is
 * quiet, types one key and waits again, so that bench/run can count the
 * writes before the first wait for a key (the one that lasts) and the calls
 * that read and set the terminal's modes. */
#define _GNU_SOURCE /* posix_openpt, ptsname, mkdtemp, realpath */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "figure.h" /* the summary lines */

enum {
    kMaxPaint = 65536,
    kMaxOutput = 1 << 20,
    kMaxRounds = 1000,
    kMaxKeys = 200,
    kQuietMs = 300,
    kTimeoutMs = 5000,
    kPeakRuns = 5
};

static const double kGoalPaint = 1.2;
static const double kGoalEcho = 1.1;
/* The window's size costs little: the first paint in a large window against
 * the one in 80 by 25, and the peak memory in a huge one over 80 by 25's. */
static const double kGoalLargePaint = 1.5;
static const long kGoalHugeExtraKib = 2048;

static char board[4096];
static char drive[4200];
static char* env[5];

static void Die(const char* what, const char* detail) {
    fprintf(stderr, "terminal_run: %s%s%s\n", what, detail ? " " : "", detail ? detail : "");
    exit(1);
}

static double Now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec / 1e6;
}

static void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            Die("cannot write to the terminal", NULL);
        }
        data += n;
        size -= (size_t)n;
    }
}

/* A program on a terminal of its own. */
struct Session {
    int master;
    pid_t pid;
    char out[kMaxOutput];
    size_t length;      /* bytes received */
    size_t scanned;     /* bytes looked at for queries */
    double attributes;  /* when the device attributes request was answered */
};

/* The window of the terminals started from now on. */
static unsigned short window_rows = 25;
static unsigned short window_columns = 80;

/* Starts argv on a new pseudo-terminal, as the leader of a new session
 * whose controlling terminal it is. */
static void Start(struct Session* s, char* const* argv) {
    struct winsize size = {window_rows, window_columns, 0, 0};
    const char* name;
    s->length = 0;
    s->scanned = 0;
    s->attributes = 0;
    s->master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (s->master < 0 || grantpt(s->master) != 0 || unlockpt(s->master) != 0) Die("no pseudo-terminal", NULL);
    name = ptsname(s->master);
    if (name == NULL) Die("no pseudo-terminal name", NULL);
    if (ioctl(s->master, TIOCSWINSZ, &size) != 0) Die("cannot size the terminal", NULL);
    s->pid = fork();
    if (s->pid < 0) Die("cannot fork", NULL);
    if (s->pid == 0) {
        int slave;
        setsid();
        slave = open(name, O_RDWR);
        if (slave < 0 || dup2(slave, 0) < 0 || dup2(slave, 1) < 0 || dup2(slave, 2) < 0) _exit(126);
        if (slave > 2) close(slave);
        execve(argv[0], argv, env);
        _exit(127);
    }
}

static void Stop(struct Session* s) {
    int status;
    kill(s->pid, SIGKILL);
    while (waitpid(s->pid, &status, 0) < 0 && errno == EINTR) {
    }
    close(s->master);
}

/* Answers the queries among the bytes received since the last look. */
static void Answer(struct Session* s) {
    static const char kCursorQuery[] = "\x1b[6n";
    static const char kAttributesQuery[] = "\x1b[c";
    static const char kCursorReport[] = "\x1b[1;1R";
    static const char kAttributes[] = "\x1b[?62;22c";
    while (s->scanned < s->length) {
        const char* at = s->out + s->scanned;
        size_t left = s->length - s->scanned;
        if (left >= 4 && memcmp(at, kCursorQuery, 4) == 0) {
            WriteAll(s->master, kCursorReport, sizeof kCursorReport - 1);
            s->scanned += 4;
        } else if (left >= 3 && memcmp(at, kAttributesQuery, 3) == 0) {
            WriteAll(s->master, kAttributes, sizeof kAttributes - 1);
            s->attributes = Now();
            s->scanned += 3;
        } else if (at[0] == '\x1b' && left < 4) {
            return; /* perhaps a query not yet whole */
        } else {
            ++s->scanned;
        }
    }
}

/* Reads what the program sends, answering queries, until it has sent want
 * bytes in all (want 0: until it has been quiet for quiet_ms). Returns the
 * time the last byte came. */
static double Receive(struct Session* s, size_t want, int quiet_ms) {
    double last = Now();
    double deadline = last + kTimeoutMs;
    while (want == 0 || s->length < want) {
        struct pollfd ready = {s->master, POLLIN, 0};
        int wait = want == 0 ? quiet_ms : (int)(deadline - Now());
        int n;
        if (wait < 0) wait = 0;
        n = poll(&ready, 1, wait);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Die("poll failed", NULL);
        if (n == 0) {
            if (want == 0) break;
            Die("the program sent fewer bytes than in its first run", NULL);
        }
        {
            ssize_t got = read(s->master, s->out + s->length, sizeof s->out - s->length);
            if (got <= 0) Die("the program left the terminal", NULL);
            last = Now();
            s->length += (size_t)got;
            if (s->length == sizeof s->out) Die("too many bytes", NULL);
        }
        Answer(s);
    }
    return last;
}

/* Writes a key and waits for its echo: bytes that hold the key. */
static double Echo(struct Session* s, char key) {
    size_t from = s->length;
    double start = Now();
    WriteAll(s->master, &key, 1);
    for (;;) {
        Receive(s, s->length + 1, 0);
        if (memchr(s->out + from, key, s->length - from) != NULL) return Now() - start;
    }
}

/* Reads what the program sends, answering queries, until text has come. */
static void ReceiveText(struct Session* s, const char* text) {
    while (memmem(s->out, s->length, text, strlen(text)) == NULL) Receive(s, s->length + 1, 0);
}

/* Reads what the program sends until no one holds the terminal open any
 * more (the program and its tracer have ended), and reaps it; its exit
 * status. */
static int RunToEnd(struct Session* s) {
    double deadline = Now() + kTimeoutMs;
    int status = 0;
    for (;;) {
        struct pollfd ready = {s->master, POLLIN, 0};
        char bytes[65536];
        int wait = (int)(deadline - Now());
        int n;
        if (wait <= 0) Die("the program did not end", NULL);
        n = poll(&ready, 1, wait);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Die("poll failed", NULL);
        if (n > 0 && read(s->master, bytes, sizeof bytes) <= 0) break;
    }
    while (waitpid(s->pid, &status, 0) < 0)
        if (errno != EINTR) Die("waitpid failed", NULL);
    close(s->master);
    return status;
}

/* --peak FILE PROGRAM: runs PROGRAM traced (ptrace), stops it at its exit to
 * write its memory's high-water mark (VmHWM, in KiB) to FILE, and ends as it
 * ended. The high-water mark is the program's own, from its exec on. Where
 * tracing is refused, FILE gets -1 and PROGRAM runs untraced in this
 * process's place. */
static int TracedPeak(const char* file, char* const* argv) {
    int status = 0;
    pid_t pid = fork();
    if (pid < 0) return 125;
    if (pid == 0) {
        if (ptrace(PTRACE_TRACEME, 0, NULL, NULL) != 0) _exit(126);
        execve(argv[0], argv, environ);
        _exit(127);
    }
    if (waitpid(pid, &status, 0) < 0) return 125;
    if (!WIFSTOPPED(status)) {
        int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            dprintf(fd, "-1\n");
            close(fd);
        }
        execve(argv[0], argv, environ);
        return 127;
    }
    if (ptrace(PTRACE_SETOPTIONS, pid, NULL, (void*)(long)(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL)) != 0) return 125;
    if (ptrace(PTRACE_CONT, pid, NULL, NULL) != 0) return 125;
    for (;;) {
        int deliver = 0;
        if (waitpid(pid, &status, 0) < 0) return 125;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            char path[64];
            char text[4096];
            const char* at;
            long kib = -1;
            ssize_t n;
            int fd;
            snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
            fd = open(path, O_RDONLY | O_CLOEXEC);
            n = fd < 0 ? -1 : read(fd, text, sizeof text - 1);
            if (fd >= 0) close(fd);
            text[n > 0 ? n : 0] = '\0';
            at = strstr(text, "VmHWM:");
            if (at != NULL) kib = strtol(at + 6, NULL, 10);
            fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0) {
                dprintf(fd, "%ld\n", kib);
                close(fd);
            }
        } else if (WSTOPSIG(status) != SIGTRAP) {
            deliver = WSTOPSIG(status);
        }
        if (ptrace(PTRACE_CONT, pid, NULL, (void*)(long)deliver) != 0) return 125;
    }
}

static int CompareDoubles(const void* a, const void* b) {
    double x = *(const double*)a;
    double y = *(const double*)b;
    return (x > y) - (x < y);
}

static double Percentile(double* values, int count, double p) {
    double at;
    int low;
    int high;
    qsort(values, (size_t)count, sizeof(double), CompareDoubles);
    at = p * (double)(count - 1);
    low = (int)at;
    high = low + 1 < count ? low + 1 : count - 1;
    return values[low] + (values[high] - values[low]) * (at - (double)low);
}

static void Copy(const char* from, const char* to) {
    char buffer[65536];
    int in = open(from, O_RDONLY | O_CLOEXEC);
    int out = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
    if (in < 0 || out < 0) Die("cannot copy", from);
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0) Die("cannot read", from);
        if (n == 0) break;
        WriteAll(out, buffer, (size_t)n);
    }
    if (close(out) != 0) Die("cannot copy", from);
    close(in);
}

/* Reads the terminal until the device attributes reply (ESC [ ? ... c) has
 * come whole, or a second has passed. */
static void AwaitAttributes(void) {
    char reply[256];
    size_t length = 0;
    double deadline = Now() + 1000;
    for (;;) {
        struct pollfd ready = {0, POLLIN, 0};
        int wait = (int)(deadline - Now());
        ssize_t n;
        if (wait <= 0 || poll(&ready, 1, wait) <= 0) return;
        n = read(0, reply + length, sizeof reply - 1 - length);
        if (n <= 0) return;
        length += (size_t)n;
        reply[length] = '\0';
        {
            const char* at = strstr(reply, "\x1b[?");
            if (at != NULL && strchr(at, 'c') != NULL) return;
        }
        if (length == sizeof reply - 1) length = 0;
    }
}

/* The references. --floor QUERIES PAINT: the terminal's modes set for
 * reading its replies, the queries in one write, the wait for the device
 * attributes reply, the paint in one write, then a wait for a key. --echo:
 * raw mode, then every key written back at once. */
static int Reference(int argc, char** argv) {
    if (argc >= 4 && strcmp(argv[1], "--peak") == 0) return TracedPeak(argv[2], argv + 3);
    if (argc == 4 && strcmp(argv[1], "--floor") == 0) {
        struct termios modes;
        char key;
        if (tcgetattr(0, &modes) != 0) return 2;
        modes.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
        modes.c_cc[VMIN] = 1;
        modes.c_cc[VTIME] = 0;
        if (tcsetattr(0, TCSANOW, &modes) != 0) return 2;
        if (argv[2][0] != '\0') {
            WriteAll(1, argv[2], strlen(argv[2]));
            AwaitAttributes();
        }
        WriteAll(1, argv[3], strlen(argv[3]));
        while (read(0, &key, 1) < 0 && errno == EINTR) {
        }
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "--echo") == 0) {
        struct termios modes;
        char key;
        if (tcgetattr(0, &modes) != 0) return 2;
        cfmakeraw(&modes);
        if (tcsetattr(0, TCSANOW, &modes) != 0) return 2;
        WriteAll(1, "> ", 2);
        for (;;) {
            ssize_t n = read(0, &key, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return 0;
            WriteAll(1, &key, 1);
        }
    }
    return -1;
}

/* The window's size: the first paint in a 1000 by 1000 window against the
 * one in 80 by 25, timed from the device attributes reply (the end of the
 * start's wait, which is the terminal's) to the paint's last byte, in
 * rounds that take each size in turn (the order alternating), each paint
 * brought the same bytes as a first run of its size; and the peak memory of
 * a whole run (the paint, the answer "1" and Enter, the end) in a 10000 by
 * 10000 window against 80 by 25, the most of kPeakRuns traced runs each. */
static void WindowFigures(char* program, char* self, int rounds) {
    static struct Session session;
    static char first[2][kMaxOutput];
    static double paint_ms[2][kMaxRounds];
    static double ratio[kMaxRounds];
    static const unsigned short kPaintSizes[2][2] = {{25, 80}, {1000, 1000}};
    static const unsigned short kPeakSizes[2][2] = {{25, 80}, {10000, 10000}};
    size_t first_length[2];
    long peak[2] = {-1, -1};
    int traced_ok = 1;
    char peak_file[4300];
    char* alone[] = {program, NULL};
    char* traced[] = {self, (char*)"--peak", peak_file, program, NULL};
    char measured[200];
    char goal[160];
    double median;
    int met;

    for (int k = 0; k < 2; ++k) {
        window_rows = kPaintSizes[k][0];
        window_columns = kPaintSizes[k][1];
        Start(&session, alone);
        Receive(&session, 0, kQuietMs);
        Stop(&session);
        first_length[k] = session.length;
        memcpy(first[k], session.out, session.length);
    }
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < 2; ++i) {
            int k = (i + round) % 2;
            window_rows = kPaintSizes[k][0];
            window_columns = kPaintSizes[k][1];
            Start(&session, alone);
            paint_ms[k][round] = Receive(&session, first_length[k], 0) - session.attributes;
            if (session.attributes == 0 || memcmp(session.out, first[k], first_length[k]) != 0)
                Die("a first paint differed from the first run's of its window", NULL);
            Stop(&session);
        }
        ratio[round] = paint_ms[1][round] / paint_ms[0][round];
    }

    snprintf(peak_file, sizeof peak_file, "%s/peak.txt", board);
    for (int run = 0; run < kPeakRuns; ++run) {
        for (int k = 0; k < 2; ++k) {
            char text[32] = "";
            int fd;
            ssize_t n;
            long kib;
            window_rows = kPeakSizes[k][0];
            window_columns = kPeakSizes[k][1];
            unlink(peak_file);
            Start(&session, traced);
            ReceiveText(&session, "SysOp? ");
            WriteAll(session.master, "1\r", 2);
            if (RunToEnd(&session) != 0) Die("a traced run on the terminal did not end with status 0", NULL);
            fd = open(peak_file, O_RDONLY | O_CLOEXEC);
            n = fd < 0 ? -1 : read(fd, text, sizeof text - 1);
            if (fd >= 0) close(fd);
            text[n > 0 ? n : 0] = '\0';
            kib = strtol(text, NULL, 10);
            if (kib == -1) traced_ok = 0;
            if (kib == 0) Die("no peak memory of a traced run on the terminal", NULL);
            if (kib > peak[k]) peak[k] = kib;
        }
    }
    unlink(peak_file);
    window_rows = 25;
    window_columns = 80;

    printf("  the window's size: %d rounds of the first paint, the most of %d traced runs for the peaks\n", rounds,
           kPeakRuns);
    median = Percentile(ratio, rounds, 0.5);
    met = median <= kGoalLargePaint;
    printf("  first paint (from the device attributes reply to its last byte), 1000 by 1000 against 80 by 25:\n"
           "    %.3f ms against %.3f ms: %.3f times (%.3f - %.3f)   at most %.2f times: %s\n",
           Percentile(paint_ms[1], rounds, 0.5), Percentile(paint_ms[0], rounds, 0.5), median,
           Percentile(ratio, rounds, 0.25), Percentile(ratio, rounds, 0.75), kGoalLargePaint, met ? "met" : "MISSED");
    snprintf(measured, sizeof measured, "%.3f times (%.3f to %.3f); %.3f ms against %.3f ms", median,
             Percentile(ratio, rounds, 0.25), Percentile(ratio, rounds, 0.75), Percentile(paint_ms[1], rounds, 0.5),
             Percentile(paint_ms[0], rounds, 0.5));
    snprintf(goal, sizeof goal, "at most %.1f times the 80 by 25 one", kGoalLargePaint);
    Figure("first paint in a 1000 by 1000 window against 80 by 25", measured, goal, met);
    if (!traced_ok) {
        printf("  peak memory of a run, 10000 by 10000 against 80 by 25: not measured: tracing (ptrace) is refused"
               " here\n");
        return;
    }
    met = peak[1] <= peak[0] + kGoalHugeExtraKib;
    printf("  peak memory of a run, 10000 by 10000 against 80 by 25: %ld KiB against %ld KiB   at most %ld KiB: %s\n",
           peak[1], peak[0], peak[0] + kGoalHugeExtraKib, met ? "met" : "MISSED");
    snprintf(measured, sizeof measured, "%ld KiB against %ld KiB (%+ld KiB)", peak[1], peak[0], peak[1] - peak[0]);
    snprintf(goal, sizeof goal, "at most the 80 by 25 run's plus %ld KiB", kGoalHugeExtraKib);
    Figure("peak memory of a run in a 10000 by 10000 window against 80 by 25", measured, goal, met);
}

int main(int argc, char** argv) {
    static struct Session program;
    static struct Session reference;
    static double paint_ratio[kMaxRounds];
    static double echo_ratio[kMaxRounds * kMaxKeys];
    static double paint_ms[2][kMaxRounds];
    static double echo_ms[2][kMaxRounds * kMaxKeys];
    static char paint[kMaxPaint + 1];
    static char written[kMaxPaint + 1];
    static char queries[kMaxPaint + 1];
    const char* drawn = "";
    size_t written_length = 0;
    char self[4096];
    char program_real[4096];
    char program_copy[4200];
    char self_copy[4200];
    const char* trace = NULL;
    const char* program_path = NULL;
    size_t paint_length;
    int runs = 100;
    int keys = 40;
    int echoes = 0;
    int reference_status = Reference(argc, argv);
    if (reference_status >= 0) return reference_status;

    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = atoi(argv[++i]);
        else if (strcmp(argv[i], "--keys") == 0 && i + 1 < argc)
            keys = atoi(argv[++i]);
        else if (strcmp(argv[i], "--trace") == 0 && i + 1 < argc)
            trace = argv[++i];
        else
            program_path = argv[i];
    }
    if (program_path == NULL || runs < 1 || runs > kMaxRounds || keys < 1 || keys > kMaxKeys) {
        fprintf(stderr, "usage: terminal_run [--runs N] [--keys K] PROGRAM\n"
                        "       terminal_run --trace FILE PROGRAM\n");
        return 2;
    }
    if (realpath(program_path, program_real) == NULL) Die("no program", program_path);
    program_path = program_real;
    {
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) Die("cannot find myself", NULL);
        self[n] = '\0';
    }

    snprintf(board, sizeof board, "%s/quorvex-terminal-XXXXXX", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    if (mkdtemp(board) == NULL || chdir(board) != 0 || mkdir("PCB", 0755) != 0) Die("cannot make a board folder", NULL);
    {
        int fd = open("QUORVEX.CFG", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || write(fd, "\r\n", 2) != 2 || close(fd) != 0) Die("cannot write QUORVEX.CFG", NULL);
    }
    if (snprintf(drive, sizeof drive, "QUORVEX_DRIVE_C=%s", board) >= (int)sizeof drive) Die("too long:", board);
    env[0] = drive;
    env[1] = (char*)"TERM=xterm";
    env[2] = (char*)"LANG=C.UTF-8";
    env[3] = (char*)"PATH=/usr/bin:/bin";
    env[4] = NULL;
    snprintf(program_copy, sizeof program_copy, "%s/program", board);
    snprintf(self_copy, sizeof self_copy, "%s/reference", board);

    if (trace != NULL) {
        char* traced[] = {(char*)"/usr/bin/strace", (char*)"-T", (char*)"-s", (char*)"256", (char*)"-o",
                          (char*)trace, (char*)program_path, NULL};
        Start(&program, traced);
        Receive(&program, 0, kQuietMs);
        WriteAll(program.master, "a", 1);
        Receive(&program, 0, kQuietMs);
        Stop(&program);
        unlink("QUORVEX.CFG");
        rmdir("PCB");
        if (chdir("/") == 0) rmdir(board);
        return 0;
    }

    Copy(program_path, program_copy);
    Copy(self, self_copy);
    {
        char* alone[] = {program_copy, NULL};
        Start(&program, alone);
        Receive(&program, 0, kQuietMs);
        Stop(&program);
        paint_length = program.length;
        if (paint_length > kMaxPaint) Die("too many bytes before the first key wait", NULL);
        memcpy(paint, program.out, paint_length);
        paint[paint_length] = '\0';
        if (paint_length == 0 || strlen(paint) != paint_length) Die("no first paint, or one with a NUL", NULL);
        /* What the program wrote: the terminal's output turned each line
         * feed into CR LF, so the CR before every line feed is taken out
         * again. */
        for (size_t i = 0; i < paint_length; ++i) {
            if (paint[i] == '\n' && (written_length == 0 || written[written_length - 1] != '\r'))
                Die("a line feed came without the carriage return the terminal puts before it", NULL);
            if (paint[i] == '\n') --written_length;
            written[written_length++] = paint[i];
        }
        written[written_length] = '\0';
        /* The queries: every byte up to the device attributes request, the
         * one the terminal answers last; the rest is drawn. */
        {
            const char* request = strstr(written, "\x1b[c");
            if (request != NULL) {
                size_t length = (size_t)(request - written) + 3;
                memcpy(queries, written, length);
                queries[length] = '\0';
                drawn = written + length;
            } else {
                drawn = written;
            }
        }
    }

    for (int round = 0; round < runs; ++round) {
        char* alone[] = {program_copy, NULL};
        char* floor_program[] = {self_copy, (char*)"--floor", queries, (char*)drawn, NULL};
        char* echo[] = {self_copy, (char*)"--echo", NULL};
        double took[2];
        for (int k = 0; k < 2; ++k) {
            int which = (k + round) % 2; /* 0: the program, 1: the reference */
            struct Session* s = which == 0 ? &program : &reference;
            double start = Now();
            Start(s, which == 0 ? alone : floor_program);
            took[which] = Receive(s, paint_length, 0) - start;
            if (memcmp(s->out, paint, paint_length) != 0) {
                size_t at = 0;
                while (s->out[at] == paint[at]) ++at;
                fprintf(stderr, "terminal_run: %s's first paint differs from the first run's at byte %zu\n",
                        which == 0 ? "the program" : "the floor", at);
                Die("a first paint differed", NULL);
            }
        }
        Stop(&reference);
        paint_ms[0][round] = took[0];
        paint_ms[1][round] = took[1];
        paint_ratio[round] = took[0] / took[1];

        /* The program waits for a key now; the echo program starts. */
        Start(&reference, echo);
        Receive(&reference, 2, 0);
        for (int key = 0; key < keys; ++key) {
            char c = (char)('a' + key % 26);
            double t[2];
            for (int k = 0; k < 2; ++k) {
                int which = (k + key + round) % 2;
                t[which] = Echo(which == 0 ? &program : &reference, c);
            }
            echo_ms[0][echoes] = t[0];
            echo_ms[1][echoes] = t[1];
            echo_ratio[echoes++] = t[0] / t[1];
        }
        Stop(&program);
        Stop(&reference);
    }

    {
        double paint_median = Percentile(paint_ratio, runs, 0.5);
        double paint_low = Percentile(paint_ratio, runs, 0.25);
        double paint_high = Percentile(paint_ratio, runs, 0.75);
        double echo_median = Percentile(echo_ratio, echoes, 0.5);
        double echo_low = Percentile(echo_ratio, echoes, 0.25);
        double echo_high = Percentile(echo_ratio, echoes, 0.75);
        double program_paint = Percentile(paint_ms[0], runs, 0.5);
        double reference_paint = Percentile(paint_ms[1], runs, 0.5);
        double program_echo = Percentile(echo_ms[0], echoes, 0.5);
        double reference_echo = Percentile(echo_ms[1], echoes, 0.5);
        char measured[160];
        char goal[160];
        int met;
        printf("On a pseudo-terminal (80 by 25, TERM=xterm, LANG=C.UTF-8): %d rounds, %d keys each, interleaved\n",
               runs, keys);
        printf("  first paint: %zu bytes before the first key wait\n", paint_length);
        met = paint_median <= kGoalPaint;
        printf("  exec to the prompt drawn: %.3f ms against %.3f ms for the floor (the same queries, the wait for\n"
               "  their last reply, the rest in one write):\n"
               "    %.3f times (%.3f - %.3f)   at most %.2f times: %s\n",
               program_paint, reference_paint, paint_median, paint_low, paint_high, kGoalPaint,
               met ? "met" : "MISSED");
        snprintf(measured, sizeof measured, "%.3f times (%.3f to %.3f); %.3f ms against %.3f ms", paint_median,
                 paint_low, paint_high, program_paint, reference_paint);
        snprintf(goal, sizeof goal,
                 "at most %.1f times the floor: the same queries, the wait for their last reply, the rest in one write",
                 kGoalPaint);
        Figure("on a pseudo-terminal, exec to the prompt drawn", measured, goal, met);
        met = echo_median <= kGoalEcho;
        printf("  key to echo: %.1f us against %.1f us for a raw-mode echo program:\n"
               "    %.3f times (%.3f - %.3f)   at most %.2f times: %s\n",
               program_echo * 1e3, reference_echo * 1e3, echo_median, echo_low, echo_high, kGoalEcho,
               met ? "met" : "MISSED");
        snprintf(measured, sizeof measured, "%.3f times (%.3f to %.3f); %.1f us against %.1f us", echo_median,
                 echo_low, echo_high, program_echo * 1e3, reference_echo * 1e3);
        snprintf(goal, sizeof goal, "at most %.1f times its floor", kGoalEcho);
        Figure("key to echo", measured, goal, met);
    }

    WindowFigures(program_copy, self_copy, runs);

    unlink(program_copy);
    unlink(self_copy);
    unlink("QUORVEX.CFG");
    unlink("PCB/QUORVEX.DAT"); /* the whole runs of the window figures write it */
    rmdir("PCB");
    if (chdir("/") == 0) rmdir(board);
    return 0;
}
