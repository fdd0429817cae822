/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The acceptance tests of the memory copy and fill: whether a request may go
 * ahead, every condition at once. A refused request goes to its classifier,
 * which tests again in its own order, so the order here changes no result.
 *
 * Each test has a C form, used on every other target, and on arm64 a form
 * that chains the conditions with conditional compares and ends in one branch
 * to the refusal: Clang and GCC give every condition a compare and a branch of
 * its own, 13 instructions for the copy (11 without the size limit) where the
 * chain takes 9 (8), and 5 for the fill where it takes 4. Both forms are
 * compiled on arm64, so that a test can set them side by side.
 *
 * A function with an asm goto is not shrink-wrapped by Clang 14: a frame it
 * needs is set up before the test. memcpy_s and memset_s need it on every
 * accepted request anyway; the variants leave their large calls to a
 * tail-called function.
 */
#ifndef VANTOR_MEM_ACCEPT_H
#define VANTOR_MEM_ACCEPT_H

#include <stddef.h>
#include <stdint.h>

#include "compiler.h"
#include "vantor.h"

/* Each start must lie at least count bytes past the other one. Taking both
 * distances modulo the address space, instead of forming src + count, means
 * the test cannot wrap; a dest equal to src is never disjoint, ranges that
 * only touch are. */
VANTOR_ALWAYS_INLINE int RangesDisjoint(const void *dest, const void *src, size_t count) {
    uintptr_t d = (uintptr_t)dest, s = (uintptr_t)src;
    return d - s >= count && s - d >= count;
}

/* count - 1 < dest_size is 1 <= count <= dest_size. sizeLimit is MAX_MEM_LEN
 * or SIZE_MAX, which lifts the limit. */
VANTOR_ALWAYS_INLINE int CopyAcceptedInC(const void *dest, size_t dest_size, const void *src,
                                         size_t count, size_t sizeLimit) {
    return __builtin_expect(count - 1 < dest_size && dest_size <= sizeLimit && src && dest &&
                                    RangesDisjoint(dest, src, count),
                            1);
}

/* A count of 0 passes whenever dest_size passes. */
VANTOR_ALWAYS_INLINE int FillAcceptedInC(const void *dest, size_t dest_size, size_t count,
                                         size_t sizeLimit) {
    return dest && dest_size <= sizeLimit && count <= dest_size;
}

#if defined(__aarch64__) && defined(__GNUC__)
#define VANTOR_ACCEPT_CHAINED 1

/* The tst below takes the bits above the limit as its immediate. */
typedef char VantorLimitBelowBit31[~MAX_MEM_LEN == 0xffffffff80000000u ? 1 : -1];

/* The chains. Each conditional compare runs only while every condition before
 * it held, and otherwise sets the flags that fail its own condition, so the
 * last condition holds only if all did. The tst takes the bits above
 * MAX_MEM_LEN. For the second distance the chain adds instead of subtracting:
 * with diff = dest - src nonzero, src - dest >= count is diff + count <= 2^64,
 * a sum that carries out only when it is exactly 2^64 (ls). */
#define VANTOR_DISJOINT_CHAIN             \
    "ccmp  %[src], #0, #4, lo\n\t"        \
    "ccmp  %[dest], #0, #4, ne\n\t"       \
    "ccmp  %[diff], %[count], #0, ne\n\t" \
    "ccmn  %[diff], %[count], #2, hs\n\t" \
    "b.hi  %l[refused]"

/* The inputs of the chains, which have no outputs. */
#define VANTOR_COPY_INPUTS                                                          \
    [last] "r"(count - 1), [size] "r"(dest_size), [src] "r"(src), [dest] "r"(dest), \
            [diff] "r"((uintptr_t)dest - (uintptr_t)src), [count] "r"(count)
#define VANTOR_FILL_INPUTS [count] "r"(count), [size] "r"(dest_size), [dest] "r"(dest)

VANTOR_ALWAYS_INLINE int CopyAcceptedChained(const void *dest, size_t dest_size, const void *src,
                                             size_t count, size_t sizeLimit) {
    if (sizeLimit == SIZE_MAX) {
        __asm__ goto("cmp   %[last], %[size]\n\t" VANTOR_DISJOINT_CHAIN
                     : /* no outputs */
                     : VANTOR_COPY_INPUTS
                     : "cc"
                     : refused);
    } else {
        __asm__ goto(
                "tst   %[size], #0xffffffff80000000\n\t"
                "ccmp  %[last], %[size], #2, eq\n\t" VANTOR_DISJOINT_CHAIN
                : /* no outputs */
                : VANTOR_COPY_INPUTS
                : "cc"
                : refused);
    }
    return 1;
refused:
    return 0;
}

VANTOR_ALWAYS_INLINE int FillAcceptedChained(const void *dest, size_t dest_size, size_t count,
                                             size_t sizeLimit) {
    if (sizeLimit == SIZE_MAX) {
        __asm__ goto(
                "cmp   %[count], %[size]\n\t"
                "ccmp  %[dest], #0, #4, ls\n\t"
                "b.eq  %l[refused]"
                : /* no outputs */
                : VANTOR_FILL_INPUTS
                : "cc"
                : refused);
    } else {
        __asm__ goto(
                "tst   %[size], #0xffffffff80000000\n\t"
                "ccmp  %[count], %[size], #2, eq\n\t"
                "ccmp  %[dest], #0, #4, ls\n\t"
                "b.eq  %l[refused]"
                : /* no outputs */
                : VANTOR_FILL_INPUTS
                : "cc"
                : refused);
    }
    return 1;
refused:
    return 0;
}

#undef VANTOR_COPY_INPUTS
#undef VANTOR_FILL_INPUTS
#undef VANTOR_DISJOINT_CHAIN
#define CopyAccepted CopyAcceptedChained
#define FillAccepted FillAcceptedChained
#else
#define VANTOR_ACCEPT_CHAINED 0
#define CopyAccepted CopyAcceptedInC
#define FillAccepted FillAcceptedInC
#endif

#endif /* VANTOR_MEM_ACCEPT_H */
