/* SPDX-License-Identifier: Apache-2.0 */
/* strnlen */
#define _POSIX_C_SOURCE 200809L

#include <stdint.h>
#include <string.h>

#include "compiler.h"
#include "vantor.h"

VANTOR_API int strncpy_s(char *dest, size_t dest_size, const char *src, size_t count) {
    uintptr_t d = (uintptr_t)dest, s = (uintptr_t)src;
    size_t len;

    /* dest_size - 1 < MAX_STR_LEN is 1 <= dest_size <= MAX_STR_LEN. */
    if (!src || !dest || dest_size - 1 >= MAX_STR_LEN || count - 1 >= MAX_STR_LEN)
        return strncpy_error(dest, dest_size, src, count);

    /* Never look past the bound: src need not be terminated within it. */
    if (count < dest_size) {
        len = VANTOR_VIA_GOT(strnlen)(src, count);
    } else {
        len = VANTOR_VIA_GOT(strnlen)(src, dest_size);
        if (len == dest_size) {
            *dest = '\0';
            return RESULT_RANGE_CLEARED;
        }
    }

    /* Each side spans len + 1 bytes, so touching areas count as overlapping.
     * Distances taken both ways cannot wrap as src + len could. */
    if (d != s && (d - s <= len || s - d <= len)) {
        *dest = '\0';
        return RESULT_OVERLAP_CLEARED;
    }

    if (d != s) VANTOR_VIA_GOT(memcpy)(dest, src, len);
    dest[len] = '\0';
    return RESULT_OK;
}

VANTOR_API int strncpy_error(char *dest, size_t dest_size, const char *src, size_t count) {
    if (dest_size == 0 || dest_size > MAX_STR_LEN) return RESULT_RANGE;
    if (!dest) return RESULT_INVALID;
    if (!src) {
        *dest = '\0';
        return RESULT_INVALID_CLEARED;
    }
    if (count > MAX_STR_LEN) {
        *dest = '\0';
        return RESULT_RANGE_CLEARED;
    }
    if (count == 0) {
        *dest = '\0';
        return RESULT_OK;
    }
    /* Valid arguments, reached only by a direct call: report whether the
     * copy would fit, and write nothing when it would. */
    if (count >= dest_size && strnlen(src, dest_size) == dest_size) {
        *dest = '\0';
        return RESULT_RANGE_CLEARED;
    }
    return RESULT_OK;
}
