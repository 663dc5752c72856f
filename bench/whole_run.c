/* A whole normal-mode run with redirected input and output, timed against
 * two references, side by side in one interleaved run:
 *   - the baseline program (bench/baseline.c, linked as quorvex is), which
 *     makes the same system calls and prints the same bytes with nothing
 *     else;
 *   - the floor: starting and reaping a static program that does nothing,
 *     plus the bare file operations made by the driver itself, in one go
 *     (QUORVEX.CFG opened and its first line read, standard output written,
 *     the display file written to a new file beside the old one, flushed,
 *     renamed over it, and the folder flushed).
 *
 *   whole_run [--runs N] [--entries E] [--dir FOLDER] BASELINE PROGRAM [NAME=PROGRAM...]
 *
 * The ratios are against BASELINE and against the floor; the goals are the
 * program's (the second one). A NAME that starts with "baseline" is another
 * build of the baseline, shown without a goal; other NAMEs are other builds
 * of the program, shown beside it.
 *
 * Every program runs N times in one board folder (QUORVEX.CFG holding an
 * empty line, so the display file goes to C:\PCB\QUORVEX.DAT, with
 * QUORVEX_DRIVE_C pointing at the folder), standard input a file holding
 * "3" and a carriage return, standard output a file. BASELINE and PROGRAM
 * also run with a 255-byte answer, so that the cost of the answer's length
 * shows, and in a second board folder whose PCB folder holds E other
 * entries beside the display file (200,000 unless given; 0: none), so that
 * the cost of a crowded folder shows: names like those of new files an
 * earlier run could have left (".QUORVEX.DAT." and six letters or digits),
 * all hard links of one file outside the folder, which costs the board's
 * file system the least. The display file has its exact spelling in both
 * folders. Each program is copied into the board folder first and the copy
 * is what runs: a binary as the linker wrote it starts measurably slower
 * than a copy of it (its pages come into the page cache differently), which
 * would favour whichever side was built last.
 *
 * The runs are interleaved: every round runs each entry once, the order
 * turned by one every other round and reversed every other round, so that
 * each entry follows each other one as often as it precedes it. A run's wall
 * time is taken from just before the spawn to the end of wait4(). Each ratio
 * is worked out within each round (an entry's time over the reference's in
 * that round), and the figure is the median of those per-round ratios, with
 * their spread (the 25th to the 75th percentile): a slow moment of a shared
 * machine then slows both sides of a ratio alike.
 *
 * Peak memory is measured apart, in runs of their own, each traced (ptrace)
 * and stopped at its exit, where its memory's high-water mark (VmHWM) is
 * read: that is the program's own, from its exec on. (wait4()'s maximum
 * resident set would also count the process it was exec'd from: a child
 * spawned from this driver would show the driver's.) The peak shown is the
 * most of kPeakRuns runs; the floor's do-nothing program shows the least a
 * static program's peak is.
 *
 * The system calls of one run of each program are counted by tracing it
 * (ptrace): every call entered, the execve and the final exit_group
 * included (strace -c shows one fewer, as it leaves the exit_group out).
 *
 * Every run of every program must end with status 0 and leave the same
 * standard output and the same display file as the first run of PROGRAM
 * with the same answer; otherwise the benchmark fails, as the figures would
 * compare different work.
 *
 * Written in C and linked statically by bench/run, so that the do-nothing
 * program of the floor (the driver itself, started with --idle) is a small
 * static program.
 *
 * The board folder is made under /dev/shm when it can be (so that the two
 * fsync() calls of a run, which every program makes, cost what the programs
 * cost and not what the disk does), else under TMPDIR or /tmp. */
#define _GNU_SOURCE /* mkdtemp, realpath, strndup */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "figure.h" /* the summary lines */

enum { kMaxEntries = 16, kMaxRuns = 10000, kWarmup = 20, kPeakRuns = 20, kMaxOutput = 16384 };

/* The goals: the program against the baseline, which does the same work,
 * and a long answer against a short one. The floor is shown beside them,
 * with no goal: it leaves out work the program must do. */
static const double kGoalAgainstBaseline = 1.02;
static const double kGoalLongAnswer = 1.05;
static const long kGoalExtraSyscalls = 0;
static const long kGoalExtraPeakKib = 192;
static const long kGoalMostSyscalls = 63;
/* A folder of many entries against one that holds only the display file. */
static const double kGoalCrowded = 1.1;
static const long kGoalCrowdedExtraPeakKib = 64;

