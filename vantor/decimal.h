/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The one decimal writer of Vantor, for the engine's integers and for the
 * digits of its floating-point text.
 */
#ifndef VANTOR_DECIMAL_H
#define VANTOR_DECIMAL_H

#include <stdint.h>
#include <string.h>

#include "compiler.h"

/* "00" to "99", the two digits of each number below 100 in turn. Each file
 * that writes digits keeps its own copy, so the writer inlines with no
 * reference across files. */
static const char DECIMAL_PAIRS[201] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";

/* 10^0 to 10^19, every power of ten that a uint64_t holds. */
static const uint64_t POWERS_OF_10[20] = {
        1u,
        10u,
        100u,
        1000u,
        10000u,
        100000u,
        1000000u,
        10000000u,
        100000000u,
        1000000000u,
        10000000000u,
        100000000000u,
        1000000000000u,
        10000000000000u,
        100000000000000u,
        1000000000000000u,
        10000000000000000u,
        100000000000000000u,
        1000000000000000000u,
        10000000000000000000u,
};

/* Writes value in decimal so that it ends just before end, at least one
 * digit. Two digits per division, from a table of pairs, and in 32-bit
 * arithmetic once the value fits, which is cheaper on every target; the last
 * one or two digits take no division. Returns the first digit. */
VANTOR_ALWAYS_INLINE char *PutDigits(char *end, uint64_t value) {
    char *p = end;
    for (; value > UINT32_MAX; value /= 100) {
        p -= 2;
        memcpy(p, DECIMAL_PAIRS + 2 * (value % 100), 2);
    }
    uint32_t small = (uint32_t)value;
    while (small >= 100) {
        p -= 2;
        memcpy(p, DECIMAL_PAIRS + 2 * (small % 100), 2);
        small /= 100;
        /* Hidden from Clang, the quotient is tested itself; on arm64 Clang
         * would otherwise test the value before the division against 10000,
         * a shift more for every pair. */
        VANTOR_HIDE_FROM_CLANG(small);
    }
    if (small >= 10) {
        p -= 2;
        memcpy(p, DECIMAL_PAIRS + 2 * small, 2);
    } else {
        *--p = (char)('0' + small);
    }
    return p;
}

/* As PutDigits, with leading zeros up to minimumDigits digits; a zero value
 * and a minimumDigits of 0 write nothing. A value of 128 bits goes through
 * here 19 digits at a time. */
VANTOR_ALWAYS_INLINE char *PutDecimal(char *end, uint64_t value, int minimumDigits) {
    char *p = value != 0 || minimumDigits > 0 ? PutDigits(end, value) : end;
    while (end - p < minimumDigits) *--p = '0';
    return p;
}

/* The number of decimal digits of value, 1 for 0: an estimate from the
 * value's bit length (1233 / 4096 is just above log10 of 2) that is one short
 * or exact, corrected by one comparison with the power of ten of that many
 * digits. 0 is compared as 1, so that it has a digit; no other comparison
 * changes, since every other power of ten is even.
 *
 * On arm64, a value below 2^32 is instead added to the entry of its leading
 * zeros, whose high word is one more than the digits of the least value of
 * that length and whose low word takes the next power of ten from 2^32: the
 * sum's high word steps up exactly at that power, with no multiply and no
 * second load. 0 and 1 share the last entry. On x86-64 the leading zeros
 * cost a step of their own and the test of the range was dearer than what
 * it saved. */
VANTOR_ALWAYS_INLINE int DecimalLength(uint64_t value) {
#if defined(__aarch64__)
    static const uint64_t DIGITS_BY_LEADING_ZEROS[32] = {
            0x0000000a00000000u, 0x0000000a00000000u, 0x00000009c4653600u, 0x00000009c4653600u,
            0x00000009c4653600u, 0x00000008fa0a1f00u, 0x00000008fa0a1f00u, 0x00000008fa0a1f00u,
            0x00000007ff676980u, 0x00000007ff676980u, 0x00000007ff676980u, 0x00000007ff676980u,
            0x00000006fff0bdc0u, 0x00000006fff0bdc0u, 0x00000006fff0bdc0u, 0x00000005fffe7960u,
            0x00000005fffe7960u, 0x00000005fffe7960u, 0x00000004ffffd8f0u, 0x00000004ffffd8f0u,
            0x00000004ffffd8f0u, 0x00000004ffffd8f0u, 0x00000003fffffc18u, 0x00000003fffffc18u,
            0x00000003fffffc18u, 0x00000002ffffff9cu, 0x00000002ffffff9cu, 0x00000002ffffff9cu,
            0x00000001fffffff6u, 0x00000001fffffff6u, 0x00000001fffffff6u, 0x00000001fffffff6u,
    };
    if (value <= UINT32_MAX) {
        uint32_t small = (uint32_t)value;
        return (int)((small + DIGITS_BY_LEADING_ZEROS[__builtin_clz(small | 1)]) >> 32);
    }
#endif
    int estimate = ((64 - __builtin_clzll(value | 1)) * 1233) >> 12;
    return estimate + ((value | 1) >= POWERS_OF_10[estimate]);
}

#endif /* VANTOR_DECIMAL_H */
