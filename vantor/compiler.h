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

#endif /* VANTOR_COMPILER_H */
