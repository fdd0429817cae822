/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The compile-time cases of the fortified header: one translation unit per
 * row. check_warnings.cmake compiles this file once for each "#ifdef ROW_"
 * block, with -DROW_name, as C and as C++, by GCC and by Clang, with -O2
 * -Wall -Wextra -pedantic -Werror and -D_FORTIFY_SOURCE=2. The comment on
 * the #ifdef line is the row's expectation: "warns NAME" must fail with the
 * warning that names NAME, "clean" must compile without a word. Flags after
 * a colon take the place of -D_FORTIFY_SOURCE=2.
 */
#if defined(ROW_off_in_file)
#define VANTOR_NO_FORTIFY
#endif

#include <stdarg.h>
#include <stdlib.h>

#include "vantor.h"

struct pair {
    char first[3];
    char second[13];
};

/* A sizeof of a pointer. */
#ifdef ROW_pointer_size_memcpy_s /* warns memcpy_s */
int row(const char *src) {
    char small[3];
    return memcpy_s(small, sizeof src, src, 2) + small[0];
}
#endif
#ifdef ROW_pointer_size_memcpy_sOptAsm /* warns memcpy_sOptAsm */
int row(const char *src) {
    char small[3];
    return memcpy_sOptAsm(small, sizeof src, src, 2) + small[0];
}
#endif
#ifdef ROW_pointer_size_memset_sOptTc /* warns memset_sOptTc */
int row(const char *src) {
    char small[3];
    return memset_sOptTc(small, sizeof src, 0, 2) + small[0];
}
#endif
#ifdef ROW_pointer_size_strncpy_s /* warns strncpy_s */
int row(const char *src) {
    char name[3];
    return strncpy_s(name, sizeof src, src, 2) + name[0];
}
#endif
#ifdef ROW_pointer_size_snprintf_s /* warns snprintf_s */
int row(const char *src) {
    char name[3];
    return snprintf_s(name, sizeof src, 2, "%s", src) + name[0];
}
#endif

/* A smaller array. */
#ifdef ROW_smaller_array_memset_s /* warns memset_s */
int row(const char *src) {
    char small[3], large[8];
    (void)src;
    return memset_s(small, sizeof large, 0, 2) + small[0];
}
#endif
#ifdef ROW_smaller_array_memset_sOptAsm /* warns memset_sOptAsm */
int row(const char *src) {
    char small[3], large[8];
    (void)src;
    return memset_sOptAsm(small, sizeof large, 0, 2) + small[0];
}
#endif
#ifdef ROW_smaller_array_memcpy_sOptTc /* warns memcpy_sOptTc */
int row(const char *src) {
    char small[3], large[8];
    return memcpy_sOptTc(small, sizeof large, src, 2) + small[0];
}
#endif
#ifdef ROW_smaller_array_snprintf_truncated_s /* warns snprintf_truncated_s */
int row(const char *src) {
    char small[3], large[8];
    return snprintf_truncated_s(small, sizeof large, "%s", src) + small[0];
}
#endif
/* Clang's front end, which gives the warnings, does not follow malloc's size
 * through a variable; the run-time check has it under both. */
#ifdef ROW_smaller_heap_object /* warns memcpy_s (gcc only) */
int row(const char *src) {
    void *small = malloc(3);
    int rc = memcpy_s(small, 8, src, 2);
    free(small);
    return rc;
}
#endif

/* A struct member: its own size for strings and formats, the whole struct's
 * for the memory functions. */
