/* The instructions a program runs, counted by single-stepping it (ptrace),
 * and how often it enters given functions (the heap allocation functions,
 * say), from its exec to its exit.
 *
 *   instructions [--at NAME=ADDRESS ...] [--profile FILE] PROGRAM [ARGUMENT...]
 *
 * --profile writes to FILE how many steps were taken at each address of the
 * program's own file ("OFFSET COUNT" a line, OFFSET in 16 hex digits as nm gives it);
 * bench/profile turns that into instructions by function.
 *
 * ADDRESS is a function's address as the program's symbol table gives it
 * (nm); for a position-independent program the load address is added. The
 * program runs with this tool's standard streams and environment. Prints
 * "instructions N", then "NAME K" for each function, on standard error,
 * and ends with the program's exit status.
 *
 * Valgrind would count the same, but the one this system has does not know
 * every call the program makes (openat2), so the program would take another
 * path under it than it does on its own. Single-stepping runs the program's
 * own path: every instruction of user space is one step (each round of a
 * repeated string instruction too, on both sides of a comparison alike). */
#define _GNU_SOURCE
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

enum { kMaxFunctions = 16 };

/* The steps taken at each address, for --profile: an open-addressed table
 * (a run touches some tens of thousands of distinct addresses). */
enum { kProfileSlots = 1 << 20 };
static unsigned long* profile_address;
static unsigned long long* profile_steps;

static void CountAt(unsigned long address) {
    unsigned long slot = (address * 0x9E3779B97F4A7C15ul) >> 44;
    while (profile_steps[slot] != 0 && profile_address[slot] != address) slot = (slot + 1) & (kProfileSlots - 1);
    profile_address[slot] = address;
    ++profile_steps[slot];
}

static void Die(const char* what, const char* detail) {
    fprintf(stderr, "instructions: %s%s%s\n", what, detail ? " " : "", detail ? detail : "");
    exit(125);
}

/* Whether the program is position-independent (its addresses move). */
static int Relocatable(const char* path) {
    Elf64_Ehdr header;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0 || read(fd, &header, sizeof header) != (ssize_t)sizeof header) Die("cannot read", path);
    close(fd);
    if (memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) Die("not an ELF program:", path);
    return header.e_type == ET_DYN;
}

/* Where the program's file is mapped from its start in the stopped process
 * (its heap may come first in the list). */
static unsigned long LoadAddress(pid_t pid, const char* program) {
    char path[64];
    char line[4608];
    char real[4096];
    unsigned long start = 0;
    FILE* maps;
    if (realpath(program, real) == NULL) Die("no program", program);
    snprintf(path, sizeof path, "/proc/%d/maps", (int)pid);
    maps = fopen(path, "r");
    if (maps == NULL) Die("cannot read", path);
    while (fgets(line, sizeof line, maps) != NULL) {
        unsigned long from;
        unsigned long offset;
        char* name = strchr(line, '/');
        if (name == NULL || sscanf(line, "%lx-%*x %*s %lx", &from, &offset) != 2) continue;
        name[strcspn(name, "\n")] = '\0';
        if (offset == 0 && strcmp(name, real) == 0) {
            start = from;
            break;
        }
    }
    fclose(maps);
    if (start == 0) Die("cannot find where it is loaded:", program);
    return start;
}

int main(int argc, char** argv) {
    const char* names[kMaxFunctions];
    unsigned long addresses[kMaxFunctions];
    unsigned long long entered[kMaxFunctions] = {0};
    unsigned long long steps = 0;
    int functions = 0;
    int first = 1;
    int status = 0;
    int deliver = 0;
    const char* profile = NULL;
    unsigned long base = 0;
    pid_t pid;

    while (first < argc && strcmp(argv[first], "--at") == 0 && first + 1 < argc) {
        const char* given = argv[first + 1];
        const char* eq = strchr(given, '=');
        if (eq == NULL || functions == kMaxFunctions) Die("bad --at", given);
        names[functions] = strndup(given, (size_t)(eq - given));
        addresses[functions++] = strtoul(eq + 1, NULL, 0);
        first += 2;
    }
    if (first + 1 < argc && strcmp(argv[first], "--profile") == 0) {
        profile = argv[first + 1];
        first += 2;
        profile_address = calloc(kProfileSlots, sizeof *profile_address);
        profile_steps = calloc(kProfileSlots, sizeof *profile_steps);
        if (profile_address == NULL || profile_steps == NULL) Die("no memory for the profile", NULL);
    }
    if (first >= argc) {
        fprintf(stderr, "usage: instructions [--at NAME=ADDRESS ...] [--profile FILE] PROGRAM [ARGUMENT...]\n");
        return 125;
    }

    pid = fork();
    if (pid < 0) Die("cannot fork", NULL);
    if (pid == 0) {
        if (ptrace(PTRACE_TRACEME, 0, NULL, NULL) != 0) _exit(127);
        execv(argv[first], argv + first);
        _exit(127);
    }
    if (waitpid(pid, &status, 0) < 0 || !WIFSTOPPED(status)) Die("tracing refused here", NULL);
    if (ptrace(PTRACE_SETOPTIONS, pid, NULL, (void*)(long)PTRACE_O_EXITKILL) != 0) Die("tracing refused here", NULL);
    if (Relocatable(argv[first])) {
        base = LoadAddress(pid, argv[first]);
        for (int i = 0; i < functions; ++i) addresses[i] += base;
    }

    for (;;) {
        struct user_regs_struct regs;
        if (ptrace(PTRACE_SINGLESTEP, pid, NULL, (void*)(long)deliver) != 0) Die("ptrace failed", NULL);
        if (waitpid(pid, &status, 0) < 0) {
            if (errno == EINTR) continue;
            Die("waitpid failed", NULL);
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) break;
        deliver = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
        if (deliver != 0) continue;
        ++steps;
        if ((functions > 0 || profile != NULL) && ptrace(PTRACE_GETREGS, pid, NULL, &regs) == 0) {
            for (int i = 0; i < functions; ++i)
                if (regs.rip == addresses[i]) ++entered[i];
            if (profile != NULL) CountAt(regs.rip - base);
        }
    }
    fprintf(stderr, "instructions %llu\n", steps);
    if (profile != NULL) {
        FILE* out = fopen(profile, "w");
        if (out == NULL) Die("cannot write", profile);
        for (unsigned long slot = 0; slot < kProfileSlots; ++slot)
            if (profile_steps[slot] != 0) fprintf(out, "%016lx %llu\n", profile_address[slot], profile_steps[slot]);
        fclose(out);
    }
    for (int i = 0; i < functions; ++i) fprintf(stderr, "%s %llu\n", names[i], entered[i]);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