/* The two answers, and what the first run of PROGRAM left with each. */
enum Answer { kShortAnswer, kLongAnswer, kAnswers };
static const char* const kAnswerFile[kAnswers] = {"answer.in", "answer255.in"};

struct Expected {
    char out[kMaxOutput];
    char file[kMaxOutput];
    size_t out_length;
    size_t file_length;
};
static struct Expected expected[kAnswers];

enum Kind { kProgram, kFloor };

struct Entry {
    const char* name;
    enum Kind kind;
    char path[4096];
    enum Answer answer;
    int crowded;          /* runs in the board folder of many entries */
    double* wall_ms;      /* per round */
    double* ratio;        /* per round: against the reference entry of the same round */
    double* floor_ratio;  /* per round: against the floor */
    long peak_kib;        /* the most of the traced runs */
    double peaks[kPeakRuns];
    int peak_count;
    long syscalls; /* of one run; -1 when not counted */
    double median;
};

static struct Entry entries[kMaxEntries];
static int entry_count;

/* The board folder, once made; kept for a look when the benchmark fails.
 * The crowded board is a folder in it, with an environment of its own. */
static char board[4096];
static char crowded_board[4200];
static char* crowded_env[3];
static char self_path[4096];
static int in_crowded;

static void Die(const char* what, const char* detail) {
    fprintf(stderr, "whole_run: %s%s%s\n", what, detail ? " " : "", detail ? detail : "");
    if (board[0] != '\0') fprintf(stderr, "whole_run: the board folder %s is kept\n", board);
    exit(1);
}

static void WriteFile(const char* path, const char* content, size_t size) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, content, size) != (ssize_t)size || close(fd) != 0) Die("cannot write", path);
}

/* The whole file into buffer; its length. */
static size_t ReadFile(const char* path, char* buffer) {
    size_t length = 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) Die("cannot read", path);
    for (;;) {
        ssize_t n = read(fd, buffer + length, kMaxOutput - length);
        if (n < 0) Die("cannot read", path);
        if (n == 0) break;
        length += (size_t)n;
        if (length == kMaxOutput) Die("too long:", path);
    }
    close(fd);
    return length;
}

static double Now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec / 1e6;
}

static void MakeBoardFolder(const char* requested, char* folder, size_t size) {
    const char* parents[3];
    int count = 0;
    if (requested) {
        parents[count++] = requested;
    } else {
        const char* tmp = getenv("TMPDIR");
        parents[count++] = "/dev/shm";
        if (tmp && *tmp) parents[count++] = tmp;
        parents[count++] = "/tmp";
    }
    for (int i = 0; i < count; ++i) {
        snprintf(folder, size, "%s/quorvex-bench-XXXXXX", parents[i]);
        if (mkdtemp(folder) != NULL) return;
        folder[0] = '\0';
    }
    Die("cannot make a board folder", NULL);
}

struct RunResult {
    double wall_ms;
    int status;
};

/* Starts argv[0] with standard input from input and standard output to
 * stdout.out (when input is not NULL) and waits for it; wall time from
 * before the spawn to after the wait. */
static struct RunResult Spawn(char* const* argv, const char* input, char* const* env) {
    posix_spawn_file_actions_t actions;
    struct RunResult result;
    const char* path = argv[0];
    double start;
    pid_t pid = 0;
    int status = 0;

    posix_spawn_file_actions_init(&actions);
    if (input) {
        posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "stdout.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    start = Now();
    if (posix_spawn(&pid, path, &actions, NULL, argv, env) != 0) Die("cannot start", path);
    while (wait4(pid, &status, 0, NULL) < 0)
        if (errno != EINTR) Die("wait4 failed", NULL);
    result.wall_ms = Now() - start;
    posix_spawn_file_actions_destroy(&actions);
    result.status = status;
    return result;
}

static void WriteAll(int fd, const char* data, size_t size, const char* what) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) Die("cannot write", what);
        data += n;
        size -= (size_t)n;
    }
}

/* The floor: a static program that does nothing, started and reaped, then
 * the run's file operations made here, each as few times as it can be. */
static struct RunResult RunFloor(enum Answer answer, char* const* env) {
    const struct Expected* e = &expected[answer];
    char line[513];
    char temp[] = "PCB/.QUORVEX.DAT.XXXXXX";
    double start = Now();
    char* idle[] = {self_path, (char*)"--idle", NULL};
    struct RunResult result = Spawn(idle, NULL, env);
    int fd;
    ssize_t n;

