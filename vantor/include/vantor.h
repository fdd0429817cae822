/* SPDX-License-Identifier: Apache-2.0 */
/*
 * Vantor: bounds-checked memory, string and formatting functions.
 *
 * Every function checks the destination size against the request and against
 * a fixed upper limit before it writes. The memory and string functions return
 * one of the RESULT_* codes below; the formatting functions return a character
 * count or -1. None of them sets errno, logs or keeps state between calls.
 *
 * This header compiles as C11 and as C++; under C++ every declaration has C
 * linkage.
 */
#ifndef VANTOR_H
#define VANTOR_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__) || defined(__clang__)
#define VANTOR_API __attribute__((visibility("default")))
#else
#define VANTOR_API
#endif

/*
 * Compile-time format checking is opt in. The engine accepts directives that
 * the compiler's printf checker does not know ("%I64d", "%C", "%S", flags after
 * a width such as "%5-d") and would warn about, so the checks are off by
 * default. A caller that uses only standard directives may define
 * VANTOR_CHECK_FORMATS before including this header to have GCC and Clang
 * check every format passed to the four formatting functions; with it defined,
 * the extra directives draw warnings (errors under -Werror).
 */
#if defined(VANTOR_CHECK_FORMATS) && (defined(__GNUC__) || defined(__clang__))
#define VANTOR_PRINTF_FORMAT(formatIndex, firstArg) \
    __attribute__((format(printf, formatIndex, firstArg)))
#else
#define VANTOR_PRINTF_FORMAT(formatIndex, firstArg)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of the memory and string functions. The low seven bits give the
 * kind of failure; RESULT_CLEARED_BIT marks a destination that was reset. */
#define RESULT_OK 0
#define RESULT_INVALID 22
#define RESULT_RANGE 34
#define RESULT_CLEARED_BIT 0x80
#define RESULT_INVALID_CLEARED (RESULT_INVALID | RESULT_CLEARED_BIT) /* 150 */
#define RESULT_RANGE_CLEARED (RESULT_RANGE | RESULT_CLEARED_BIT)     /* 162 */
#define RESULT_OVERLAP_CLEARED (54 | RESULT_CLEARED_BIT)             /* 182 */

/* A size is in range when 0 < size <= limit, compared as size_t. */
#define MAX_MEM_LEN ((size_t)0x7FFFFFFF)
#define MAX_STR_LEN ((size_t)0x7FFFFFFF)

/* Results of SecVsnprintfImpl besides a byte count. */
#define FORMAT_FAILED (-1)
#define FORMAT_TRUNCATED (-2)

/* Returns the constant version text; stores the version number (1289) into
 * *version_number unless it is null. */
VANTOR_API const char *GetNoltVantorVersion(uint16_t *version_number);

/* OptAsm: copies up to 64 and fills up to 32 bytes inline, without a C library call.
 * OptTc: the same, with no upper limit on dest_size. */

/* Bounded memory copy. Refused requests copy nothing; a result with
 * RESULT_CLEARED_BIT set means the first dest_size bytes were zeroed.
 * memcpy_sOptAsm copies 1 to 64 bytes inline; memcpy_sOptTc does the same but
 * does not limit dest_size to MAX_MEM_LEN, so the caller alone bounds it. */
VANTOR_API int memcpy_s(void *dest, size_t dest_size, const void *src, size_t count);
VANTOR_API int memcpy_sOptAsm(void *dest, size_t dest_size, const void *src, size_t count);
VANTOR_API int memcpy_sOptTc(void *dest, size_t dest_size, const void *src, size_t count);

/* Bounded memory fill of count bytes with the low byte of fill. A count above
 * dest_size fills all dest_size bytes and returns RESULT_RANGE_CLEARED. The
 * variants fill up to 32 bytes inline; memset_sOptTc has no upper limit on
 * dest_size. */
VANTOR_API int memset_s(void *dest, size_t dest_size, int fill, size_t count);
VANTOR_API int memset_sOptAsm(void *dest, size_t dest_size, int fill, size_t count);
VANTOR_API int memset_sOptTc(void *dest, size_t dest_size, int fill, size_t count);

