/* One line per figure for the summary bench/run prints at the end: each
 * benchmark prints its own figures as it likes, and also hands each figure
 * with a goal to Figure(), which appends it, tab-separated, to the file that
 * QUORVEX_BENCH_FIGURES names (nothing when it is not set). For C and C++. */
#ifndef QUORVEX_BENCH_FIGURE_H
#define QUORVEX_BENCH_FIGURE_H

#include <stdio.h>
#include <stdlib.h>

static inline void Figure(const char* name, const char* measured, const char* goal, int met) {
    const char* path = getenv("QUORVEX_BENCH_FIGURES");
    FILE* file;
    if (path == NULL || *path == '\0') return;
    file = fopen(path, "a");
    if (file == NULL) return;
    fprintf(file, "%s\t%s\t%s\t%s\n", name, measured, goal, met ? "met" : "MISSED");
    fclose(file);
}

#endif
