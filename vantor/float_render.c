/* SPDX-License-Identifier: Apache-2.0 */
/*
 * SecRenderFixed and SecRenderScientific: e, E, f, F, g and G of a double
 * without the C library.
 *
 * A finite double is m * 2^e with an integer m below 2^53. The digits asked
 * for are round(|value| * 10^s) for a decimal scale s, and that product is
 * formed exactly as an integer fraction N / 2^a or N / (5^b * 2^a) in 128-bit
 * arithmetic, so the rounding (half to even, as the C library rounds in the
 * default mode) is decided on the exact value and never on an approximation.
 *
 * The ranges that stay exact:
 *   f, F: |value| below 2^127 (e <= 74), any smaller magnitude, subnormals
 *         included; the fraction is fm * 5^p / 2^(k - p) with fm < 2^53 and
 *         5^p < 2^40.
 *   e, E, g, G: |value| below 2^127 and at least about 10^(p - 32), where p is
 *         the number of digits after the first: the scaled value is then
 *         m * 5^s / 2^(k - s) with 5^s < 2^75 (s <= 32), or m * 2^e / 10^t
 *         with 10^t < 2^127 (t <= 38).
 * Anything else is declined and rendered by the C library, as are the
 * values and settings whose spelling is the C library's own: infinities,
 * NaNs, another rounding mode, another decimal point.
 *
 * Only the number itself is written here; its sign and field are laid out by
 * the engine, by the rule it uses for integers.
 */
#include "float_render.h"

#include <fenv.h>
#include <langinfo.h>
#include <locale.h>
#include <stdint.h>
#include <string.h>

#include "compiler.h"
#include "decimal.h"

#if FLOAT_RENDER_EXACT

__extension__ typedef unsigned __int128 Uint128;

/* The largest binary exponent whose values stay below 2^127. */
#define EXPONENT_MAX 74

static const uint64_t POWERS_OF_5[28] = {
        1u,
        5u,
        25u,
        125u,
        625u,
        3125u,
        15625u,
        78125u,
        390625u,
        1953125u,
        9765625u,
        48828125u,
        244140625u,
        1220703125u,
        6103515625u,
        30517578125u,
        152587890625u,
        762939453125u,
        3814697265625u,
        19073486328125u,
        95367431640625u,
        476837158203125u,
        2384185791015625u,
        11920928955078125u,
        59604644775390625u,
        298023223876953125u,
        1490116119384765625u,
        7450580596923828125u,
};

/* 5^n for n <= 32 and 10^n for n <= 38, both below 2^128. */
static Uint128 PowerOf5(int n) {
    return n < 28 ? POWERS_OF_5[n] : (Uint128)POWERS_OF_5[27] * POWERS_OF_5[n - 27];
}

static Uint128 PowerOf10(int n) {
    return n < 20 ? POWERS_OF_10[n] : (Uint128)POWERS_OF_10[19] * POWERS_OF_10[n - 19];
}

/* What fegetround returns, read from the register that the C library's
 * fegetround reads (the x87 control word, the FPCR) without the call, which
 * costs more than the read. */
static int RoundingMode(void) {
#if defined(__x86_64__) || defined(__i386__)
    unsigned short control;
    __asm__ __volatile__("fnstcw %0" : "=m"(control));
    return control & 0xc00;
#elif defined(__aarch64__)
    uint64_t control;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(control));
    return (int)(control & 0xc00000);
#else
    return fegetround();
#endif
}

/* The C library rounds in the current mode and writes the locale's decimal
 * point; only the default of both is rendered here. */
static int DefaultEnvironment(void) {
    if (RoundingMode() != FE_TONEAREST) return 0;
#if defined(__ANDROID__) && __ANDROID_API__ < 26
    const char *point = localeconv()->decimal_point;
#else
    const char *point = VANTOR_VIA_GOT(nl_langinfo)(RADIXCHAR);
#endif
    return point[0] == '.' && point[1] == '\0';
}

/* --- rounding -------------------------------------------------------------- */

