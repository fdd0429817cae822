/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The compiler attributes that Vantor's sources use, each under one name.
 * GCC and Clang are the only compilers that build the library.
 */
#ifndef VANTOR_COMPILER_H
#define VANTOR_COMPILER_H

/* Inlined whatever the optimisation level: the hot paths are written as small
 * functions that must fold into their callers. */
#define VANTOR_ALWAYS_INLINE static inline __attribute__((always_inline))

/* Kept out of line, for a cold path or a large one beside a hot caller. */
#define VANTOR_NOINLINE __attribute__((noinline))

/* Internal to the library, called directly across its own files. */
#define VANTOR_HIDDEN __attribute__((visibility("hidden")))

#define VANTOR_FALLTHROUGH __attribute__((fallthrough))

/* Hides an lvalue's value from Clang's optimiser: an empty asm that claims to
 * change it, so that Clang takes the value as it stands at that point and
 * neither folds it into what comes after nor forms it elsewhere. Each use
 * says what Clang would do otherwise; GCC does not need it there, and its
 * code is left as it is. */
#ifdef __clang__
#define VANTOR_HIDE_FROM_CLANG(lvalue) __asm__("" : "+r"(lvalue))
#else
#define VANTOR_HIDE_FROM_CLANG(lvalue) ((void)0)
#endif

/* A function of another module, to be called through its GOT entry. Clang 14
 * ignores -fno-plt on arm64 and calls through the PLT, two instructions more;
 * the address hidden from it is loaded from the GOT and called directly. The
 * call reaches the same definition either way. */
#if defined(__clang__) && defined(__aarch64__) && defined(__PIC__)
#define VANTOR_VIA_GOT(fn)                     \
    (__extension__({                           \
        __typeof__(&(fn)) vantorEntry = &(fn); \
        __asm__("" : "+r"(vantorEntry));       \
        vantorEntry;                           \
    }))
#else
#define VANTOR_VIA_GOT(fn) fn
#endif

#endif /* VANTOR_COMPILER_H */
