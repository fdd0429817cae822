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

/* Writes value in decimal so that it ends just before end, with leading zeros
 * up to minimumDigits digits; a zero value and a minimumDigits of 0 write
 * nothing. Two digits per division, from a table of pairs, and in 32-bit
 * arithmetic once the value fits, which is cheaper on every target. A value
 * of 128 bits goes through here 19 digits at a time. Returns the first
 * digit. */
VANTOR_ALWAYS_INLINE char *PutDecimal(char *end, uint64_t value, int minimumDigits) {
    char *p = end;
    for (; value > UINT32_MAX; value /= 100) {
        p -= 2;
        memcpy(p, DECIMAL_PAIRS + 2 * (value % 100), 2);
    }
    uint32_t small = (uint32_t)value;
    for (; small >= 10; small /= 100) {
        p -= 2;
        memcpy(p, DECIMAL_PAIRS + 2 * (small % 100), 2);
    }
    /* A value below 10 is its last digit; 0 has none of its own. */
    if (small != 0) *--p = (char)('0' + small);
    while (end - p < minimumDigits) *--p = '0';
    return p;
}

/* The number of decimal digits of value, 1 for 0: an estimate from the
 * value's bit length (1233 / 4096 is just above log10 of 2) that is one short
 * or exact, corrected by one comparison. Each entry is the least value with
 * one digit more than its index; the first is 0, so that 0 has a digit. */
VANTOR_ALWAYS_INLINE int DecimalLength(uint64_t value) {
    static const uint64_t LEAST_WITH_MORE_DIGITS[20] = {
            0u,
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
    int estimate = ((64 - __builtin_clzll(value | 1)) * 1233) >> 12;
    return estimate + (value >= LEAST_WITH_MORE_DIGITS[estimate]);
}

#endif /* VANTOR_DECIMAL_H */