    fd = open("QUORVEX.CFG", O_RDONLY | O_CLOEXEC);
    if (fd < 0 || (n = read(fd, line, 512)) <= 0) Die("cannot read", "QUORVEX.CFG");
    close(fd);
    fd = open("stdout.out", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Die("cannot write", "stdout.out");
    WriteAll(fd, e->out, e->out_length, "stdout.out");
    close(fd);
    fd = mkostemp(temp, O_CLOEXEC);
    if (fd < 0 || fchmod(fd, 0644) != 0) Die("cannot make", temp);
    WriteAll(fd, e->file, e->file_length, temp);
    if (fsync(fd) != 0 || close(fd) != 0) Die("cannot flush", temp);
    if (rename(temp, "PCB/QUORVEX.DAT") != 0) Die("cannot rename", temp);
    fd = open("PCB", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) Die("cannot flush", "PCB");
    close(fd);
    result.wall_ms = Now() - start;
    return result;
}

/* The peak resident memory of a process that is stopped at its exit, in
 * KiB (its memory's high-water mark, VmHWM); -1 when it cannot be read. */
static long HighWaterKib(pid_t pid) {
    char path[64];
    char text[4096];
    long kib = -1;
    ssize_t n;
    int fd;
    const char* at;
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return -1;
    text[n] = '\0';
    at = strstr(text, "VmHWM:");
    if (at != NULL) kib = strtol(at + 6, NULL, 10);
    return kib;
}

/* One run of a program traced (ptrace): when calls is not NULL its system
 * calls are counted into it; peak gets its peak memory, read at its exit
 * (-1 when that fails). Returns 0, or -1 when tracing is refused here. The
 * child's outputs are left for Check(); a program run without input (the
 * floor's do-nothing program) is given argv as is.
 *
 * The peak is the high-water mark of the program's own memory, after the
 * exec: wait4()'s maximum resident set would also count the memory of the
 * process it was started from. */
static int Trace(char* const* argv, const char* input, char* const* env, long* calls, long* peak) {
    long count = 1; /* the execve, whose stops come before tracing starts */
    int entering = 1;
    int status = 0;
    int deliver = 0;
    long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXIT;
    pid_t pid = fork();
    *peak = -1;
    if (pid < 0) Die("cannot fork", NULL);
    if (pid == 0) {
        if (input) {
            int in = open(input, O_RDONLY);
            int out = open("stdout.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(126);
            close(in);
            close(out);
        }
        if (ptrace(PTRACE_TRACEME, 0, NULL, NULL) != 0) _exit(127);
        execve(argv[0], argv, env);
        _exit(126);
    }
    if (waitpid(pid, &status, 0) < 0) Die("waitpid failed", NULL);
    if (!WIFSTOPPED(status)) return -1; /* tracing refused: the child ended */
    if (ptrace(PTRACE_SETOPTIONS, pid, NULL, (void*)options) != 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    for (;;) {
        if (ptrace(calls ? PTRACE_SYSCALL : PTRACE_CONT, pid, NULL, (void*)(long)deliver) != 0)
            Die("ptrace failed", NULL);
        if (waitpid(pid, &status, 0) < 0) Die("waitpid failed", NULL);
        if (WIFEXITED(status) || WIFSIGNALED(status)) break;
        deliver = 0;
        if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            if (entering) ++count;
            entering = !entering;
        } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            *peak = HighWaterKib(pid);
            /* The exit_group was entered; it does not come back. */
            entering = 1;
        } else {
            deliver = WSTOPSIG(status);
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die(argv[0], "did not end with status 0 when traced");
    if (calls) *calls = count;
    return 0;
}

static int CompareDoubles(const void* a, const void* b) {
    double x = *(const double*)a;
    double y = *(const double*)b;
    return (x > y) - (x < y);
}

/* The p-th fraction of the sorted values, interpolated. */
static double Percentile(const double* sorted, int count, double p) {
    double at = p * (double)(count - 1);
    int low = (int)at;
    int high = low + 1 < count ? low + 1 : count - 1;
    return sorted[low] + (sorted[high] - sorted[low]) * (at - (double)low);
}

static const char* Verdict(int met) { return met ? "met" : "MISSED"; }

/* The median of an entry's peaks (0 when none was read). */
static double MedianPeak(struct Entry* p) {
    if (p->peak_count == 0) return 0;
    qsort(p->peaks, (size_t)p->peak_count, sizeof(double), CompareDoubles);
    return Percentile(p->peaks, p->peak_count, 0.5);
}

/* The median of one entry's times over another's, round by round, and its
 * spread (low and high may be NULL). */
static void RoundRatio(const struct Entry* over, const struct Entry* under, int runs, double* median, double* low,
                       double* high) {
    double* ratio = calloc((size_t)runs, sizeof(double));
    if (ratio == NULL) Die("out of memory", NULL);
    for (int r = 0; r < runs; ++r) ratio[r] = over->wall_ms[r] / under->wall_ms[r];
    qsort(ratio, (size_t)runs, sizeof(double), CompareDoubles);
    *median = Percentile(ratio, runs, 0.5);
    if (low != NULL) *low = Percentile(ratio, runs, 0.25);
    if (high != NULL) *high = Percentile(ratio, runs, 0.75);
    free(ratio);
}

static char actual[kMaxOutput];

static void Check(const struct Entry* p, int status) {
    const struct Expected* e = &expected[p->answer];
    size_t length;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die(p->name, "did not end with status 0");
    length = ReadFile("stdout.out", actual);
    if (length != e->out_length || memcmp(actual, e->out, length) != 0)
        Die(p->name, "printed other bytes on standard output than the program under test");
    length = ReadFile("PCB/QUORVEX.DAT", actual);
    if (length != e->file_length || memcmp(actual, e->file, length) != 0)
        Die(p->name, "wrote another display file than the program under test");
}

/* Copies the program at from into the board folder's bin/ under a name of
 * its own, and gives the copy's path. Entries that run the same program
 * share its copy. */
static void CopyProgram(struct Entry* p, int index) {
    static char originals[kMaxEntries][4096];
    static char copies[kMaxEntries][4096];
    static int copied;
    char buffer[65536];
    int in;
    int out;
    for (int i = 0; i < copied; ++i) {
        if (strcmp(originals[i], p->path) == 0) {
            strcpy(p->path, copies[i]);
            return;
        }
    }
    if (copied == kMaxEntries) Die("too many programs", NULL);
    if (snprintf(copies[copied], sizeof copies[copied], "%s/bin/%d", board, index) >= (int)sizeof copies[copied])
        Die("too long a folder:", board);
    strcpy(originals[copied], p->path);
    in = open(p->path, O_RDONLY | O_CLOEXEC);
    out = open(copies[copied], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
    if (in < 0 || out < 0) Die("cannot copy", p->path);
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0) Die("cannot read", p->path);
        if (n == 0) break;
        WriteAll(out, buffer, (size_t)n, copies[copied]);
    }
    if (close(out) != 0) Die("cannot copy", p->path);
    close(in);
    strcpy(p->path, copies[copied]);
    ++copied;
}

/* The i-th name of the crowded folder: ".QUORVEX.DAT." and six letters or
 * digits. */
static void CrowdName(long i, char* name, size_t size) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    char letters[7];
    for (int k = 0; k < 6; ++k) {
        letters[k] = kLetters[i % 62];
        i /= 62;
    }
    letters[6] = '\0';
    snprintf(name, size, "crowded/PCB/.QUORVEX.DAT.%s", letters);
}

/* The crowded board beside the files of the board (run from the board
 * folder): its QUORVEX.CFG and answers, a PCB folder of entries names, all
 * links of crowded/filler, and its environment. */
static void MakeCrowdedBoard(long count, const char* long_answer) {
    static char drive[4300];
    static char path_env[] = "PATH=/usr/bin:/bin";
    char name[64];
    if (mkdir("crowded", 0755) != 0 || mkdir("crowded/PCB", 0755) != 0) Die("cannot make the crowded board", NULL);
    WriteFile("crowded/QUORVEX.CFG", "\r\n", 2);
    WriteFile("crowded/answer.in", "3\r", 2);
    WriteFile("crowded/answer255.in", long_answer, 256);
    WriteFile("crowded/filler", "", 0);
    for (long i = 0; i < count; ++i) {
        CrowdName(i, name, sizeof name);
        if (link("crowded/filler", name) != 0) Die("cannot fill", name);
    }
    snprintf(crowded_board, sizeof crowded_board, "%s/crowded", board);
    snprintf(drive, sizeof drive, "QUORVEX_DRIVE_C=%s", crowded_board);
    crowded_env[0] = drive;
    crowded_env[1] = path_env;
    crowded_env[2] = NULL;
}

/* Into the board folder an entry runs in, and its environment. */
static char* const* EnterBoard(const struct Entry* p, char* const* env) {
    if (p->crowded != in_crowded) {
        if (chdir(p->crowded ? crowded_board : board) != 0) Die("cannot enter", p->crowded ? crowded_board : board);
        in_crowded = p->crowded;
    }
    return p->crowded ? crowded_env : env;
}

/* Which entry runs k-th in a round: the order turns by one every other
 * round, and every other round it is reversed. */
static int EntryAt(int round, int k) {
    int turn = (round / 2) % entry_count;
    int position = round % 2 == 0 ? k : entry_count - 1 - k;
    return (position + turn) % entry_count;
}

static struct Entry* AddEntry(const char* name, enum Kind kind, const char* path, enum Answer answer, int runs) {
    struct Entry* p;
    if (entry_count == kMaxEntries) Die("too many programs", NULL);
    p = &entries[entry_count++];
    p->name = name;
    p->kind = kind;
    p->answer = answer;
    p->syscalls = -1;
    if (path && realpath(path, p->path) == NULL) Die("no program", path);
    p->wall_ms = calloc((size_t)runs, sizeof(double));
    p->ratio = calloc((size_t)runs, sizeof(double));
    p->floor_ratio = calloc((size_t)runs, sizeof(double));
    if (!p->wall_ms || !p->ratio || !p->floor_ratio) Die("out of memory", NULL);
    return p;
}

int main(int argc, char** argv) {
    int runs = 300;
    const char* dir_request = NULL;
    const char* names[kMaxEntries];
    const char* paths[kMaxEntries];
    int program_count = 0;
    char drive[4200];
    char path_env[] = "PATH=/usr/bin:/bin";
    char* env[3];
    char long_answer[257];
    struct Entry *base, *program, *floor_entry, *base_long, *program_long;
    struct Entry* base_crowded = NULL;
    struct Entry* program_crowded = NULL;
    double long_median, long_low, long_high, base_long_median;
    double crowded_median = 0, crowded_low = 0, crowded_high = 0, base_crowded_median = 0;
    long crowd_size = 200000;

    if (argc == 2 && strcmp(argv[1], "--idle") == 0) return 0;

    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* eq = strchr(arg, '=');
        if (strcmp(arg, "--runs") == 0 && i + 1 < argc) {
            runs = atoi(argv[++i]);
            continue;
        }
        if (strcmp(arg, "--entries") == 0 && i + 1 < argc) {
            crowd_size = atol(argv[++i]);
            continue;
        }
        if (strcmp(arg, "--dir") == 0 && i + 1 < argc) {
            dir_request = argv[++i];
            continue;
        }
        if (program_count == kMaxEntries - 4) Die("too many programs", NULL);
        if (eq != NULL && eq != arg) {
            names[program_count] = strndup(arg, (size_t)(eq - arg));
            paths[program_count] = eq + 1;
        } else {
            names[program_count] = program_count == 0 ? "baseline" : program_count == 1 ? "quorvex" : arg;
            paths[program_count] = arg;
        }
        ++program_count;
    }
    if (program_count < 2 || runs < 1 || runs > kMaxRuns || crowd_size < 0 || crowd_size > 10000000) {
        fprintf(stderr, "usage: whole_run [--runs N] [--entries E] [--dir FOLDER] BASELINE PROGRAM [NAME=PROGRAM...]\n");
        return 2;
    }
    {
        ssize_t n = readlink("/proc/self/exe", self_path, sizeof self_path - 1);
        if (n <= 0) Die("cannot find myself", NULL);
        self_path[n] = '\0';
    }

