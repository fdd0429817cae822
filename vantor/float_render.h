/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The engine's own rendering of the usual floating-point directives: e, E, f,
 * F, g and G of a finite double whose exact decimal value can be rounded with
 * 128-bit integer arithmetic. Whatever it does not take is left to the C
 * library, which it matches byte for byte where it does take it.
 */
#ifndef VANTOR_FLOAT_RENDER_H
#define VANTOR_FLOAT_RENDER_H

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

/* The largest precision and width rendered here. Any text it produces fits in
 * FLOAT_RENDER_WIDTH_MAX + 1 bytes and needs no terminator. */
#define FLOAT_RENDER_PRECISION_MAX 17
#define FLOAT_RENDER_WIDTH_MAX 510

/* Renders value for conversion (e, E, f, F, g or G) with the DF_LEFT, DF_PLUS,
 * DF_SPACE, DF_ALT, DF_ZERO and DF_LONG bits of flags, a width of 0 to
 * FLOAT_RENDER_WIDTH_MAX and a precision of 0 to FLOAT_RENDER_PRECISION_MAX
 * (none given is 6, as the C library reads it) into out, which has room for
 * FLOAT_RENDER_WIDTH_MAX + 1 bytes. Returns the length of the text, not
 * terminated, or -1 when the directive is not rendered here: an infinity or
 * NaN, a magnitude outside the exact range, another flag bit, a width or
 * precision out of range, a rounding mode other than to nearest or a decimal
 * point other than '.', or any directive on a target without 128-bit integers
 * (FLOAT_RENDER_EXACT 0). */
int SecRenderDouble(char *out, double value, unsigned char conversion, int flags, int width,
                    int precision);

#ifdef __cplusplus
}
#endif

#endif /* VANTOR_FLOAT_RENDER_H */
