/* A whole normal-mode run with redirected input and output, timed against
 * the baseline program that does the same file reads and writes and prints
 * the same bytes with nothing else.
 *
 *   whole_run [--runs N] [--dir FOLDER] BASELINE PROGRAM [NAME=PROGRAM...]
 *
 * The ratios are against BASELINE; a NAME that starts with "baseline" is
 * another build of it, shown without a goal.
 *
 * Every program runs N times in one board folder (QUORVEX.CFG holding an
 * empty line, so the display file goes to C:\PCB\QUORVEX.DAT, with
 * QUORVEX_DRIVE_C pointing at the folder), standard input a file holding
 * "3" and a carriage return, standard output a file. The runs are
 * interleaved, the order turning each round, so that a noisy machine slows
 * every program alike. A run's wall time is taken from just before the
 * spawn to the end of wait4(), its peak memory from wait4()'s rusage.
 *
 * Every run of every program must end with status 0 and leave the same
 * standard output and the same display file as the first run of PROGRAM;
 * otherwise the benchmark fails, as the figures would compare different work.
 *
 * Written in C and linked statically by bench/run: the kernel counts the
 * memory of the spawning process, up to the exec, in a child's peak, so the
 * driver keeps its own small. It prints that floor: the peak of a run of
 * itself that ends at once.
 *
 * The board folder is made under /dev/shm when it can be (so that the two
 * fsync() calls of a run, which every program makes, cost what the programs
 * cost and not what the disk does), else under TMPDIR or /tmp. */
#define _GNU_SOURCE /* mkdtemp, realpath */
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kMaxPrograms = 8, kMaxRuns = 10000, kWarmup = 20, kMaxOutput = 16384 };

struct Program {
    const char* name;
    char path[4096];
    double* wall_ms;
    long* max_rss_kib;
};

static struct Program programs[kMaxPrograms];
static int program_count;

/* The board folder, once made; kept for a look when the benchmark fails. */
static char board[4096];

static void Die(const char* what, const char* detail) {
    fprintf(stderr, "whole_run: %s%s%s\n", what, detail ? " " : "", detail ? detail : "");
    if (board[0] != '\0') fprintf(stderr, "whole_run: the board folder %s is kept\n", board);
    exit(1);
}

static void WriteFile(const char* path, const char* content) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    size_t size = strlen(content);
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
    long max_rss_kib;
    int status;
};

static struct RunResult RunOnce(const char* path, char* const* env) {
    posix_spawn_file_actions_t actions;
    struct RunResult result;
    struct rusage usage;
    char* argv[2];
    double start;
    pid_t pid = 0;
    int status = 0;
    int spawned;

    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "answer.in", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "stdout.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    argv[0] = (char*)path;
    argv[1] = NULL;

    start = Now();
    spawned = posix_spawn(&pid, path, &actions, NULL, argv, env);
    if (spawned != 0) Die("cannot start", path);
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) Die("wait4 failed", NULL);
    result.wall_ms = Now() - start;
    posix_spawn_file_actions_destroy(&actions);
    result.max_rss_kib = usage.ru_maxrss;
    result.status = status;
    return result;
}

/* The driver itself, told to end at once. */
static struct RunResult RunIdle(const char* self, char* const* env) {
    struct RunResult result;
    struct rusage usage;
    char* argv[3];
    pid_t pid = 0;
    int status = 0;
    argv[0] = (char*)self;
    argv[1] = (char*)"--idle";
    argv[2] = NULL;
    if (posix_spawn(&pid, self, NULL, NULL, argv, env) != 0) Die("cannot start", self);
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) Die("wait4 failed", NULL);
    result.wall_ms = 0;
    result.max_rss_kib = usage.ru_maxrss;
    result.status = status;
    return result;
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

static long MaxOf(const long* values, int count) {
    long max = 0;
    for (int i = 0; i < count; ++i)
        if (values[i] > max) max = values[i];
    return max;
}

static const char* Verdict(double ratio, double goal) { return ratio <= goal ? "met" : "MISSED"; }

static char expected_out[kMaxOutput];
static char expected_file[kMaxOutput];
static char actual[kMaxOutput];
static size_t expected_out_length;
static size_t expected_file_length;

static void Check(const struct Program* p, const struct RunResult* r) {
    size_t length;
    if (!WIFEXITED(r->status) || WEXITSTATUS(r->status) != 0) Die(p->name, "did not end with status 0");
    length = ReadFile("stdout.out", actual);
    if (length != expected_out_length || memcmp(actual, expected_out, length) != 0)
        Die(p->name, "printed other bytes on standard output than the program under test");
    length = ReadFile("PCB/QUORVEX.DAT", actual);
    if (length != expected_file_length || memcmp(actual, expected_file, length) != 0)
        Die(p->name, "wrote another display file than the program under test");
}

