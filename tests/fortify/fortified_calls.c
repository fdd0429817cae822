/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The fortified header from C, where GCC's definitions are extern inline and
 * Clang's overloads are C overloads: a few calls past a 16-byte object on the
 * stack and on the heap, checked as in fortify_test.cpp. The result is the
 * line of the first check that failed, or 0.
 */
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "vantor.h"

#ifndef VANTOR_FORTIFIED
#error "fortified_calls.c is built with _FORTIFY_SOURCE and must get the fortified header"
#endif

#define CHECK(cond) (void)((cond) || failed_line || (failed_line = __LINE__))

/* Read anew at every use, so no size here is a constant. */
static volatile size_t too_large = 64;
static volatile size_t object_size = 16;

static const char twenty[] = "abcdefghijklmnopqrst";

/* A va_list form into a local object; 15 when the output was cut to it. */
static int format_into_object(const char *format, ...) {
    char object[16];
    va_list args;
    int rc;
    va_start(args, format);
    rc = vsnprintf_truncated_s(object, too_large, format, args);
    va_end(args);
    return rc == 15 && memcmp(object, twenty, 15) == 0 && object[15] == '\0' ? rc : -100;
}

int fortified_calls_from_c(void);

int fortified_calls_from_c(void) {
    int failed_line = 0;
    char object[16];
    char *heap = (char *)malloc(object_size);
    size_t i;

    if (heap == NULL) return __LINE__;

    memset(object, 0x5A, sizeof object);
    CHECK(memcpy_s(object, too_large, twenty, 20) == RESULT_RANGE_CLEARED);
    for (i = 0; i < sizeof object; i++) CHECK(object[i] == 0);
    CHECK(memcpy_s(object, too_large, twenty, 16) == RESULT_OK);
    CHECK(memcmp(object, twenty, 16) == 0);

    CHECK(memset_sOptTc(heap, too_large, 'x', 17) == RESULT_RANGE_CLEARED);
    for (i = 0; i < 16; i++) CHECK(heap[i] == 'x');
    CHECK(strncpy_s(heap, too_large, twenty, 63) == RESULT_RANGE_CLEARED && heap[0] == '\0');
    CHECK(snprintf_s(heap, too_large, 63, "%s", twenty) == -1 && heap[0] == '\0');
    CHECK(snprintf_truncated_s(heap, too_large, "%s", twenty) == 15);
    CHECK(memcmp(heap, twenty, 15) == 0 && heap[15] == '\0');
    CHECK(snprintf_s(object, too_large, 10, "%s", twenty) == -1);
    CHECK(memcmp(object, twenty, 10) == 0 && object[10] == '\0');
    CHECK(format_into_object("%s", twenty) == 15);

    free(heap);
    return failed_line;
}