    base = AddEntry(names[0], kProgram, paths[0], kShortAnswer, runs);
    program = AddEntry(names[1], kProgram, paths[1], kShortAnswer, runs);
    floor_entry = AddEntry("floor", kFloor, NULL, kShortAnswer, runs);
    base_long = AddEntry("baseline, 255-byte answer", kProgram, paths[0], kLongAnswer, runs);
    program_long = AddEntry("quorvex, 255-byte answer", kProgram, paths[1], kLongAnswer, runs);
    if (crowd_size > 0) {
        base_crowded = AddEntry("baseline, crowded folder", kProgram, paths[0], kShortAnswer, runs);
        program_crowded = AddEntry("quorvex, crowded folder", kProgram, paths[1], kShortAnswer, runs);
        base_crowded->crowded = 1;
        program_crowded->crowded = 1;
    }
    for (int i = 2; i < program_count; ++i) AddEntry(names[i], kProgram, paths[i], kShortAnswer, runs);

    MakeBoardFolder(dir_request, board, sizeof board);
    if (chdir(board) != 0) Die("cannot enter", board);
    if (mkdir("PCB", 0755) != 0 || mkdir("bin", 0755) != 0) Die("cannot make PCB and bin in", board);
    for (int k = 0; k < entry_count; ++k)
        if (entries[k].kind == kProgram) CopyProgram(&entries[k], k);
    WriteFile("QUORVEX.CFG", "\r\n", 2);
    WriteFile(kAnswerFile[kShortAnswer], "3\r", 2);
    for (int i = 0; i < 255; ++i) long_answer[i] = "abcdefghijklmnopqrstuvwxyz"[i % 26];
    long_answer[255] = '\r';
    WriteFile(kAnswerFile[kLongAnswer], long_answer, 256);
    if (crowd_size > 0) MakeCrowdedBoard(crowd_size, long_answer);
    snprintf(drive, sizeof drive, "QUORVEX_DRIVE_C=%s", board);
    env[0] = drive;
    env[1] = path_env;
    env[2] = NULL;