int main(int argc, char** argv) {
    int runs = 300;
    const char* dir_request = NULL;
    char drive[4200];
    char path_env[] = "PATH=/usr/bin:/bin";
    char* env[3];
    char self_path[4096];
    struct RunResult first;
    struct RunResult idle;

    if (argc == 2 && strcmp(argv[1], "--idle") == 0) return 0;

    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* eq = strchr(arg, '=');
        struct Program* p;
        if (strcmp(arg, "--runs") == 0 && i + 1 < argc) {
            runs = atoi(argv[++i]);
            continue;
        }
        if (strcmp(arg, "--dir") == 0 && i + 1 < argc) {
            dir_request = argv[++i];
            continue;
        }
        if (program_count == kMaxPrograms) Die("too many programs", NULL);
        p = &programs[program_count];
        if (eq != NULL && eq != arg) {
            p->name = strndup(arg, (size_t)(eq - arg));
            arg = eq + 1;
        } else {
            p->name = program_count == 0 ? "baseline" : program_count == 1 ? "quorvex" : arg;
        }
        if (realpath(arg, p->path) == NULL) Die("no program", arg);
        ++program_count;
    }
    if (program_count < 2 || runs < 1 || runs > kMaxRuns) {
        fprintf(stderr, "usage: whole_run [--runs N] [--dir FOLDER] BASELINE PROGRAM [NAME=PROGRAM...]\n");
        return 2;
    }
    for (int k = 0; k < program_count; ++k) {
        programs[k].wall_ms = calloc((size_t)runs, sizeof(double));
        programs[k].max_rss_kib = calloc((size_t)runs, sizeof(long));
        if (!programs[k].wall_ms || !programs[k].max_rss_kib) Die("out of memory", NULL);
    }

    MakeBoardFolder(dir_request, board, sizeof board);
    if (chdir(board) != 0) Die("cannot enter", board);
    if (mkdir("PCB", 0755) != 0) Die("cannot make PCB in", board);
    WriteFile("QUORVEX.CFG", "\r\n");
    WriteFile("answer.in", "3\r");
    snprintf(drive, sizeof drive, "QUORVEX_DRIVE_C=%s", board);
    env[0] = drive;
    env[1] = path_env;
    env[2] = NULL;

    /* The reference: what the program under test leaves after one run. */
    first = RunOnce(programs[1].path, env);
    if (!WIFEXITED(first.status) || WEXITSTATUS(first.status) != 0)
        Die(programs[1].name, "did not end with status 0");
    expected_out_length = ReadFile("stdout.out", expected_out);
    expected_file_length = ReadFile("PCB/QUORVEX.DAT", expected_file);

    for (int round = 0; round < kWarmup + runs; ++round) {
        for (int k = 0; k < program_count; ++k) {
            struct Program* p = &programs[(k + round) % program_count];
            struct RunResult r = RunOnce(p->path, env);
            Check(p, &r);
            if (round >= kWarmup) {
                p->wall_ms[round - kWarmup] = r.wall_ms;
                p->max_rss_kib[round - kWarmup] = r.max_rss_kib;
            }
        }
    }

    /* The floor of every peak: a program that does nothing, spawned alike. */
    {
        ssize_t n = readlink("/proc/self/exe", self_path, sizeof self_path - 1);
        if (n <= 0) Die("cannot find myself", NULL);
        self_path[n] = '\0';
    }
    idle = RunIdle(self_path, env);

    printf("Whole normal-mode run, redirected input and output: %d runs of each, interleaved\n", runs);
    printf("  board folder %s; standard output (%zu bytes) and display file (%zu bytes) identical in every run;\n",
           board, expected_out_length, expected_file_length);
    printf("  a program that does nothing, spawned alike, peaks at %ld KiB: the floor of every peak\n",
           idle.max_rss_kib);
    printf("  %-26s %9s %17s %7s  %-14s %8s %6s  %s\n", "program", "median ms", "(p25 - p75)", "time", "goal",
           "peak KiB", "memory", "goal");
    {
        double base_median = 0;
        long base_rss = 0;
        for (int k = 0; k < program_count; ++k) {
            struct Program* p = &programs[k];
            double median, time_ratio, rss_ratio;
            char spread[64];
            long rss = MaxOf(p->max_rss_kib, runs);
            qsort(p->wall_ms, (size_t)runs, sizeof(double), CompareDoubles);
            median = Percentile(p->wall_ms, runs, 0.5);
            snprintf(spread, sizeof spread, "(%.3f - %.3f)", Percentile(p->wall_ms, runs, 0.25),
                     Percentile(p->wall_ms, runs, 0.75));
            if (k == 0) {
                base_median = median;
                base_rss = rss;
                printf("  %-26s %9.3f %17s %6.2fx  %-14s %8ld %5.2fx\n", p->name, median, spread, 1.0, "", rss, 1.0);
                continue;
            }
            time_ratio = median / base_median;
            rss_ratio = (double)rss / (double)base_rss;
            if (strncmp(p->name, "baseline", 8) == 0) {
                /* Another build of the baseline: shown for comparison, no goal. */
                printf("  %-26s %9.3f %17s %6.2fx  %-14s %8ld %5.2fx\n", p->name, median, spread, time_ratio, "", rss,
                       rss_ratio);
                continue;
            }
            printf("  %-26s %9.3f %17s %6.2fx  <= 1.5x %-6s %8ld %5.2fx  <= 2x %s\n", p->name, median, spread,
                   time_ratio, Verdict(time_ratio, 1.5), rss, rss_ratio, Verdict(rss_ratio, 2.0));
        }
    }

    /* The board folder goes; it holds only what this run made. */
    unlink("answer.in");
    unlink("stdout.out");
    unlink("QUORVEX.CFG");
    unlink("PCB/QUORVEX.DAT");
    rmdir("PCB");
    if (chdir("/") == 0) rmdir(board);
    return 0;
}
