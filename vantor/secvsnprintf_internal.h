/* SPDX-License-Identifier: Apache-2.0 */
/*
 * Internal interface of the formatting engine: the parser's classes and
 * states, the directive record, the output cursor and the tables. Not
 * installed; only the Vantor sources, the tests and the fuzz targets include
 * it.
 */
#ifndef VANTOR_SECVSNPRINTF_INTERNAL_H
#define VANTOR_SECVSNPRINTF_INTERNAL_H

#include <limits.h>
#include <stdarg.h>
#include <stddef.h>
#include <wchar.h>

#include "compiler.h"
#include "vantor.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Class of a format byte, the row of the transition table, numbered from 0
 * in this order. */
typedef enum {
    CLASS_OTHER,      /* any byte not below, the NUL that ends the format too */
    CLASS_PERCENT,    /* % */
    CLASS_DOT,        /* . */
    CLASS_STAR,       /* * */
    CLASS_ZERO,       /* 0, a flag before the width and a digit after it */
    CLASS_DIGIT,      /* 1 to 9 */
    CLASS_FLAG,       /* space # + - */
    CLASS_LENGTH,     /* I L N Z h j l q t w z */
    CLASS_CONVERSION, /* C E F G S X c d e f g i o p s u x */
    CLASS_COUNT
} CharClass;

/* Parser state: the action that ran last, the column of the transition table,
 * numbered from 0 in this order. PARSE_ERROR only ever comes out of the
 * table; it is never a current state. */
typedef enum {
    PARSE_TEXT,       /* wrote a byte of literal text */
    PARSE_PERCENT,    /* opened a directive */
    PARSE_FLAG,       /* added a flag */
    PARSE_WIDTH,      /* read a width digit or '*' */
    PARSE_DOT,        /* began the precision */
    PARSE_PRECISION,  /* read a precision digit or '*' */
    PARSE_LENGTH,     /* read a length modifier */
    PARSE_CONVERSION, /* rendered the directive */
    PARSE_ERROR,      /* found the format invalid */
    PARSE_STATE_COUNT
} ParseState;

/* Directive flags. */
#define DF_PLUS 0x1
#define DF_SPACE 0x2
#define DF_LEFT 0x4
#define DF_ZERO 0x8
#define DF_SIGNED 0x10
#define DF_ALT 0x20
#define DF_NEGATIVE 0x40
#define DF_OCTAL_ZERO 0x80
#define DF_LONG_DOUBLE 0x100
#define DF_WIDE 0x200
/* The flags that give an integer argument its width, one bit each from
 * DF_SIZE_T up. Modifiers accumulate ("%lhd" has DF_LONG and DF_SHORT), and
 * then the highest of them decides, so their order is part of the rule. */
#define DF_SIZE_T 0x400
#define DF_PTRDIFF 0x800
#define DF_INTMAX 0x1000
#define DF_SHORT 0x2000
#define DF_CHAR 0x4000
#define DF_LONG 0x8000
#define DF_INT64 0x10000
#define DF_LONG_LONG 0x20000
#define DF_POINTER 0x40000
#define DF_WIDTH_FLAGS 0x7FC00

/* Limits of widths and precisions. Digits may not be appended once the value
 * is above FORMAT_DIGITS_LIMIT, so digits give at most 214748369. */
#define FORMAT_DIGITS_LIMIT 21474836
#define FORMAT_STAR_WIDTH_MIN (-214748360)
#define FORMAT_STAR_PRECISION_MAX 214748360

#define WORK_BUFFER_SIZE 512
#define SCRATCH_SIZE 16

/* Floating-point sizing: bytes added to the precision for the longest text of
 * a double / long double, the largest precision each may have so that the
 * buffer stays at or below 214748362 bytes, and the longest directive text
 * that is copied inline. */
#define DOUBLE_TEXT_MARGIN 351
#define LONG_DOUBLE_TEXT_MARGIN 4974
#define DOUBLE_PRECISION_MAX 214748011
#define LONG_DOUBLE_PRECISION_MAX 214743388
#define NESTED_FORMAT_INLINE_SIZE 16

/* What the reader took from a directive. A conversion takes it from the
 * reader's copy or, for a directive with nothing between its '%' and its
 * conversion, from a constant, where the compiler knows it. */
typedef struct {
    int flags; /* DF_* */
    int width;
    int precision; /* -1: none given */
} DirectiveOptions;

/* The directive being rendered. */
typedef struct {
    const void *text; /* rendered text: bytes, or wchar_t for a wide field */
    int textLength;   /* in units of text */
    int prefixLength; /* 0 to 2 */
    char prefix[2];   /* sign, or 0x / 0X */
    char workBuffer[WORK_BUFFER_SIZE] __attribute__((aligned(__alignof__(wchar_t))));
} DirectiveSpec;

/* Where the next output byte goes. remaining counts the terminator's byte;
 * a negative one ends the output: OUTPUT_FULL once a byte was due and found
 * no room, OUTPUT_FAILED after any other failure. */
typedef struct {
    char *position;
    int remaining;
} OutputCursor;

#define OUTPUT_FULL (-1)
#define OUTPUT_FAILED INT_MIN

/* The 256 class entries (indexed by the format byte as unsigned), the
 * transitions, row = class, column = current state, and the flag bit of each
 * byte from ' ' to '0' (every byte of CLASS_FLAG and CLASS_ZERO lies there).
 * One array so that the reader's lookups share a base address. A row of
 * transitions takes 16 entries, of which the states use the first, so that
 * the offset of a row is a shift of its class. */
#define FORMAT_TABLE_CLASS_ENTRIES 256
#define TRANSITION_ROW_SIZE 16
#define FORMAT_TABLE_TRANSITIONS_END \
    (FORMAT_TABLE_CLASS_ENTRIES + CLASS_COUNT * TRANSITION_ROW_SIZE)
#define FORMAT_TABLE_SIZE (FORMAT_TABLE_TRANSITIONS_END + ('0' - ' ' + 1))
extern const unsigned char FORMAT_TABLES[FORMAT_TABLE_SIZE];
#define CHAR_CLASS_TABLE (FORMAT_TABLES)
#define TRANSITION_TABLE (FORMAT_TABLES + FORMAT_TABLE_CLASS_ENTRIES)
#define FLAG_BIT_TABLE (FORMAT_TABLES + FORMAT_TABLE_TRANSITIONS_END)

/* The engine on a list it advances in place: the variadic entry points hand
 * it their own va_list by address, SecVsnprintfImpl a copy of its own. The
 * format comes last, where snprintf_s and vsnprintf_s receive it (the fourth
 * argument register), so that they pass it on without a move. */
VANTOR_HIDDEN int SecVsnprintfList(char *dest, size_t capacity, va_list *args, const char *format);

/* Renders one floating-point directive with the C library's bounded
 * formatter: the variadic part is the width, the precision (both int) and the
 * value. Returns what vsnprintf returns. */
VANTOR_HIDDEN int SecFormatFloat(char *buffer, size_t bufferSize, const char *format, ...)
        __attribute__((format(printf, 3, 4)));

/* The multibyte form of wc in the current locale, as wcrtomb gives it with
 * the C library's internal state: the number of bytes written to out (at
 * most MB_LEN_MAX), or -1. The engine's wide output and the exported wctomb
 * both convert here; hidden, it is called directly, so no other definition
 * of wctomb in the process can take the engine's call over. */
VANTOR_HIDDEN int SecWideToMultibyte(char *out, wchar_t wc);

#ifdef __cplusplus
}
#endif

#endif /* VANTOR_SECVSNPRINTF_INTERNAL_H */