    /* The references: what the program under test leaves after one run. */
    for (int a = 0; a < kAnswers; ++a) {
        char* alone[] = {program->path, NULL};
        struct RunResult first = Spawn(alone, kAnswerFile[a], env);
        if (!WIFEXITED(first.status) || WEXITSTATUS(first.status) != 0)
            Die(program->name, "did not end with status 0");
        expected[a].out_length = ReadFile("stdout.out", expected[a].out);
        expected[a].file_length = ReadFile("PCB/QUORVEX.DAT", expected[a].file);
    }
    /* The crowded folder's display file made, so that every later run
     * replaces it, as in the other folder. */
    if (program_crowded != NULL) {
        char* alone[] = {program->path, NULL};
        char* const* crowded = EnterBoard(program_crowded, env);
        Check(program_crowded, Spawn(alone, kAnswerFile[kShortAnswer], crowded).status);
    }

    for (int k = 0; k < entry_count; ++k) {
        struct Entry* p = &entries[k];
        if (p->kind != kProgram) continue;
        char* alone[] = {p->path, NULL};
        long peak;
        if (Trace(alone, kAnswerFile[p->answer], EnterBoard(p, env), &p->syscalls, &peak) == 0) Check(p, 0);
    }

    for (int round = 0; round < kWarmup + runs; ++round) {
        for (int k = 0; k < entry_count; ++k) {
            struct Entry* p = &entries[EntryAt(round, k)];
            char* alone[] = {p->path, NULL};
            char* const* board_env = EnterBoard(p, env);
            struct RunResult r = p->kind == kFloor ? RunFloor(p->answer, board_env)
                                                   : Spawn(alone, kAnswerFile[p->answer], board_env);
            Check(p, r.status);
            if (round >= kWarmup) p->wall_ms[round - kWarmup] = r.wall_ms;
        }
    }
    /* Each entry against the reference of its kind in the same round: the
     * long answers against the baseline's long answer, the rest against the
     * baseline; and every entry against the floor. */
    for (int k = 0; k < entry_count; ++k) {
        struct Entry* p = &entries[k];
        const struct Entry* reference = p->answer == kLongAnswer ? base_long : base;
        for (int r = 0; r < runs; ++r) {
            p->ratio[r] = p->wall_ms[r] / reference->wall_ms[r];
            p->floor_ratio[r] = p->wall_ms[r] / floor_entry->wall_ms[r];
        }
    }
    /* A long answer against a short one, and a crowded folder against the
     * other, the program's and the baseline's. */
    RoundRatio(program_long, program, runs, &long_median, &long_low, &long_high);
    RoundRatio(base_long, base, runs, &base_long_median, NULL, NULL);
    if (program_crowded != NULL) {
        RoundRatio(program_crowded, program, runs, &crowded_median, &crowded_low, &crowded_high);
        RoundRatio(base_crowded, base, runs, &base_crowded_median, NULL, NULL);
    }