/* n / 2^shift for a shift of 1 to 127, rounded half to even. */
static Uint128 ShiftRound(Uint128 n, int shift) {
    if ((n >> 64) == 0 && shift < 64) {
        /* The usual case, in one register. */
        uint64_t low = (uint64_t)n;
        uint64_t q = low >> shift;
        uint64_t rest = low - (q << shift);
        uint64_t half = UINT64_C(1) << (shift - 1);
        if (rest > half || (rest == half && (q & 1) != 0)) ++q;
        return q;
    }
    Uint128 q = n >> shift;
    if (shift < 64) {
        /* What is shifted out, and the half it is weighed against, still fit
         * one register. With the quotient's parity added to the rest, only a
         * rest above half, or exactly half with an odd quotient, rounds up. */
        uint64_t rest = (uint64_t)n & ((UINT64_C(1) << shift) - 1);
        uint64_t half = UINT64_C(1) << (shift - 1);
        return q + (rest + ((uint64_t)q & 1) > half);
    }
    Uint128 rest = n - (q << shift);
    Uint128 half = (Uint128)1 << (shift - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
    return q;
}

/* n / d rounded half to even. */
static Uint128 DivideRound(Uint128 n, Uint128 d) {
    Uint128 q;
    Uint128 rest;
    if ((n >> 64) == 0 && (d >> 64) == 0) {
        q = (uint64_t)n / (uint64_t)d;
        rest = (uint64_t)n - (uint64_t)q * (uint64_t)d;
    } else {
        q = n / d;
        rest = n - q * d;
    }
    Uint128 over = d - rest;
    if (rest > over || (rest == over && (q & 1) != 0)) ++q;
    return q;
}

/* round(m * 2^e * 10^s) for m > 0, when it is below 2^64 and exactly
 * computable; returns 0 otherwise. */
static int ScaleRound(uint64_t m, int e, int s, uint64_t *result) {
    Uint128 q;
    if (s >= 0 && e >= 0) {
        Uint128 n = (Uint128)m << e;
        if ((n >> 64) != 0 || s > 19) return 0;
        q = (Uint128)(uint64_t)n * POWERS_OF_10[s];
    } else if (s >= 0) {
        if (s > 32) return 0;
        Uint128 n = (Uint128)m * PowerOf5(s);
        int shift = -e - s;
        if (shift >= 128) return 0;
        if (shift > 0) {
            q = ShiftRound(n, shift);
        } else {
            if (-shift >= 64 || (n >> (64 + shift)) != 0) return 0;
            q = n << -shift;
        }
    } else if (e >= 0) {
        if (-s > 38) return 0;
        q = DivideRound((Uint128)m << e, PowerOf10(-s));
    } else {
        /* m / (5^t * 2^(k + t)): a divisor of 2^64 or more is above 2m and
         * gives 0. */
        int t = -s;
        int shift = -e + t;
        if (t > 27 || shift >= 64) {
            q = 0;
        } else {
            Uint128 d = (Uint128)POWERS_OF_5[t] << shift;
            q = (d >> 64) != 0 ? 0 : DivideRound(m, d);
        }
    }
    if ((q >> 64) != 0) return 0;
    *result = (uint64_t)q;
    return 1;
}

/* The p + 1 significant digits of m * 2^e (m > 0) as an integer in
 * [10^p, 10^(p+1)) and the decimal exponent of the first, both after
 * rounding. Returns 0 outside the exact range. */
VANTOR_ALWAYS_INLINE int SignificantDigits(uint64_t m, int e, int p, uint64_t *digits,
                                           int *exponent) {
    /* floor(log10(2^b)) for the binary exponent b of the leading bit, which
     * is the decimal exponent or one below it. */
    int b = 63 - __builtin_clzll(m) + e;
    int x = b >= 0 ? (int)(((int64_t)b * 78913) >> 18)
                   : -(int)(((int64_t)-b * 78913 + 262143) >> 18);
    /* Each step moves the scale by one digit; the estimate is at most one
     * off, so two steps always suffice and four bounds a wrong guess. */
    for (int step = 0; step < 4; ++step) {
        uint64_t q;
        if (!ScaleRound(m, e, p - x, &q)) return 0;
        if (q >= POWERS_OF_10[p + 1]) {
            ++x;
        } else if (q < POWERS_OF_10[p]) {
            --x;
        } else {
            *digits = q;
            *exponent = x;
            return 1;
        }
    }
    return 0;
}

/* --- digits ---------------------------------------------------------------- */

/* The 19-digit groups of a number of 2^64 or more, then what is left. */
static VANTOR_NOINLINE char *PutLargeInteger(char *end, Uint128 v) {
    while ((v >> 64) != 0) {
        Uint128 high = v / POWERS_OF_10[19];
        end = PutDecimal(end, (uint64_t)(v - high * POWERS_OF_10[19]), 19);
        v = high;
    }
    return PutDigits(end, (uint64_t)v);
}

/* Writes the digits of v, at least one. */
VANTOR_ALWAYS_INLINE char *PutInteger(char *end, Uint128 v) {
    return (v >> 64) != 0 ? PutLargeInteger(end, v) : PutDigits(end, (uint64_t)v);
}

/* Drops trailing zeros of a fraction of *count digits (%g without '#'). */
static uint64_t TrimZeros(uint64_t fraction, int *count) {
    if (fraction == 0) {
        *count = 0;
        return 0;
    }
    while (fraction % 10 == 0) {
        fraction /= 10;
        --*count;
    }
    return fraction;
}

/* "e+05", "E-123". The exponents of the exact range have two digits; three
 * are written all the same if one comes. */
static char *PutExponent(char *end, int exponent, int upper) {
    unsigned magnitude = exponent < 0 ? (unsigned)-exponent : (unsigned)exponent;
    char *at = end - 2;
    if (magnitude >= 100) {
        *--at = (char)('0' + magnitude / 100);
        magnitude %= 100;
    }
    memcpy(end - 2, DECIMAL_PAIRS + 2 * magnitude, 2);
    *--at = exponent < 0 ? '-' : '+';
    *--at = upper ? 'E' : 'e';
    return at;
}

/* --- conversions ----------------------------------------------------------- */

/* A number before it is written: the digits of integer, a point when there
 * are fraction digits or '#' asks for one, fractionDigits digits of fraction
 * (leading zeros included) and the exponent if hasExponent is set. */
typedef struct {
    Uint128 integer;
    uint64_t fraction;
    int fractionDigits;
    int hasExponent;
    int exponent;
} Parts;

/* f: the integer part and p fraction digits of m * 2^e, rounded as a whole. */
static int FixedParts(Parts *parts, uint64_t m, int e, int p) {
    uint64_t fraction = 0;
    if (e >= 0) {
        if (e > EXPONENT_MAX) return 0;
        parts->integer = (Uint128)m << e;
    } else {
        int k = -e;
        uint64_t whole = k >= 64 ? 0 : m >> k;
        uint64_t part = k >= 64 ? m : m & ((UINT64_C(1) << k) - 1);
        if (p == 0) {
            /* The tie goes by the parity of the integer itself. */
            whole = k >= 64 ? 0 : (uint64_t)ShiftRound(m, k);
        } else {
            Uint128 n = (Uint128)part * POWERS_OF_5[p];
            int shift = k - p;
            if (shift <= 0) {
                fraction = (uint64_t)(n << -shift);
            } else if (shift < 128) {
                /* 10^p is even, so the fraction's parity is the number's. */
                fraction = (uint64_t)ShiftRound(n, shift);
            }
            if (fraction == POWERS_OF_10[p]) {
                fraction = 0;
                ++whole;
            }
        }
        parts->integer = whole;
    }
    parts->fraction = fraction;
    parts->fractionDigits = p;
    return 1;
}

/* e: one digit, the point and p digits, then the exponent. */
static int ExponentialParts(Parts *parts, uint64_t m, int e, int p) {
    uint64_t digits = 0;
    int exponent = 0;
    if (e > EXPONENT_MAX || (m != 0 && !SignificantDigits(m, e, p, &digits, &exponent))) return 0;
    parts->integer = digits / POWERS_OF_10[p];
    parts->fraction = digits % POWERS_OF_10[p];
    parts->fractionDigits = p;
    parts->hasExponent = 1;
    parts->exponent = exponent;
    return 1;
}

/* g: P significant digits in the style that the exponent X after rounding
 * selects (fixed when -4 <= X < P), trailing zeros dropped unless '#'. */
static int GeneralParts(Parts *parts, uint64_t m, int e, int precision, int alt) {
    int significant = precision == 0 ? 1 : precision;
    int p = significant - 1;
    uint64_t digits = 0;
    int exponent = 0;
    if (e > EXPONENT_MAX || (m != 0 && !SignificantDigits(m, e, p, &digits, &exponent))) return 0;
    int count;
    if (exponent >= -4 && exponent < significant) {
        count = p - exponent;
        parts->integer = exponent < 0 ? 0 : digits / POWERS_OF_10[count];
        parts->fraction = exponent < 0 ? digits : digits % POWERS_OF_10[count];
    } else {
        /* With '#', a C library may drop the zeros of a value whose rounding
         * carried into the exponent that chose this style ("1.e+02" for 99.99
         * at %#.2g): a lone leading 1 in this style is left to it. */
        if (alt && digits == POWERS_OF_10[p]) return 0;
        count = p;
        parts->integer = digits / POWERS_OF_10[p];
        parts->fraction = digits % POWERS_OF_10[p];
        parts->hasExponent = 1;
        parts->exponent = exponent;
    }
    if (!alt) parts->fraction = TrimZeros(parts->fraction, &count);
    parts->fractionDigits = count;
    return 1;
}

/* The text of a number whose parts are known, once the environment is the
 * default one. */
VANTOR_ALWAYS_INLINE char *WriteParts(char *end, const Parts *parts, int upper, int alt) {
    if (!DefaultEnvironment()) return NULL;
    char *at = end;
    if (parts->hasExponent) at = PutExponent(at, parts->exponent, upper);
    if (parts->fractionDigits > 0) at = PutDecimal(at, parts->fraction, parts->fractionDigits);
    if (parts->fractionDigits > 0 || alt) *--at = '.';
    return PutInteger(at, parts->integer);
}

/* A finite double as m * 2^e; returns 0 for an infinity or NaN. */
VANTOR_ALWAYS_INLINE int Decompose(double value, uint64_t *m, int *e) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    int biased = (int)((bits >> 52) & 0x7ff);
    if (biased == 0x7ff) return 0;
    *m = bits & ((UINT64_C(1) << 52) - 1);
    *e = -1074;
    if (biased != 0) {
        *m |= UINT64_C(1) << 52;
        *e = biased - 1075;
    }
    return 1;
}