/* Bounded string copy of at most count characters, always terminated. A
 * refusal with a usable destination leaves it as an empty string.
 * strncpy_error classifies the calls that strncpy_s refuses; it never copies. */
VANTOR_API int strncpy_s(char *dest, size_t dest_size, const char *src, size_t count);
VANTOR_API int strncpy_error(char *dest, size_t dest_size, const char *src, size_t count);

/* The formatting engine. It checks none of its arguments: dest and format must
 * not be null and capacity must lie from 1 to MAX_STR_LEN. Returns the bytes
 * written before the terminator, FORMAT_FAILED or FORMAT_TRUNCATED. */
VANTOR_API int SecVsnprintfImpl(char *dest, size_t capacity, const char *format, va_list args);

/* Bounded formatted output. snprintf_s keeps at most count characters: output
 * longer than count (count < dest_size) is cut and -1 returned; output that
 * does not fit dest_size is refused with dest[0] = NUL and -1. The truncating
 * forms cut the output to dest_size - 1 characters and return what they kept.
 * All four return -1 for bad arguments and invalid formats.
 *
 * A floating-point directive whose text the engine cannot size is dropped: a
 * precision above 214748011 (214743388 with 'L'), a '*' width of INT_MAX - 1
 * or INT_MAX, or a buffer that cannot be allocated. It writes nothing and is
 * not an error, and its value is still taken from the argument list, so the
 * directives after it read their own arguments. */
VANTOR_API int snprintf_s(char *dest, size_t dest_size, size_t count, const char *format, ...)
        VANTOR_PRINTF_FORMAT(4, 5);
VANTOR_API int vsnprintf_s(char *dest, size_t dest_size, size_t count, const char *format,
                           va_list args) VANTOR_PRINTF_FORMAT(4, 0);
VANTOR_API int snprintf_truncated_s(char *dest, size_t dest_size, const char *format, ...)
        VANTOR_PRINTF_FORMAT(3, 4);
VANTOR_API int vsnprintf_truncated_s(char *dest, size_t dest_size, const char *format, va_list args)
        VANTOR_PRINTF_FORMAT(3, 0);

/*
 * wctomb and mbtowc: this library exports its own definitions of these two
 * standard functions (declared by <stdlib.h>) under the symbol version
 * CAMDORVEL_UTILS_1.0. They do not replace the C library's for every caller:
 * the dynamic linker gives each reference the definition its version names.
 *   - Code linked against this library, which comes ahead of libc on the
 *     link line, gets these; so does a library linked against it and
 *     dlopen'ed later.
 *   - Code built against libc alone (references versioned GLIBC_2.x) keeps
 *     libc's, whether it is loaded with the program or dlopen'ed later.
 *   - A reference without a version gets the first definition in the lookup
 *     order: these when this library was loaded with the program, ahead of
 *     libc; libc's when this library was dlopen'ed later.
 *   - A program not linked to this library that dlopens it (RTLD_LOCAL or
 *     RTLD_GLOBAL) keeps libc's for its own calls and for dlsym(RTLD_DEFAULT);
 *     dlsym(handle, "mbtowc") gives these.
 *   - libc's own functions never reach these: no relocation of libc names
 *     either function.
 * bionic versions its symbols too (LIBC) and its linker also skips a
 * definition of another version, so the same is expected on a device;
 * tests/interposition checks the list above on glibc only.
 *
 * They wrap wcrtomb and mbrtowc with a null state pointer, which differs
 * from the standard in two visible ways:
 *   - mbtowc returns -2 for an incomplete multibyte sequence (the standard
 *     function returns -1);
 *   - wctomb(NULL, wc) returns 1 (the result of wcrtomb for a null buffer)
 *     instead of telling whether the encoding is state-dependent.
 * Both share the C library's internal conversion state across all threads.
 */

#ifdef __cplusplus
}
#endif

#endif /* VANTOR_H */