    /* Peak memory, in traced runs of their own. */
    for (int round = 0; round < kPeakRuns; ++round) {
        for (int k = 0; k < entry_count; ++k) {
            struct Entry* p = &entries[k];
            char* alone[] = {p->path, NULL};
            char* idle[] = {self_path, (char*)"--idle", NULL};
            long peak = -1;
            char* const* board_env = EnterBoard(p, env);
            if (p->kind == kFloor) {
                if (Trace(idle, NULL, board_env, NULL, &peak) != 0) break;
            } else {
                if (Trace(alone, kAnswerFile[p->answer], board_env, NULL, &peak) != 0) break;
                Check(p, 0);
            }
            if (peak > p->peak_kib) p->peak_kib = peak;
            p->peaks[p->peak_count++] = (double)peak;
        }
    }

    printf("Whole normal-mode run, redirected input and output: %d runs of each, interleaved, copies of\n"
           "the binaries in the board folder\n", runs);
    printf("  board folder %s; standard output (%zu bytes) and display file (%zu bytes) identical in every run\n",
           board, expected[kShortAnswer].out_length, expected[kShortAnswer].file_length);
    printf("  floor: a static do-nothing program started and reaped, plus the run's file operations made once\n"
           "  by this driver; peaks are the most of %d traced runs of each (the high-water mark at exit).\n"
           "  Ratios are medians of per-round ratios (p25 - p75); the long answers are against the\n"
           "  baseline's long answer\n",
           kPeakRuns);
    if (program_crowded != NULL)
        printf("  crowded folder: the display file's folder holds %ld other entries\n", crowd_size);
    printf("  %-26s %9s %8s %17s %8s %8s %8s\n", "", "median ms", "/ base", "(p25 - p75)", "/ floor", "peak KiB",
           "syscalls");
    for (int k = 0; k < entry_count; ++k) {
        struct Entry* p = &entries[k];
        char spread[64];
        char calls[32] = "-";
        double median_ratio;
        double floor_median;
        qsort(p->wall_ms, (size_t)runs, sizeof(double), CompareDoubles);
        qsort(p->ratio, (size_t)runs, sizeof(double), CompareDoubles);
        qsort(p->floor_ratio, (size_t)runs, sizeof(double), CompareDoubles);
        p->median = Percentile(p->wall_ms, runs, 0.5);
        median_ratio = Percentile(p->ratio, runs, 0.5);
        floor_median = Percentile(p->floor_ratio, runs, 0.5);
        snprintf(spread, sizeof spread, "(%.3f - %.3f)", Percentile(p->ratio, runs, 0.25),
                 Percentile(p->ratio, runs, 0.75));
        if (p->syscalls >= 0) snprintf(calls, sizeof calls, "%ld", p->syscalls);
        printf("  %-26s %9.3f %7.3fx %17s %7.2fx %8ld %8s\n", p->name, p->median, median_ratio, spread, floor_median,
               p->peak_kib, calls);
    }

