/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The call sites that count_fortify.sh counts, built twice into
 * vantor_fortify_insn: by fortify_insn.c under _FORTIFY_SOURCE and by
 * fortify_insn_floor.c with the fortified header off; LOOP(name) names each
 * loop for its side. tests/fortify compiles them both ways to assembly and
 * checks that the unknown and constant cases are the plain code. Every
 * iteration reads the destination or the dest_size of the cases that take
 * them at run time from a volatile, so a check stays in the loop; the
 * constant cases pass sizeof and read nothing.
 */
#include <stddef.h>

#include "vantor.h"

extern char *volatile insn_unknown_destination;
extern volatile size_t insn_run_time_size;
extern const char insn_source[64];

/* The destination's object unknown, dest_size at run time. */
__attribute__((noinline)) int LOOP(copy_unknown)(long calls) {
    int sum = 0;
    for (long i = 0; i < calls; i++)
        sum += memcpy_s(insn_unknown_destination, insn_run_time_size, insn_source, 16);
    return sum;
}

/* A 64-byte local array, dest_size at run time. */
__attribute__((noinline)) int LOOP(copy_known)(long calls) {
    char object[64];
    int sum = 0;
    for (long i = 0; i < calls; i++) sum += memcpy_s(object, insn_run_time_size, insn_source, 16);
    return sum + object[0];
}

/* The same array with its sizeof. */
__attribute__((noinline)) int LOOP(copy_constant)(long calls) {
    char object[64];
    int sum = 0;
    for (long i = 0; i < calls; i++) sum += memcpy_s(object, sizeof object, insn_source, 16);
    return sum + object[0];
}

__attribute__((noinline)) int LOOP(format_unknown)(long calls) {
    int sum = 0;
    for (long i = 0; i < calls; i++)
        sum += snprintf_s(insn_unknown_destination, insn_run_time_size, 63, "%d", 123456);
    return sum;
}

__attribute__((noinline)) int LOOP(format_known)(long calls) {
    char object[64];
    int sum = 0;
    for (long i = 0; i < calls; i++)
        sum += snprintf_s(object, insn_run_time_size, 63, "%d", 123456);
    return sum + object[0];
}

__attribute__((noinline)) int LOOP(format_constant)(long calls) {
    char object[64];
    int sum = 0;
    for (long i = 0; i < calls; i++) sum += snprintf_s(object, sizeof object, 63, "%d", 123456);
    return sum + object[0];
}
