/* SPDX-License-Identifier: Apache-2.0 */
/*
 * Deliberate faults, one per mode, that a checking lane must stop on. Each lane
 * runs its mode before the real suite: a lane whose checker no longer halts on
 * a plain fault would otherwise pass everything.
 */
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static volatile int sink;
/* Read through volatiles so that the compiler cannot see the fault coming. */
static volatile size_t one_past_end = 16;
static void *(*volatile allocate)(size_t) = malloc;

static int heap_overflow(void) {
    char *block = allocate(16);
    memset(block, 0, 16);
    sink = block[one_past_end];
    free(block);
    return 0;
}

static int signed_overflow(void) {
    volatile int big = INT_MAX;
    sink = big + 1;
    return 0;
}

/* Several blocks, so that a stale copy of one pointer in a register cannot
 * keep them all reachable. */
static int leak(void) {
    for (int i = 0; i < 8; ++i) {
        char *volatile block = allocate(64);
        memset(block, 1, 64);
        sink = block[3];
    }
    return 0;
}

static int shared_counter;

static void *bump(void *unused) {
    (void)unused;
    for (int i = 0; i < 1000; ++i) shared_counter++;
    return NULL;
}

static int data_race(void) {
    pthread_t first, second;
    pthread_create(&first, NULL, bump, NULL);
    pthread_create(&second, NULL, bump, NULL);
    pthread_join(first, NULL);
    pthread_join(second, NULL);
    sink = shared_counter;
    return 0;
}

static int uninitialised_branch(void) {
    int *block = allocate(sizeof *block);
    if (*block == 42) sink = 1;
    free(block);
    return 0;
}

static const struct {
    const char *name;
    int (*run)(void);
} faults[] = {
        {"heap-overflow", heap_overflow}, {"signed-overflow", signed_overflow},    {"leak", leak},
        {"data-race", data_race},         {"uninitialised", uninitialised_branch},
};

int main(int argc, char **argv) {
    for (size_t i = 0; argc == 2 && i < sizeof faults / sizeof faults[0]; ++i) {
        if (strcmp(argv[1], faults[i].name) == 0) {
            faults[i].run();
            /* Reaching this line means the checker let the fault pass. */
            printf("canary: %s was not stopped\n", argv[1]);
            return 0;
        }
    }
    fprintf(stderr, "usage: canary heap-overflow|signed-overflow|leak|data-race|uninitialised\n");
    return 2;
}