    {
        double against_base = Percentile(program->ratio, runs, 0.5);
        double low = Percentile(program->ratio, runs, 0.25);
        double high = Percentile(program->ratio, runs, 0.75);
        double against_floor = Percentile(program->floor_ratio, runs, 0.5);
        long peak = program->peak_kib;
        long base_peak = base->peak_kib;
        char measured[128];
        char goal[128];
        int met;
        printf("\n  Goals (%s against %s):\n", program->name, base->name);
        met = against_base <= kGoalAgainstBaseline;
        printf("  %-44s %8.3fx (%.3f - %.3f)   at most %.2fx: %s\n", "whole run against the baseline", against_base,
               low, high, kGoalAgainstBaseline, Verdict(met));
        snprintf(measured, sizeof measured, "%.3f times (%.3f to %.3f); %.3f ms against %.3f ms", against_base, low,
                 high, program->median, base->median);
        snprintf(goal, sizeof goal, "at most %.2f times", kGoalAgainstBaseline);
        Figure("redirected run against the baseline", measured, goal, met);
        printf("  %-44s %8.2fx   (for reference; the floor leaves out work the program must do)\n",
               "whole run against the floor", against_floor);
        if (program->syscalls >= 0 && base->syscalls >= 0) {
            met = program->syscalls <= base->syscalls + kGoalExtraSyscalls;
            printf("  %-44s %5ld, baseline %ld   at most %ld: %s\n", "system calls of a run", program->syscalls,
                   base->syscalls, base->syscalls + kGoalExtraSyscalls, Verdict(met));
            snprintf(measured, sizeof measured, "%ld, the baseline %ld", program->syscalls, base->syscalls);
            Figure("system calls of a redirected run", measured, "equal to the baseline's", met);
            met = program->syscalls <= kGoalMostSyscalls;
            printf("  %-44s %5ld   at most %ld: %s\n", "system calls of a run, in all", program->syscalls,
                   kGoalMostSyscalls, Verdict(met));
            snprintf(measured, sizeof measured, "%ld, the execve and the exit_group included", program->syscalls);
            snprintf(goal, sizeof goal, "at most %ld", kGoalMostSyscalls);
            Figure("system calls of a redirected run, in all", measured, goal, met);
        } else {
            printf("  %-44s not counted: tracing (ptrace) is refused here\n", "system calls of a run");
        }
        met = long_median <= kGoalLongAnswer;
        printf("  %-44s %8.3fx (%.3f - %.3f)   at most %.2fx: %s (the baseline %.3fx)\n",
               "a 255-byte answer against a 1-byte one", long_median, long_low, long_high, kGoalLongAnswer,
               Verdict(met), base_long_median);
        snprintf(measured, sizeof measured, "%.3f times (the baseline %.3f)", long_median, base_long_median);
        snprintf(goal, sizeof goal, "at most %.2f times", kGoalLongAnswer);
        Figure("a 255-byte answer against a 1-byte one", measured, goal, met);
        met = peak <= base_peak + kGoalExtraPeakKib;
        printf("  %-44s %5ld KiB, baseline %ld KiB   at most %ld KiB: %s\n", "peak memory", peak, base_peak,
               base_peak + kGoalExtraPeakKib, Verdict(met));
        printf("  %-44s %5.0f KiB, baseline %.0f KiB (the median of the %d runs, for the spread)\n", "",
               MedianPeak(program), MedianPeak(base), program->peak_count);
        snprintf(measured, sizeof measured, "%ld KiB, the baseline %ld KiB (medians %.0f and %.0f)", peak, base_peak,
                 MedianPeak(program), MedianPeak(base));
        snprintf(goal, sizeof goal, "at most the baseline's plus %ld KiB (%ld)", kGoalExtraPeakKib,
                 base_peak + kGoalExtraPeakKib);
        Figure("peak memory", measured, goal, met);
        if (program_crowded != NULL) {
            long crowded_peak = program_crowded->peak_kib;
            char name[128];
            met = crowded_median <= kGoalCrowded;
            printf("  %-44s %8.3fx (%.3f - %.3f)   at most %.2fx: %s (the baseline %.3fx)\n",
                   "a crowded folder against one of its own", crowded_median, crowded_low, crowded_high, kGoalCrowded,
                   Verdict(met), base_crowded_median);
            snprintf(measured, sizeof measured, "%.3f times (%.3f to %.3f; the baseline %.3f)", crowded_median,
                     crowded_low, crowded_high, base_crowded_median);
            snprintf(goal, sizeof goal, "at most %.1f times", kGoalCrowded);
            snprintf(name, sizeof name, "a run whose folder holds %ld other entries against one that holds none",
                     crowd_size);
            Figure(name, measured, goal, met);
            met = crowded_peak <= peak + kGoalCrowdedExtraPeakKib;
            printf("  %-44s %5ld KiB, the other %ld KiB   at most %ld KiB: %s\n", "peak memory in a crowded folder",
                   crowded_peak, peak, peak + kGoalCrowdedExtraPeakKib, Verdict(met));
            snprintf(measured, sizeof measured, "%ld KiB against %ld KiB", crowded_peak, peak);
            snprintf(goal, sizeof goal, "at most the other's plus %ld KiB (%ld)", kGoalCrowdedExtraPeakKib,
                     peak + kGoalCrowdedExtraPeakKib);
            snprintf(name, sizeof name, "peak memory of a run whose folder holds %ld other entries", crowd_size);
            Figure(name, measured, goal, met);
        }
    }

    /* The board folder goes; it holds only what this run made. */
    if (chdir(board) != 0) Die("cannot enter", board);
    if (program_crowded != NULL) {
        char name[64];
        for (long i = 0; i < crowd_size; ++i) {
            CrowdName(i, name, sizeof name);
            unlink(name);
        }
        unlink("crowded/filler");
        unlink("crowded/answer.in");
        unlink("crowded/answer255.in");
        unlink("crowded/stdout.out");
        unlink("crowded/QUORVEX.CFG");
        unlink("crowded/PCB/QUORVEX.DAT");
        rmdir("crowded/PCB");
        rmdir("crowded");
    }
    unlink(kAnswerFile[kShortAnswer]);
    unlink(kAnswerFile[kLongAnswer]);
    unlink("stdout.out");
    unlink("QUORVEX.CFG");
    unlink("PCB/QUORVEX.DAT");
    rmdir("PCB");
    for (int k = 0; k < entry_count; ++k) {
        char copy[64];
        snprintf(copy, sizeof copy, "bin/%d", k);
        unlink(copy);
    }
    rmdir("bin");
    if (chdir("/") == 0) rmdir(board);
    return 0;
}
