/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The engine's own rendering of the usual floating-point directives: e, E, f,
 * F, g and G of a finite double whose exact decimal value can be rounded with
 * 128-bit integer arithmetic. Whatever it does not take is left to the C
 * library, which it matches byte for byte where it does take it.
 */
#ifndef VANTOR_FLOAT_RENDER_H
#define VANTOR_FLOAT_RENDER_H

#include <stddef.h>

#include "compiler.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The exact arithmetic needs 128-bit integers. Where the compiler has none
 * (32-bit targets), SecRenderDouble declines every directive and the C
 * library renders them all, to the same text. */
#ifdef __SIZEOF_INT128__
#define FLOAT_RENDER_EXACT 1
#else
#define FLOAT_RENDER_EXACT 0
#endif

/* The largest precision rendered here, and the most bytes of text it writes
 * (39 integer digits, a point and 17 fraction digits). */
#define FLOAT_RENDER_PRECISION_MAX 17
#define FLOAT_RENDER_TEXT_MAX 57

/* The renderers of the two styles, f and F, and e, E, g and G (any other
 * conversion is declined), each given a precision of 0 to
 * FLOAT_RENDER_PRECISION_MAX. Out of line apart, each saves only the
 * registers its own style needs. */
VANTOR_HIDDEN char *SecRenderFixed(char *end, double value, int alt, int precision);
VANTOR_HIDDEN char *SecRenderScientific(char *end, double value, unsigned char conversion, int alt,
                                        int precision);

/* The renderer of conversion's style, for a precision of 0 to
 * FLOAT_RENDER_PRECISION_MAX; the engine, whose sizing has checked the
 * precision already, calls this. */
VANTOR_ALWAYS_INLINE char *SecRenderInStyle(char *end, double value, unsigned char conversion,
                                            int alt, int precision) {
    return (conversion | 0x20) == 'f' ? SecRenderFixed(end, value, alt, precision)
                                      : SecRenderScientific(end, value, conversion, alt, precision);
}

/* Writes the magnitude of value for conversion (e, E, f, F, g or G) with a
 * precision of 0 to FLOAT_RENDER_PRECISION_MAX (negative: none given, which
 * is 6, as the C library reads it), and the point that alt ('#') keeps, so
 * that the text ends just before end. Sign, width and padding are the
 * caller's. Returns the first byte of the text, or NULL when the directive is
 * not rendered here and nothing was written: an infinity or NaN, a magnitude
 * outside the exact range, another conversion, a larger precision, a rounding
 * mode other than to nearest, a decimal point other than '.', or any
 * directive on a target without 128-bit integers (FLOAT_RENDER_EXACT 0).
 * The tests render through it, the engine through its style's renderer. */
VANTOR_ALWAYS_INLINE char *SecRenderDouble(char *end, double value, unsigned char conversion,
                                           int alt, int precision) {
    if (precision > FLOAT_RENDER_PRECISION_MAX) return NULL;
    if (precision < 0) precision = 6;
    return SecRenderInStyle(end, value, conversion, alt, precision);
}

#ifdef __cplusplus
}
#endif

#endif /* VANTOR_FLOAT_RENDER_H */
