/* SPDX-License-Identifier: Apache-2.0 */
/*
 * vantor_fortify_insn CASE SIDE CALLS
 *
 * Makes CALLS calls of memcpy_s (16 bytes) or snprintf_s ("%d") from one call
 * site of fortify_loops.h: CASE is copy_unknown, copy_known, copy_constant,
 * format_unknown, format_known or format_constant; SIDE is fortified (this
 * file's loops, built under _FORTIFY_SOURCE) or floor (the same loops in
 * fortify_insn_floor.c, without the fortified header). count_fortify.sh
 * counts the instructions of the loop function under callgrind.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define LOOP(name) fortified_##name
#include "fortify_loops.h"

#ifndef VANTOR_FORTIFIED
#error "fortify_insn.c is built with _FORTIFY_SOURCE and must get the fortified header"
#endif

static char unknown_object[64];
char *volatile insn_unknown_destination = unknown_object;
volatile size_t insn_run_time_size = 64;
const char insn_source[64] = "camera-sensor-main, camera-sensor-wide, camera-sensor-tele";

int floor_copy_unknown(long calls);
int floor_copy_known(long calls);
int floor_copy_constant(long calls);
int floor_format_unknown(long calls);
int floor_format_known(long calls);
int floor_format_constant(long calls);

static const struct {
    const char *name;
    int (*fortified)(long);
    int (*floor)(long);
} loops[] = {
        {"copy_unknown", fortified_copy_unknown, floor_copy_unknown},
        {"copy_known", fortified_copy_known, floor_copy_known},
        {"copy_constant", fortified_copy_constant, floor_copy_constant},
        {"format_unknown", fortified_format_unknown, floor_format_unknown},
        {"format_known", fortified_format_known, floor_format_known},
        {"format_constant", fortified_format_constant, floor_format_constant},
};

int main(int argc, char **argv) {
    size_t i, n = sizeof loops / sizeof loops[0];
    if (argc != 4 || (strcmp(argv[2], "fortified") && strcmp(argv[2], "floor"))) {
        fprintf(stderr, "usage: %s CASE fortified|floor CALLS\n", argv[0]);
        return 2;
    }
    for (i = 0; i < n && strcmp(loops[i].name, argv[1]); i++)
        ;
    if (i == n) {
        fprintf(stderr, "unknown case %s\n", argv[1]);
        return 2;
    }
    int sum = (strcmp(argv[2], "floor") ? loops[i].fortified : loops[i].floor)(atol(argv[3]));
    printf("%d\n", sum);
    return 0;
}