#ifdef ROW_struct_member_strncpy_s /* warns strncpy_s */
int row(const char *src) {
    struct pair names;
    return strncpy_s(names.first, sizeof names, src, 2) + names.second[0];
}
#endif
#ifdef ROW_struct_member_vsnprintf_s /* warns vsnprintf_s */
int row(const char *format, ...) {
    struct pair names;
    va_list args;
    int rc;
    va_start(args, format);
    rc = vsnprintf_s(names.first, sizeof names, 2, format, args);
    va_end(args);
    return rc + names.second[0];
}
#endif
#ifdef ROW_struct_member_vsnprintf_truncated_s /* warns vsnprintf_truncated_s */
int row(const char *format, ...) {
    struct pair names;
    va_list args;
    int rc;
    va_start(args, format);
    rc = vsnprintf_truncated_s(names.first, sizeof names, format, args);
    va_end(args);
    return rc + names.second[0];
}
#endif
#ifdef ROW_struct_member_memcpy_s /* clean */
int row(const char *src) {
    struct pair names;
    return memcpy_s(names.first, sizeof names, src, 2) + names.second[0];
}
#endif
#ifdef ROW_struct_member_at_level_1 /* clean: -D_FORTIFY_SOURCE=1 */
int row(const char *src) {
    struct pair names;
    return strncpy_s(names.first, sizeof names, src, 2) + names.second[0];
}
#endif

/* Correct calls, and calls whose sizes the compiler does not know. */
#ifdef ROW_correct_calls /* clean */
int row(const char *src, ...) {
    char buffer[16];
    struct pair names;
    va_list args;
    int rc = memcpy_s(buffer, sizeof buffer, src, 2) + memcpy_sOptAsm(buffer, 16, src, 2) +
             memcpy_sOptTc(buffer, sizeof buffer, src, 2) + memset_s(buffer, 16, 0, 2) +
             memset_sOptAsm(buffer, sizeof buffer, 0, 2) + memset_sOptTc(buffer, 16, 0, 2) +
             strncpy_s(names.first, sizeof names.first, src, 2) +
             snprintf_s(buffer, sizeof buffer, sizeof buffer - 1, "%s", src) +
             snprintf_truncated_s(names.second, sizeof names.second, "%s", src);
    va_start(args, src);
    rc += vsnprintf_s(buffer, sizeof buffer, 2, src, args);
    va_end(args);
    va_start(args, src);
    rc += vsnprintf_truncated_s(names.first, sizeof names.first, src, args);
    va_end(args);
    return rc + buffer[0] + names.first[0];
}
#endif
#ifdef ROW_unknown_object /* clean */
int row(char *dest, const char *src) {
    return memcpy_s(dest, 64, src, 2) + snprintf_s(dest, 64, 63, "%s", src);
}
#endif
#ifdef ROW_dest_size_at_run_time /* clean */
int row(const char *src, size_t dest_size) {
    char small[3];
    return memcpy_s(small, dest_size, src, 2) + snprintf_s(small, dest_size, 2, "%s", src) +
           small[0];
}
#endif
#ifdef ROW_address_taken /* clean */
int (*copy)(void *, size_t, const void *, size_t) = memcpy_s;
int (*format)(char *, size_t, size_t, const char *, ...) = snprintf_s;
#endif

/* Turned on and off. */
#ifdef ROW_off_in_file /* clean */
int row(const char *src) {
    char small[3];
    return memcpy_s(small, sizeof src, src, 2) + small[0];
}
#endif
#ifdef ROW_off_by_flag /* clean: -D_FORTIFY_SOURCE=2 -DVANTOR_NO_FORTIFY */
int row(const char *src) {
    char small[3];
    return snprintf_s(small, sizeof src, 2, "%s", src) + small[0];
}
#endif
#ifdef ROW_without_fortify_source /* clean: -U_FORTIFY_SOURCE */
int row(const char *src) {
    char small[3];
    return memcpy_s(small, sizeof src, src, 2) + small[0];
}
#endif
#ifdef ROW_on_by_request /* warns snprintf_truncated_s: -U_FORTIFY_SOURCE -DVANTOR_FORTIFY */
int row(const char *src) {
    char small[3];
    return snprintf_truncated_s(small, sizeof src, "%s", src) + small[0];
}
#endif
#ifdef ROW_pointer_size_at_level_1 /* warns memcpy_s: -D_FORTIFY_SOURCE=1 */
int row(const char *src) {
    char small[3];
    return memcpy_s(small, sizeof src, src, 2) + small[0];
}
#endif
