/* SPDX-License-Identifier: Apache-2.0 */
#define _GNU_SOURCE
#include "call_counting.h"

#include <dlfcn.h>

static int counting;
static struct library_calls calls;

void start_counting(void) {
    calls.memcpy_calls = calls.memset_calls = 0;
    counting = 1;
}

struct library_calls stop_counting(void) {
    counting = 0;
    return calls;
}

#ifndef CALL_COUNTING_UNAVAILABLE

typedef void *copy_fn(void *, const void *, size_t);
typedef void *fill_fn(void *, int, size_t);

/* Looked up on first use: the C library's own definitions come after this
 * executable in the search order. */
void *memcpy(void *restrict dest, const void *restrict src, size_t n) {
    static copy_fn *next;
    if (!next) next = (copy_fn *)dlsym(RTLD_NEXT, "memcpy");
    if (counting) calls.memcpy_calls++;
    return next(dest, src, n);
}

void *memset(void *dest, int c, size_t n) {
    static fill_fn *next;
    if (!next) next = (fill_fn *)dlsym(RTLD_NEXT, "memset");
    if (counting) calls.memset_calls++;
    return next(dest, c, n);
}

#endif
