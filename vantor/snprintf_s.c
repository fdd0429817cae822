/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The bounded formatting entry points. Each checks its arguments, chooses the
 * capacity it hands the engine and turns the engine's result into a character
 * count or -1.
 *
 * The variadic forms hand the engine their own va_list by address instead of
 * going through the va_list forms: the engine then reads the list where
 * va_start wrote it, with no copy of it on the way.
 */
#include <stdarg.h>
#include <stddef.h>

#include "compiler.h"
#include "secvsnprintf_internal.h"
#include "vantor.h"

/* MAX_STR_LEN - 1, the largest last index of a destination and the largest
 * count. Hidden from Clang, it is formed once for both tests, and the
 * destination's last index is compared with it as it stands; Clang
 * otherwise forms the constant again for the second test and turns the
 * first into an addition and a compare with two constants. */
VANTOR_ALWAYS_INLINE size_t LargestIndex(void) {
    size_t largest = MAX_STR_LEN - 1;
    VANTOR_HIDE_FROM_CLANG(largest);
    return largest;
}

/* Usable: not null and 0 < dest_size <= largest + 1, compared unsigned. */
VANTOR_ALWAYS_INLINE int IsUsableDestination(const char *dest, size_t dest_size, size_t largest) {
    size_t last = dest_size - 1;
    return dest != NULL && last <= largest;
}

/* -1, the result of a refused call. Hidden from Clang, it is formed where a
 * call is refused; Clang otherwise forms it in the result register before
 * the tests, over the destination, which then has to be moved back for the
 * engine. */
VANTOR_ALWAYS_INLINE int Refused(void) {
    int result = -1;
    VANTOR_HIDE_FROM_CLANG(result);
    return result;
}

VANTOR_ALWAYS_INLINE int CountedFormat(char *dest, size_t dest_size, size_t count,
                                       const char *format, va_list *args) {
    /* Tested apart, the destination decides alone whether a refusal clears
     * it, with no second evaluation of its test on the way. */
    size_t largest = LargestIndex();
    if (!IsUsableDestination(dest, dest_size, largest)) return Refused();
    if (format == NULL || count > largest) {
        dest[0] = '\0';
        return -1;
    }
    if (count < dest_size) {
        /* count is the tighter limit: output beyond it is cut and kept. */
        int result = SecVsnprintfList(dest, count + 1, args, format);
        if (result >= 0) return result;
        if (result != FORMAT_TRUNCATED) dest[0] = '\0';
        return -1;
    }
    /* Output that does not fit the destination is refused, not cut. */
    int result = SecVsnprintfList(dest, dest_size, args, format);
    if (result >= 0) return result;
    dest[0] = '\0';
    return -1;
}

VANTOR_ALWAYS_INLINE int TruncatedFormat(char *dest, size_t dest_size, const char *format,
                                         va_list *args) {
    if (!IsUsableDestination(dest, dest_size, LargestIndex())) return Refused();
    if (format == NULL) {
        dest[0] = '\0';
        return -1;
    }
    int result = SecVsnprintfList(dest, dest_size, args, format);
    if (result >= 0) return result;
    if (result == FORMAT_TRUNCATED) return (int)(dest_size - 1);
    dest[0] = '\0';
    return -1;
}

/* A va_list parameter may not be addressable as a va_list (it can be an
 * array adjusted to a pointer), so the va_list forms work on a copy. */
VANTOR_API int vsnprintf_s(char *dest, size_t dest_size, size_t count, const char *format,
                           va_list args) {
    va_list list;
    va_copy(list, args);
    int result = CountedFormat(dest, dest_size, count, format, &list);
    va_end(list);
    return result;
}

VANTOR_API int snprintf_s(char *dest, size_t dest_size, size_t count, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int result = CountedFormat(dest, dest_size, count, format, &args);
    va_end(args);
    return result;
}

VANTOR_API int vsnprintf_truncated_s(char *dest, size_t dest_size, const char *format,
                                     va_list args) {
    va_list list;
    va_copy(list, args);
    int result = TruncatedFormat(dest, dest_size, format, &list);
    va_end(list);
    return result;
}

VANTOR_API int snprintf_truncated_s(char *dest, size_t dest_size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int result = TruncatedFormat(dest, dest_size, format, &args);
    va_end(args);
    return result;
}
