/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The fortified form of vantor.h, which includes this header at its end.
 *
 * It is on when _FORTIFY_SOURCE is 1 or more (Android's build sets 2 for every
 * device module) or VANTOR_FORTIFY is defined, and off whenever
 * VANTOR_NO_FORTIFY is defined before vantor.h is included, which a file
 * can do for itself. It needs GCC or Clang; it adds no symbol and changes no
 * function's interface: every call still reaches the library's own function.
 *
 * Where the compiler knows the size of the object that dest points to and
 * dest_size exceeds it:
 *   - both sizes constant: the call draws a warning naming the function
 *     (an error under -Werror);
 *   - at run time the call is made with the object's size as dest_size, so a
 *     request that fits runs as before and one that does not is refused as
 *     for a destination of that size, its reset inside the object.
 * A dest_size that the function refuses unread as out of range (above the
 * family's limit, where the function has one) is passed on unchanged: the
 * call was refused with nothing written and still is. Where the size is
 * unknown the call is the plain call.
 *
 * The memory functions use the size of the whole object (object size type 0),
 * the string and formatting functions that of the closest subobject (type 1;
 * type 0 under _FORTIFY_SOURCE=1). A string written through one struct or
 * union member past its end (or, under Clang, through one row of a 2-D array
 * into the next) is then refused: the safe side, as with the C library's own
 * fortified string functions. Sizes known only at run time (malloc(n)) are
 * used where the compiler has __builtin_dynamic_object_size (GCC 12, Clang 9
 * and newer). docs/fortify.md has the rules and the compilers' differences.
 *
 * SecVsnprintfImpl checks nothing by contract and is left as it is, and so
 * is strncpy_error, which writes at most dest[0].
 */
#ifndef VANTOR_FORTIFY_H
#define VANTOR_FORTIFY_H

#include "vantor.h"

#if !defined(VANTOR_NO_FORTIFY) && (defined(__GNUC__) || defined(__clang__)) && \
        (defined(VANTOR_FORTIFY) || (defined(_FORTIFY_SOURCE) && _FORTIFY_SOURCE > 0))
#define VANTOR_FORTIFIED 1
#endif

#ifdef VANTOR_FORTIFIED

#if defined(__has_builtin)
#if __has_builtin(__builtin_dynamic_object_size)
#define VANTOR_FORTIFY_DYNAMIC 1
#endif
#endif

#ifdef VANTOR_FORTIFY_DYNAMIC
#define VANTOR_OBJECT_SIZE(p, type) __builtin_dynamic_object_size((p), (type))
#define VANTOR_PASS_OBJECT_SIZE(type) __attribute__((__pass_dynamic_object_size__(type)))
#else
#define VANTOR_OBJECT_SIZE(p, type) __builtin_object_size((p), (type))
#define VANTOR_PASS_OBJECT_SIZE(type) __attribute__((__pass_object_size__(type)))
#endif

/* Object size type of the string and formatting functions. */
#if defined(_FORTIFY_SOURCE) && _FORTIFY_SOURCE == 1
#define VANTOR_STRING_OBJECT 0
#else
#define VANTOR_STRING_OBJECT 1
#endif

/* The last argument of VANTOR_FORTIFY_SIZE for a function that acts on
 * every dest_size. */
#define VANTOR_ANY_SIZE ((size_t)-1)

#ifdef __cplusplus
extern "C" {
#endif

/* The wrappers compare with vantor.h's limits, whose casts C++'s
 * -Wold-style-cast would report in every caller; -pedantic reports that
 * diagnose_if is Clang's own, and only Clang gets it here. */
#pragma GCC diagnostic push
#ifdef __cplusplus
#pragma GCC diagnostic ignored "-Wold-style-cast"
#endif
#ifdef __clang__
#pragma clang diagnostic ignored "-Wgcc-compat"
#endif

/* The dest_size a fortified call passes on. Its arguments appear twice, so
 * they are parameters and object sizes, which have no side effects. Where the
 * object's size is unknown it is (size_t)-1 and the test is false at compile
 * time. */
#define VANTOR_FORTIFY_SIZE(dest_size, object_size, acted_on) \
    ((dest_size) > (object_size) && (dest_size) <= (acted_on) ? (object_size) : (dest_size))

#define VANTOR_FORTIFY_MESSAGE(name) #name " called with dest_size larger than the destination"

#ifdef __clang__
/*
 * Clang: an overload that takes the object size from the call site
 * (pass_dynamic_object_size), warns through diagnose_if and calls the
 * library's function, the overload whose address can be taken. Clang inlines no
 * variadic function, so snprintf_s and snprintf_truncated_s are macros that
 * replace dest_size alone; each argument is still evaluated once, as the
 * object size builtins evaluate nothing.
 */
#define VANTOR_FORTIFY_FUNCTION static __inline __attribute__((__always_inline__, __overloadable__))
#define VANTOR_FORTIFY_DEST(type) const dest VANTOR_PASS_OBJECT_SIZE(type)
#define VANTOR_FORTIFY_WARN_IF(name, dest, type, dest_size)                                 \
    __attribute__((__diagnose_if__(__builtin_object_size(dest, type) != (size_t)-1 &&       \
                                           (dest_size) > __builtin_object_size(dest, type), \
                                   VANTOR_FORTIFY_MESSAGE(name), "warning")))
#define VANTOR_FORTIFY_CALL(name, dest, type, dest_size, size, ...) (&name)(dest, size, __VA_ARGS__)

#define VANTOR_FORTIFY_VARIADIC_SIZE(name)                                                       \
    static __inline __attribute__((__always_inline__))                                           \
    size_t vantor_fortify_size_##name(size_t dest_size, size_t object_size)                      \
            __attribute__((__diagnose_if__(object_size != (size_t)-1 && dest_size > object_size, \
                                           VANTOR_FORTIFY_MESSAGE(name), "warning"))) {          \
        return VANTOR_FORTIFY_SIZE(dest_size, object_size, MAX_STR_LEN);                         \
    }
VANTOR_FORTIFY_VARIADIC_SIZE(snprintf_s)
VANTOR_FORTIFY_VARIADIC_SIZE(snprintf_truncated_s)
/* The name is not put in parentheses: a macro's own name is not expanded
 * again, and a qualified call (::snprintf_s in C++) stays well formed. */
#define snprintf_s(dest, dest_size, ...)                                                       \
    snprintf_s(dest,                                                                           \
               vantor_fortify_size_snprintf_s(dest_size,                                       \
                                              VANTOR_OBJECT_SIZE(dest, VANTOR_STRING_OBJECT)), \
               __VA_ARGS__)
#define snprintf_truncated_s(dest, dest_size, ...)                                           \
    snprintf_truncated_s(dest,                                                               \
                         vantor_fortify_size_snprintf_truncated_s(                           \
                                 dest_size, VANTOR_OBJECT_SIZE(dest, VANTOR_STRING_OBJECT)), \
                         __VA_ARGS__)

#else /* GCC */
/*
 * GCC: an extern inline definition (gnu_inline) of the same name, used only
 * for inlining, that calls the library's function under a second name bound
 * to the same symbol. Where both sizes are constants and dest_size is larger,
 * it calls a third name of that symbol, which carries a warning attribute.
 */
#define VANTOR_FORTIFY_FUNCTION \
    extern __inline __attribute__((__always_inline__, __gnu_inline__, __artificial__))
#define VANTOR_FORTIFY_DEST(type) dest
#define VANTOR_FORTIFY_WARN_IF(name, dest, type, dest_size)
#define VANTOR_FORTIFY_STRING(x) #x
#define VANTOR_FORTIFY_EXPANDED_STRING(x) VANTOR_FORTIFY_STRING(x)
#define VANTOR_FORTIFY_SYMBOL(name) \
    __asm__(VANTOR_FORTIFY_EXPANDED_STRING(__USER_LABEL_PREFIX__) #name)
#define VANTOR_FORTIFY_ALIASES(ret, name, params)                             \
    VANTOR_API ret vantor_plain_##name params VANTOR_FORTIFY_SYMBOL(name);    \
    VANTOR_API ret vantor_oversized_##name params VANTOR_FORTIFY_SYMBOL(name) \
            __attribute__((__warning__(VANTOR_FORTIFY_MESSAGE(name))));
#define VANTOR_FORTIFY_CALL(name, dest, type, dest_size, size, ...)                     \
    (__builtin_constant_p(dest_size) && (dest_size) > __builtin_object_size(dest, type) \
             ? vantor_oversized_##name(dest, size, __VA_ARGS__)                         \
             : vantor_plain_##name(dest, size, __VA_ARGS__))

VANTOR_FORTIFY_ALIASES(int, memcpy_s, (void *, size_t, const void *, size_t))
VANTOR_FORTIFY_ALIASES(int, memcpy_sOptAsm, (void *, size_t, const void *, size_t))
VANTOR_FORTIFY_ALIASES(int, memcpy_sOptTc, (void *, size_t, const void *, size_t))
VANTOR_FORTIFY_ALIASES(int, memset_s, (void *, size_t, int, size_t))
VANTOR_FORTIFY_ALIASES(int, memset_sOptAsm, (void *, size_t, int, size_t))
VANTOR_FORTIFY_ALIASES(int, memset_sOptTc, (void *, size_t, int, size_t))
VANTOR_FORTIFY_ALIASES(int, strncpy_s, (char *, size_t, const char *, size_t))
VANTOR_FORTIFY_ALIASES(int, snprintf_s, (char *, size_t, size_t, const char *, ...))
VANTOR_FORTIFY_ALIASES(int, vsnprintf_s, (char *, size_t, size_t, const char *, va_list))
VANTOR_FORTIFY_ALIASES(int, snprintf_truncated_s, (char *, size_t, const char *, ...))
VANTOR_FORTIFY_ALIASES(int, vsnprintf_truncated_s, (char *, size_t, const char *, va_list))

VANTOR_FORTIFY_FUNCTION int snprintf_s(char *dest, size_t dest_size, size_t count,
                                       const char *format, ...) {
    size_t size = VANTOR_FORTIFY_SIZE(dest_size, VANTOR_OBJECT_SIZE(dest, VANTOR_STRING_OBJECT),
                                      MAX_STR_LEN);
    return VANTOR_FORTIFY_CALL(snprintf_s, dest, VANTOR_STRING_OBJECT, dest_size, size, count,
                               format, __builtin_va_arg_pack());
}

VANTOR_FORTIFY_FUNCTION int snprintf_truncated_s(char *dest, size_t dest_size, const char *format,
                                                 ...) {
    size_t size = VANTOR_FORTIFY_SIZE(dest_size, VANTOR_OBJECT_SIZE(dest, VANTOR_STRING_OBJECT),
                                      MAX_STR_LEN);
    return VANTOR_FORTIFY_CALL(snprintf_truncated_s, dest, VANTOR_STRING_OBJECT, dest_size, size,
                               format, __builtin_va_arg_pack());
}
#endif

/*
 * The wrappers, the same for both compilers. The last argument of
 * VANTOR_FORTIFY_SIZE says which dest_size values the function acts on: the
 * variants without an upper limit act on every dest_size except where their
 * own classification refuses it as out of range (a copy of 0 bytes, a fill
 * longer than dest_size).
 */
VANTOR_FORTIFY_FUNCTION int memcpy_s(void *VANTOR_FORTIFY_DEST(0), size_t dest_size,
                                     const void *src, size_t count)
        VANTOR_FORTIFY_WARN_IF(memcpy_s, dest, 0, dest_size) {
    size_t size = VANTOR_FORTIFY_SIZE(dest_size, VANTOR_OBJECT_SIZE(dest, 0), MAX_MEM_LEN);
    return VANTOR_FORTIFY_CALL(memcpy_s, dest, 0, dest_size, size, src, count);
}

VANTOR_FORTIFY_FUNCTION int memcpy_sOptAsm(void *VANTOR_FORTIFY_DEST(0), size_t dest_size,
                                           const void *src, size_t count)
        VANTOR_FORTIFY_WARN_IF(memcpy_sOptAsm, dest, 0, dest_size) {
    size_t size = VANTOR_FORTIFY_SIZE(dest_size, VANTOR_OBJECT_SIZE(dest, 0), MAX_MEM_LEN);
    return VANTOR_FORTIFY_CALL(memcpy_sOptAsm, dest, 0, dest_size, size, src, count);
}

VANTOR_FORTIFY_FUNCTION int memcpy_sOptTc(void *VANTOR_FORTIFY_DEST(0), size_t dest_size,
                                          const void *src, size_t count)
        VANTOR_FORTIFY_WARN_IF(memcpy_sOptTc, dest, 0, dest_size) {
    /* Above MAX_MEM_LEN it refuses unwritten every copy it does not accept:
     * one of 0 bytes, from null or between overlapping ranges. */
    __UINTPTR_TYPE__ d = (__UINTPTR_TYPE__)dest, s = (__UINTPTR_TYPE__)src;
    int accepted = count != 0 && src && d - s >= count && s - d >= count;
    size_t size = VANTOR_FORTIFY_SIZE(dest_size, VANTOR_OBJECT_SIZE(dest, 0),
                                      accepted ? VANTOR_ANY_SIZE : MAX_MEM_LEN);
    return VANTOR_FORTIFY_CALL(memcpy_sOptTc, dest, 0, dest_size, size, src, count);
}

VANTOR_FORTIFY_FUNCTION int memset_s(void *VANTOR_FORTIFY_DEST(0), size_t dest_size, int fill,
                                     size_t count)
        VANTOR_FORTIFY_WARN_IF(memset_s, dest, 0, dest_size) {
    size_t size = VANTOR_FORTIFY_SIZE(dest_size, VANTOR_OBJECT_SIZE(dest, 0), MAX_MEM_LEN);
    return VANTOR_FORTIFY_CALL(memset_s, dest, 0, dest_size, size, fill, count);
}

VANTOR_FORTIFY_FUNCTION int memset_sOptAsm(void *VANTOR_FORTIFY_DEST(0), size_t dest_size, int fill,
                                           size_t count)
        VANTOR_FORTIFY_WARN_IF(memset_sOptAsm, dest, 0, dest_size) {
    size_t size = VANTOR_FORTIFY_SIZE(dest_size, VANTOR_OBJECT_SIZE(dest, 0), MAX_MEM_LEN);
    return VANTOR_FORTIFY_CALL(memset_sOptAsm, dest, 0, dest_size, size, fill, count);
}

VANTOR_FORTIFY_FUNCTION int memset_sOptTc(void *VANTOR_FORTIFY_DEST(0), size_t dest_size, int fill,
                                          size_t count)
        VANTOR_FORTIFY_WARN_IF(memset_sOptTc, dest, 0, dest_size) {
    size_t size = VANTOR_FORTIFY_SIZE(dest_size, VANTOR_OBJECT_SIZE(dest, 0),
                                      count <= dest_size ? VANTOR_ANY_SIZE : MAX_MEM_LEN);
    return VANTOR_FORTIFY_CALL(memset_sOptTc, dest, 0, dest_size, size, fill, count);
}

VANTOR_FORTIFY_FUNCTION int strncpy_s(char *VANTOR_FORTIFY_DEST(VANTOR_STRING_OBJECT),
                                      size_t dest_size, const char *src, size_t count)
        VANTOR_FORTIFY_WARN_IF(strncpy_s, dest, VANTOR_STRING_OBJECT, dest_size) {
    size_t size = VANTOR_FORTIFY_SIZE(dest_size, VANTOR_OBJECT_SIZE(dest, VANTOR_STRING_OBJECT),
                                      MAX_STR_LEN);
    return VANTOR_FORTIFY_CALL(strncpy_s, dest, VANTOR_STRING_OBJECT, dest_size, size, src, count);
}

VANTOR_FORTIFY_FUNCTION int vsnprintf_s(char *VANTOR_FORTIFY_DEST(VANTOR_STRING_OBJECT),
                                        size_t dest_size, size_t count, const char *format,
                                        va_list args) VANTOR_PRINTF_FORMAT(4, 0)
        VANTOR_FORTIFY_WARN_IF(vsnprintf_s, dest, VANTOR_STRING_OBJECT, dest_size) {
    size_t size = VANTOR_FORTIFY_SIZE(dest_size, VANTOR_OBJECT_SIZE(dest, VANTOR_STRING_OBJECT),
                                      MAX_STR_LEN);
    return VANTOR_FORTIFY_CALL(vsnprintf_s, dest, VANTOR_STRING_OBJECT, dest_size, size, count,
                               format, args);
}

VANTOR_FORTIFY_FUNCTION int vsnprintf_truncated_s(char *VANTOR_FORTIFY_DEST(VANTOR_STRING_OBJECT),
                                                  size_t dest_size, const char *format,
                                                  va_list args) VANTOR_PRINTF_FORMAT(3, 0)
        VANTOR_FORTIFY_WARN_IF(vsnprintf_truncated_s, dest, VANTOR_STRING_OBJECT, dest_size) {
    size_t size = VANTOR_FORTIFY_SIZE(dest_size, VANTOR_OBJECT_SIZE(dest, VANTOR_STRING_OBJECT),
                                      MAX_STR_LEN);
    return VANTOR_FORTIFY_CALL(vsnprintf_truncated_s, dest, VANTOR_STRING_OBJECT, dest_size, size,
                               format, args);
}

#pragma GCC diagnostic pop

#ifdef __cplusplus
}
#endif

#endif /* VANTOR_FORTIFIED */

#endif /* VANTOR_FORTIFY_H */
