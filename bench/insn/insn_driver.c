/* SPDX-License-Identifier: Apache-2.0 */
/*
 * insn_driver IMPL SIZE ALIGNMENT CALLS [FILL]
 * insn_driver snprintf_s|floor_snprintf 0 CASE CALLS
 *
 * Makes CALLS calls of one copy, fill, string or formatting function (or of
 * its floor) with fixed arguments: fills store FILL (default 0), formatting
 * runs CASE, one of d, s and p, into 512 bytes. The calls are all made inside
 * run_calls(), so that callgrind can count the instructions of exactly those
 * calls with --toggle-collect=run_calls.
 * Each call goes through a volatile function pointer, as in vantor_bench.
 */
#define _POSIX_C_SOURCE 200809L

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vantor.h"

typedef int copy_fn(void *, size_t, const void *, size_t);
typedef int fill_fn(void *, size_t, int, size_t);
typedef int string_fn(char *, size_t, const char *, size_t);

static void *(*volatile floor_memcpy)(void *, const void *, size_t) = memcpy;
static void *(*volatile floor_memset)(void *, int, size_t) = memset;
static int (*volatile floor_snprintf)(char *, size_t, const char *, ...) = snprintf;
static int (*volatile bounded_snprintf)(char *, size_t, size_t, const char *, ...) = snprintf_s;

static int floor_string_copy(char *dest, size_t dest_size, const char *src, size_t count) {
    size_t len = strnlen(src, count);
    (void)dest_size;
    memcpy(dest, src, len);
    dest[len] = '\0';
    return 0;
}

static const struct {
    const char *name;
    copy_fn *copy;
    fill_fn *fill;
    string_fn *string;
} impls[] = {
        {"memcpy_s", memcpy_s, 0, 0},
        {"memcpy_sOptAsm", memcpy_sOptAsm, 0, 0},
        {"memcpy_sOptTc", memcpy_sOptTc, 0, 0},
        {"memset_s", 0, memset_s, 0},
        {"memset_sOptAsm", 0, memset_sOptAsm, 0},
        {"memset_sOptTc", 0, memset_sOptTc, 0},
        {"strncpy_s", 0, 0, strncpy_s},
        {"floor_strncpy", 0, 0, floor_string_copy},
};

static copy_fn *volatile copy_impl;
static fill_fn *volatile fill_impl;
static string_fn *volatile string_impl;
static int floor_kind; /* 1 memcpy, 2 memset, 3 snprintf; 4 snprintf_s */
static int fill_value;
static char format_case;
static const void *const pointer_value = (const void *)(uintptr_t)0x7ffd12345678u;

/* The format cases of vantor_bench, with the same values. */
#define FORMAT_CALLS(fn, ...)                                                             \
    switch (format_case) {                                                                \
        case 'd':                                                                         \
            for (i = 0; i < calls; i++) fn(text, __VA_ARGS__ "%d", 123456);               \
            return;                                                                       \
        case 's':                                                                         \
            for (i = 0; i < calls; i++) fn(text, __VA_ARGS__ "%s", "camera-sensor-main"); \
            return;                                                                       \
        default:                                                                          \
            for (i = 0; i < calls; i++) fn(text, __VA_ARGS__ "%p", pointer_value);        \
            return;                                                                       \
    }

/* One loop per kind, so that a function and its floor pay the same loop. */
__attribute__((noinline)) void run_calls(unsigned char *dest, const unsigned char *src, size_t size,
                                         long calls) {
    long i;
    char *text = (char *)dest;
    switch (floor_kind) {
        case 1:
            for (i = 0; i < calls; i++) floor_memcpy(dest, src, size);
            return;
        case 2:
            for (i = 0; i < calls; i++) floor_memset(dest, fill_value, size);
            return;
        case 3:
            FORMAT_CALLS(floor_snprintf, 512, )
        case 4:
            FORMAT_CALLS(bounded_snprintf, 512, 511, )
    }
    if (copy_impl)
        for (i = 0; i < calls; i++) copy_impl(dest, size, src, size);
    else if (fill_impl)
        for (i = 0; i < calls; i++) fill_impl(dest, size, fill_value, size);
    else
        for (i = 0; i < calls; i++) string_impl((char *)dest, size + 1, (const char *)src, size);
}

int main(int argc, char **argv) {
    if (argc != 5 && argc != 6) {
        fprintf(stderr, "usage: %s IMPL SIZE aligned|unaligned|d|s|p CALLS [FILL]\n", argv[0]);
        return 2;
    }
    const char *name = argv[1];
    size_t size = strtoul(argv[2], 0, 10);
    int aligned = strcmp(argv[3], "aligned") == 0;
    long calls = strtol(argv[4], 0, 10);
    fill_value = argc == 6 ? (int)strtol(argv[5], 0, 0) : 0;
    format_case = argv[3][0];

    if (!strcmp(name, "floor_memcpy"))
        floor_kind = 1;
    else if (!strcmp(name, "floor_memset"))
        floor_kind = 2;
    else if (!strcmp(name, "floor_snprintf"))
        floor_kind = 3;
    else if (!strcmp(name, "snprintf_s"))
        floor_kind = 4;
    else {
        size_t i, n = sizeof impls / sizeof impls[0];
        for (i = 0; i < n && strcmp(impls[i].name, name); i++)
            ;
        if (i == n) {
            fprintf(stderr, "unknown impl %s\n", name);
            return 2;
        }
        copy_impl = impls[i].copy;
        fill_impl = impls[i].fill;
        string_impl = impls[i].string;
    }

    if (floor_kind >= 3) size = 512;
    size_t span = (size + 4096 + 64 + 63) / 64 * 64;
    unsigned char *storage = aligned_alloc(4096, 2 * span + 4096);
    if (!storage) return 1;
    memset(storage, 'v', 2 * span + 4096);
    unsigned char *src = storage + (aligned ? 0 : 3);
    unsigned char *dest = storage + span + 2048 + (aligned ? 0 : 1);
    src[size] = '\0'; /* strings: size characters, then the terminator */
    run_calls(dest, src, size, calls);
    free(storage);
    return 0;
}