/* f and F apart from e, E, g and G: the fixed style needs few registers, and
 * saves only those, while the other two share the search for the
 * significant digits. */
char *SecRenderFixed(char *end, double value, int alt, int precision) {
    uint64_t m;
    int e;
    Parts parts = {0, 0, 0, 0, 0};
    if (!Decompose(value, &m, &e) || !FixedParts(&parts, m, e, precision)) return NULL;
    return WriteParts(end, &parts, 0, alt);
}

char *SecRenderScientific(char *end, double value, unsigned char conversion, int alt,
                          int precision) {
    uint64_t m;
    int e;
    if (!Decompose(value, &m, &e)) return NULL;
    Parts parts = {0, 0, 0, 0, 0};
    int done;
    switch (conversion) {
        case 'e':
        case 'E':
            done = ExponentialParts(&parts, m, e, precision);
            break;
        case 'g':
        case 'G':
            done = GeneralParts(&parts, m, e, precision, alt);
            break;
        default:
            return NULL;
    }
    if (!done) return NULL;
    return WriteParts(end, &parts, conversion == 'E' || conversion == 'G', alt);
}

#else

/* Without 128-bit integers every directive is the C library's. */
char *SecRenderFixed(char *end, double value, int alt, int precision) {
    (void)end;
    (void)value;
    (void)alt;
    (void)precision;
    return NULL;
}

char *SecRenderScientific(char *end, double value, unsigned char conversion, int alt,
                          int precision) {
    (void)end;
    (void)value;
    (void)conversion;
    (void)alt;
    (void)precision;
    return NULL;
}

#endif /* FLOAT_RENDER_EXACT */
