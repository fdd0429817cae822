/* SPDX-License-Identifier: Apache-2.0 */
/*
 * SecVsnprintfList: the bounded formatting engine, on a va_list it advances
 * in place; SecVsnprintfImpl runs it on a copy of its caller's list.
 *
 * A format is literal text and directives, and the pass alternates between
 * them. Literal text runs to the next '%' and is written as it stands. A
 * directive is read from its '%' by the two tables below, one byte at a time:
 * the byte's class and the current state give the next state, which names the
 * action to run on the byte, until the conversion byte renders the directive
 * or the table finds the format invalid. The tables are the one statement of
 * the grammar; beyond them, only a length modifier looks ahead, for "hh",
 * "ll" and the digits or conversion after 'I'.
 *
 * Outside a directive the table's answer never changes (in states T and C a
 * '%' opens a directive and every other byte is text), so there the text is
 * found by a scan for '%' instead of a walk through the table. Built with
 * VANTOR_FORMAT_TABLE_ONLY, the engine walks literal text through the table as
 * well; the tests compare the two builds.
 *
 * Every output byte goes through the cursor, which tells a full destination
 * (FORMAT_TRUNCATED) from a bad format or an unconvertible wide character
 * (FORMAT_FAILED).
 */
#define _GNU_SOURCE /* strchrnul, where the C library has it */
#include <limits.h>
#include <math.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "compiler.h"
#include "decimal.h"
#include "float_render.h"
#include "secvsnprintf_internal.h"
#include "small_moves.h"

#define T PARSE_TEXT
#define P PARSE_PERCENT
#define F PARSE_FLAG
#define W PARSE_WIDTH
#define D PARSE_DOT
#define R PARSE_PRECISION
#define L PARSE_LENGTH
#define C PARSE_CONVERSION
#define E PARSE_ERROR
#define TRANSITIONS(cls) [FORMAT_TABLE_CLASS_ENTRIES + (cls)*TRANSITION_ROW_SIZE]
#define FLAG_BIT(byte) [FORMAT_TABLE_TRANSITIONS_END + (byte) - ' ']

/* clang-format off */
const unsigned char FORMAT_TABLES[FORMAT_TABLE_SIZE] = {
    /* Character classes; every byte not named here is CLASS_OTHER (0). */
    ['%'] = CLASS_PERCENT,
    ['.'] = CLASS_DOT,
    ['*'] = CLASS_STAR,
    ['0'] = CLASS_ZERO,
    ['1'] = CLASS_DIGIT, ['2'] = CLASS_DIGIT, ['3'] = CLASS_DIGIT,
    ['4'] = CLASS_DIGIT, ['5'] = CLASS_DIGIT, ['6'] = CLASS_DIGIT,
    ['7'] = CLASS_DIGIT, ['8'] = CLASS_DIGIT, ['9'] = CLASS_DIGIT,
    [' '] = CLASS_FLAG, ['#'] = CLASS_FLAG, ['+'] = CLASS_FLAG, ['-'] = CLASS_FLAG,
    ['I'] = CLASS_LENGTH, ['L'] = CLASS_LENGTH, ['N'] = CLASS_LENGTH, ['Z'] = CLASS_LENGTH,
    ['h'] = CLASS_LENGTH, ['j'] = CLASS_LENGTH, ['l'] = CLASS_LENGTH, ['q'] = CLASS_LENGTH,
    ['t'] = CLASS_LENGTH, ['w'] = CLASS_LENGTH, ['z'] = CLASS_LENGTH,
    ['C'] = CLASS_CONVERSION, ['E'] = CLASS_CONVERSION, ['F'] = CLASS_CONVERSION,
    ['G'] = CLASS_CONVERSION, ['S'] = CLASS_CONVERSION, ['X'] = CLASS_CONVERSION,
    ['c'] = CLASS_CONVERSION, ['d'] = CLASS_CONVERSION, ['e'] = CLASS_CONVERSION,
    ['f'] = CLASS_CONVERSION, ['g'] = CLASS_CONVERSION, ['i'] = CLASS_CONVERSION,
    ['o'] = CLASS_CONVERSION, ['p'] = CLASS_CONVERSION, ['s'] = CLASS_CONVERSION,
    ['u'] = CLASS_CONVERSION, ['x'] = CLASS_CONVERSION,

    /* Next state, by class (row) and current state (column). */
    /*                                in T  P  F  W  D  R  L  C  E */
    TRANSITIONS(CLASS_OTHER)      =      T, E, E, E, E, E, E, T, 0,
    TRANSITIONS(CLASS_PERCENT)    =      P, T, E, E, E, E, E, P, 0,
    TRANSITIONS(CLASS_DOT)        =      T, D, D, D, E, E, E, T, 0,
    TRANSITIONS(CLASS_STAR)       =      T, W, W, E, R, E, E, T, 0,
    TRANSITIONS(CLASS_ZERO)       =      T, F, F, W, R, R, E, T, 0,
    TRANSITIONS(CLASS_DIGIT)      =      T, W, W, W, R, R, E, T, 0,
    TRANSITIONS(CLASS_FLAG)       =      T, F, F, F, E, E, E, T, 0,
    TRANSITIONS(CLASS_LENGTH)     =      T, L, L, L, L, L, L, T, 0,
    TRANSITIONS(CLASS_CONVERSION) =      T, C, C, C, C, C, C, T, 0,

    /* The bit that each flag byte sets. */
    FLAG_BIT(' ') = DF_SPACE, FLAG_BIT('#') = DF_ALT, FLAG_BIT('+') = DF_PLUS,
    FLAG_BIT('-') = DF_LEFT, FLAG_BIT('0') = DF_ZERO,
};
/* clang-format on */

#undef T
#undef P
#undef F
#undef W
#undef D
#undef R
#undef L
#undef C
#undef E
#undef TRANSITIONS
#undef FLAG_BIT

_Static_assert(sizeof(FORMAT_TABLES) == 417,
               "the class, transition and flag tables share one array");
_Static_assert(TRANSITION_ROW_SIZE >= PARSE_STATE_COUNT, "a row of transitions holds every state");
_Static_assert((DF_SPACE | DF_ALT | DF_PLUS | DF_LEFT | DF_ZERO) <= UCHAR_MAX,
               "a flag bit fits a byte");
/* The renderer writes a number's text back from the end of the work buffer. */
_Static_assert(WORK_BUFFER_SIZE >= FLOAT_RENDER_TEXT_MAX, "a rendered number fits the work buffer");
/* The renderer is tried only where the C library's path would size its
 * buffer within the work buffer. */
_Static_assert(FLOAT_RENDER_PRECISION_MAX + DOUBLE_TEXT_MARGIN <= WORK_BUFFER_SIZE,
               "a precision the renderer takes sizes a buffer within the work buffer");
/* A laid-out field's short fill is four words that end at the sign or text. */
_Static_assert(WORK_BUFFER_SIZE >= FLOAT_RENDER_TEXT_MAX + 1 + 32,
               "a rendered number, its sign and a word-stored fill fit the work buffer");

static const char NULL_TEXT[] = "(null)";
static const wchar_t WIDE_NULL_TEXT[] = L"(null)";
static const char NIL_POINTER_TEXT[] = "(nil)";

/* Literal text is scanned byte by byte this far, then by the C library. */
#define LITERAL_SCAN_INLINE 16

/* Runs and fills up to this length are moved inline, longer ones by the C
 * library. */
#define SHORT_MOVE_MAX 32

/* The output side of one engine call. It is kept apart from the rest and
 * never handed to a function that is not inlined, so that its fields can
 * live in registers while bytes are stored through the cursor. What was
 * written is what lies between the destination and the cursor. */
typedef struct {
    OutputCursor cursor;
} Output;

/* Whether the output has ended, full or failed. */
VANTOR_ALWAYS_INLINE int Ended(const Output *out) { return out->cursor.remaining < 0; }

/* A bad format or an unconvertible wide character ends the output. */
VANTOR_ALWAYS_INLINE void Fail(Output *out) { out->cursor.remaining = OUTPUT_FAILED; }

/* Everything else of one engine call. */
typedef struct {
    va_list *args; /* the caller's list, advanced in place */
    /* What the reader has taken of the current directive so far, kept in
     * memory, where the reader's loop holds fewer registers and the
     * floating-point path, which is not inlined, finds it. */
    DirectiveOptions options;
    DirectiveSpec directive;
    char scratch[SCRATCH_SIZE];
    /* The C library's float path's locals, cleared before and after each
     * directive that takes it; no other path reads them. */
    char *nestedFormat;
    char *nestedFormatHeap;
    char *floatBufferHeap;
} Formatter;

/* --- output ---------------------------------------------------------------- */

/* A byte that finds no room is not written and ends the output: remaining
 * becomes OUTPUT_FULL. A run that does not fit leaves the destination full to
 * its last byte. */
VANTOR_ALWAYS_INLINE void WriteRun(Output *out, const char *src, size_t n) {
    OutputCursor *cursor = &out->cursor;
    if ((size_t)cursor->remaining >= n) {
        if (n > SHORT_MOVE_MAX)
            memcpy(cursor->position, src, n);
        else
            CopyShort(cursor->position, src, n);
        cursor->position += n;
        cursor->remaining -= (int)n;
        return;
    }
    if (cursor->remaining > 0) {
        memcpy(cursor->position, src, (size_t)cursor->remaining);
        cursor->position += cursor->remaining;
    }
    cursor->remaining = OUTPUT_FULL;
}

VANTOR_ALWAYS_INLINE void WriteFill(Output *out, char byte, int n) {
    OutputCursor *cursor = &out->cursor;
    int fitting = n;
    if (cursor->remaining < n) fitting = cursor->remaining > 0 ? cursor->remaining : 0;
    if (fitting > SHORT_MOVE_MAX)
        memset(cursor->position, byte, (size_t)fitting);
    else
        FillShort(cursor->position, byte, (size_t)fitting);
    cursor->position += fitting;
    if (fitting < n) {
        cursor->remaining = OUTPUT_FULL;
        return;
    }
    cursor->remaining -= n;
}

/* Each wide character goes out in its multibyte form. A character that cannot
 * be converted is a failure, not a full destination. */
VANTOR_ALWAYS_INLINE void WriteWide(Output *out, char *scratch, const wchar_t *text, int length) {
    for (int i = 0; i < length; ++i) {
        memset(scratch, 0, SCRATCH_SIZE);
        int converted = SecWideToMultibyte(scratch, text[i]);
        /* The upper bound tells the compiler the run stays in scratch. */
        if (converted < 1 || converted > SCRATCH_SIZE) {
            Fail(out);
            return;
        }
        WriteRun(out, scratch, (size_t)converted);
        if (Ended(out)) return;
    }
}

/* The sign that opens a number's field: '-' for a negative value, else '+'
 * or ' ' as the flags ask, else none (0). Integers and the floats rendered
 * here both take it from this one rule. */
VANTOR_ALWAYS_INLINE char SignByte(int flags, int negative) {
    return negative ? '-' : (flags & DF_PLUS) ? '+' : (flags & DF_SPACE) ? ' ' : 0;
}

/* The sign, if any, as the field's prefix. */
VANTOR_ALWAYS_INLINE void SetSign(DirectiveSpec *d, int flags, int negative) {
    char sign = SignByte(flags, negative);
    if (sign != 0) {
        d->prefix[0] = sign;
        d->prefixLength = 1;
    }
}

/* The field of every conversion but a C library's float: spaces outside the
 * prefix, zeros between prefix and text, '-' over '0'. The text is of
 * wchar_t where wide is set, else of bytes. */
VANTOR_ALWAYS_INLINE void WriteField(Output *out, Formatter *f, DirectiveOptions o, int wide) {
    DirectiveSpec *d = &f->directive;
    int padding = 0;
    if (o.width != 0) { /* known to be 0 for a bare directive */
        long long excess = (long long)o.width - d->prefixLength - d->textLength;
        padding = excess > 0 ? (int)excess : 0;
    }
    if ((padding | d->prefixLength | wide) == 0) {
        WriteRun(out, d->text, (size_t)d->textLength);
        return;
    }
    int left = (o.flags & DF_LEFT) != 0;
    int zeros = !left && (o.flags & DF_ZERO) != 0;

    if (padding > 0 && !left && !zeros) {
        WriteFill(out, ' ', padding);
        if (Ended(out)) return;
    }
    if (d->prefixLength > 0) {
        WriteRun(out, d->prefix, (size_t)d->prefixLength);
        if (Ended(out)) return;
    }
    if (padding > 0 && zeros) {
        WriteFill(out, '0', padding);
        if (Ended(out)) return;
    }
    if (wide) {
        WriteWide(out, f->scratch, d->text, d->textLength);
    } else {
        WriteRun(out, d->text, (size_t)d->textLength);
    }
    if (Ended(out)) return;
    if (padding > 0 && left) WriteFill(out, ' ', padding);
}

/* A full destination keeps what fitted and is terminated in its last byte;
 * any other failure leaves an empty string. Output that fills the destination
 * exactly is full too: the terminator needs a byte of its own. */
VANTOR_ALWAYS_INLINE int Terminate(Output *out, char *dest, size_t capacity) {
    OutputCursor *cursor = &out->cursor;
    if (cursor->remaining > 0) {
        *cursor->position = '\0';
        return (int)(cursor->position - dest);
    }
    if (cursor->remaining != OUTPUT_FAILED) {
        dest[capacity - 1] = '\0';
        return FORMAT_TRUNCATED;
    }
    dest[0] = '\0';
    return FORMAT_FAILED;
}

/* --- conversions ----------------------------------------------------------- */

/* The kinds of conversion, one bit each. */
typedef enum {
    CONVERT_INTEGER = 1,
    CONVERT_STRING = 2,
    CONVERT_FLOAT = 4,
    CONVERT_CHARACTER = 8,
} ConversionKind;

typedef struct {
    unsigned char kind; /* ConversionKind */
    unsigned char radix;
    char hexLetter;
    int flags;
} ConversionRule;

/* What each conversion byte renders, indexed by the byte itself (every byte
 * of CLASS_CONVERSION lies at or below 'x'), so that the lookup subtracts no
 * offset first; the entries below 'C' are never read. An integer's entry
 * gives its radix, the flags it adds to the directive's and, for a
 * hexadecimal one, the letter that sets the digits' case and follows the 0
 * of its '#' prefix. */
#define CONVERSION_INDEX(byte) ((unsigned char)(byte))
static const ConversionRule CONVERSIONS['x' + 1] = {
        [CONVERSION_INDEX('c')] = {CONVERT_CHARACTER, 0, 0, 0},
        [CONVERSION_INDEX('C')] = {CONVERT_CHARACTER, 0, 0, 0},
        [CONVERSION_INDEX('s')] = {CONVERT_STRING, 0, 0, 0},
        [CONVERSION_INDEX('S')] = {CONVERT_STRING, 0, 0, 0},
        [CONVERSION_INDEX('e')] = {CONVERT_FLOAT, 0, 0, 0},
        [CONVERSION_INDEX('E')] = {CONVERT_FLOAT, 0, 0, 0},
        [CONVERSION_INDEX('f')] = {CONVERT_FLOAT, 0, 0, 0},
        [CONVERSION_INDEX('F')] = {CONVERT_FLOAT, 0, 0, 0},
        [CONVERSION_INDEX('g')] = {CONVERT_FLOAT, 0, 0, 0},
        [CONVERSION_INDEX('G')] = {CONVERT_FLOAT, 0, 0, 0},
        [CONVERSION_INDEX('d')] = {CONVERT_INTEGER, 10, 0, DF_SIGNED},
        [CONVERSION_INDEX('i')] = {CONVERT_INTEGER, 10, 0, DF_SIGNED},
        [CONVERSION_INDEX('u')] = {CONVERT_INTEGER, 10, 0, 0},
        [CONVERSION_INDEX('o')] = {CONVERT_INTEGER, 8, 0, 0},
        [CONVERSION_INDEX('x')] = {CONVERT_INTEGER, 16, 'x', 0},
        [CONVERSION_INDEX('X')] = {CONVERT_INTEGER, 16, 'X', 0},
        /* A pointer is a 64-bit value with its 0x and no precision. */
        [CONVERSION_INDEX('p')] = {CONVERT_INTEGER, 16, 'x', DF_POINTER | DF_INT64 | DF_ALT},
};

/* 'C' and 'S' are wide unless 'h', 'l' or 'w' said otherwise. */
VANTOR_ALWAYS_INLINE int DefaultToWide(int flags, unsigned char conversion) {
    if ((conversion == 'C' || conversion == 'S') && (flags & (DF_WIDE | DF_SHORT | DF_LONG)) == 0)
        flags |= DF_WIDE;
    return flags;
}

VANTOR_ALWAYS_INLINE int IsWideText(int flags) { return (flags & (DF_WIDE | DF_LONG)) != 0; }

VANTOR_ALWAYS_INLINE void ConvertCharacter(Output *out, Formatter *f, unsigned char conversion,
                                           DirectiveOptions o) {
    DirectiveSpec *d = &f->directive;
    o.flags = DefaultToWide(o.flags, conversion) & ~DF_ZERO;
    /* Stored apart from the text's length: stored as one word, Clang keeps
     * the pair of constants in a register of its own for the whole call. */
    d->prefixLength = 0;
    int value = va_arg(*f->args, int);
    d->text = d->workBuffer;
    d->textLength = 1;
    int wide = IsWideText(o.flags);
    if (wide) {
        wchar_t character = (wchar_t)value;
        memcpy(d->workBuffer, &character, sizeof(character));
    } else {
        d->workBuffer[0] = (char)value;
    }
    WriteField(out, f, o, wide);
}

VANTOR_ALWAYS_INLINE void ConvertString(Output *out, Formatter *f, unsigned char conversion,
                                        DirectiveOptions o) {
    DirectiveSpec *d = &f->directive;
    o.flags = DefaultToWide(o.flags, conversion) & ~DF_ZERO;
    const void *argument = va_arg(*f->args, const void *);
    size_t length = 0;
    int wide = IsWideText(o.flags);
    const void *text;
    if (wide) {
        const wchar_t *wideText = argument != NULL ? argument : WIDE_NULL_TEXT;
        if (o.precision < 0) {
            while (wideText[length] != L'\0') ++length;
        } else {
            while (length < (size_t)o.precision && wideText[length] != L'\0') ++length;
        }
        text = wideText;
    } else {
        const char *narrowText = argument;
#ifdef __clang__
        /* A null argument is rare. Told so, Clang tests it by a branch, one
         * instruction in the common case, instead of forming the address of
         * NULL_TEXT and selecting. GCC branches already; told, it laid the
         * directive out anew and timed the string rows slower on x86-64. */
        if (__builtin_expect(narrowText == NULL, 0)) narrowText = NULL_TEXT;
#else
        if (narrowText == NULL) narrowText = NULL_TEXT;
#endif
        if (o.precision < 0) {
            length = strlen(narrowText);
        } else if (o.precision > 0) {
            /* Never read past the precision: the text need not be terminated. */
            const char *nul = memchr(narrowText, '\0', (size_t)o.precision);
            length = nul != NULL ? (size_t)(nul - narrowText) : (size_t)o.precision;
        }
        text = narrowText;
    }
    int textLength = length <= INT_MAX ? (int)length : 0;
    /* Narrow text with no width is the whole field: it goes out as it is,
     * with nothing stored in the directive record on the way. */
    if (!wide && o.width == 0) {
        WriteRun(out, text, (size_t)textLength);
        return;
    }
    d->prefixLength = 0;
    d->text = text;
    d->textLength = textLength;
    WriteField(out, f, o, wide);
}

/* What the length flags make an integer directive take from the argument
 * list, other than a pointer: its width in bits. Each flag stands for its
 * own type's width, long, size_t and ptrdiff_t included, which have 64 bits
 * on some targets and 32 on others. When modifiers accumulate ("%lhd" has
 * DF_LONG and DF_SHORT), the highest flag decides: a 64-bit length over
 * long, long over 'hh' and 'h', and those over intmax_t, ptrdiff_t and
 * size_t; on both kinds of target that gives each width of the group it
 * belongs to. Compared from the top, each test passes once its flag or one
 * above it is set. No flag: an int. Arguments of fewer than 64 bits come as
 * int, and the conversion's DF_SIGNED says how the bits are read. */
_Static_assert(DF_WIDTH_FLAGS == (DF_POINTER << 1) - DF_SIZE_T, "the width flags are one run");
_Static_assert(DF_SIZE_T < DF_PTRDIFF && DF_PTRDIFF < DF_INTMAX && DF_INTMAX < DF_SHORT &&
                       DF_SHORT < DF_CHAR && DF_CHAR < DF_LONG && DF_LONG < DF_INT64 &&
                       DF_INT64 < DF_LONG_LONG && DF_LONG_LONG < DF_POINTER,
               "the width flags in the order that decides between them");
_Static_assert(sizeof(intmax_t) * CHAR_BIT == 64, "intmax_t is 64");

VANTOR_ALWAYS_INLINE int IntegerArgumentBits(int flags) {
    int widthFlags = flags & DF_WIDTH_FLAGS;
    if (widthFlags == 0) return 32;
    if (widthFlags >= DF_INT64) return 64; /* DF_INT64 and DF_LONG_LONG */
    if (widthFlags >= DF_LONG) return (int)(sizeof(long) * CHAR_BIT);
    if (widthFlags >= DF_CHAR) return 8;
    if (widthFlags >= DF_SHORT) return 16;
    if (widthFlags >= DF_INTMAX) return 64;
    if (widthFlags >= DF_PTRDIFF) return (int)(sizeof(ptrdiff_t) * CHAR_BIT);
    return (int)(sizeof(size_t) * CHAR_BIT);
}

/* Takes the argument as a magnitude; *negative is set for a value below
 * zero. The most negative value of each width is exact because the magnitude
 * is computed unsigned. */
VANTOR_ALWAYS_INLINE uint64_t TakeInteger(Formatter *f, int optionFlags, int conversionFlags,
                                          int *negative) {
    /* A pointer's flag is above every width flag; one bit tells it. */
    if (conversionFlags & DF_POINTER) return (uintptr_t)va_arg(*f->args, void *);
    /* Only the options give a width: of a directive with none, the compiler
     * knows it to be an int's. */
    int bits = IntegerArgumentBits(optionFlags);
    uint64_t raw =
            bits == 64 ? va_arg(*f->args, unsigned long long) : va_arg(*f->args, unsigned int);
    /* The low bits alone, zero- or sign-extended. */
    int unused = 64 - bits;
    if (!(conversionFlags & DF_SIGNED)) return raw << unused >> unused;
    int64_t value = (int64_t)(raw << unused) >> unused;
    if (value < 0) {
        *negative = 1;
        return 0 - (uint64_t)value;
    }
    return (uint64_t)value;
}

/* The constants of HexWord: 6 and '0' in every byte. */
typedef struct {
    uint64_t sixes;
    uint64_t zeros;
} HexConstants;

VANTOR_ALWAYS_INLINE HexConstants MakeHexConstants(void) {
    HexConstants c = {0x0606060606060606u, 0x3030303030303030u};
#ifdef __clang__
    /* Hidden from Clang, they are formed once for both words of a 64-bit
     * value, where Clang forms them again for the second. Volatile, so that
     * Clang does not move them out of the engine's loop, where they would
     * hold two registers for every directive. */
    __asm__ __volatile__("" : "+r"(c.sixes), "+r"(c.zeros));
#endif
    return c;
}

/* The eight hexadecimal digits of value, most significant first, as the bytes
 * of one word in memory order: each nibble is spread into a byte of its own,
 * then turned into its digit without a branch. Nibbles of 10 and more get
 * letterOffset on top of '0' + nibble, 39 for "a-f" and 7 for "A-F"; no byte
 * carries into the next. */
VANTOR_ALWAYS_INLINE uint64_t HexWord(uint32_t value, uint64_t letterOffset, HexConstants c) {
    const uint64_t ones = 0x0101010101010101u;
    uint64_t x = value;
    x = ((x << 16) | x) & 0x0000FFFF0000FFFFu;
    x = ((x << 8) | x) & 0x00FF00FF00FF00FFu;
    x = ((x << 4) | x) & 0x0F0F0F0F0F0F0F0Fu;
    uint64_t isLetter = ((x + c.sixes) >> 4) & ones;
    x += c.zeros + isLetter * letterOffset;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    x = __builtin_bswap64(x);
#endif
    return x;
}

/* Digits are placed from the end of the work buffer towards its start, so no
 * reversal is needed. Returns the first digit. */
VANTOR_ALWAYS_INLINE char *PlaceDigits(char *end, uint64_t magnitude, int radix, char hexLetter) {
    char *p = end;
    switch (radix) {
        case 16: {
            if (magnitude == 0) break;
            /* Whole words of eight digits; the digits above the value's top
             * one land before p and are never part of the text. 'x' gives
             * "a-f" and 'X' "A-F". */
            uint64_t letterOffset = (unsigned char)(hexLetter - ('x' - 'a')) - '0' - 10;
            unsigned char *words = (unsigned char *)end - 16;
            /* Hidden from Clang, the address is formed here. Clang otherwise
             * forms it where every directive starts, whatever it converts. */
            VANTOR_HIDE_FROM_CLANG(words);
            HexConstants constants = MakeHexConstants();
            StoreWord(words + 8, 8, HexWord((uint32_t)magnitude, letterOffset, constants));
            if (magnitude >> 32)
                StoreWord(words, 8, HexWord((uint32_t)(magnitude >> 32), letterOffset, constants));
            p = end - (64 - __builtin_clzll(magnitude) + 3) / 4;
            break;
        }
        case 8:
            for (; magnitude != 0; magnitude >>= 3) *--p = (char)('0' + (magnitude & 7));
            break;
        default:
#ifdef __clang__
            /* A value of 64 bits is rare in a field. Kept apart, Clang forms
             * the constants of its loop there instead of before the switch,
             * for the hexadecimal and octal fields too. GCC does not need it,
             * and on x86-64 counted 5 more for "%lld %llu" with it. */
            if (__builtin_expect(magnitude > UINT32_MAX, 0))
                p = PutDecimal(end, magnitude, 0);
            else
                p = PutDecimal(end, (uint32_t)magnitude, 0);
#else
            p = PutDecimal(end, magnitude, 0);
#endif
            break;
    }
    return p;
}

VANTOR_ALWAYS_INLINE void ConvertInteger(Output *out, Formatter *f, const ConversionRule *rule,
                                         DirectiveOptions o) {
    DirectiveSpec *d = &f->directive;
    int flags = o.flags | rule->flags;
    int precision = o.precision;
    int radix = rule->radix;
#ifdef __clang__
    /* The letter is read once, here. Clang otherwise forms the conversion
     * table's address again for each later read; GCC lays the conversion out
     * worse with it read here, and reads it where it is used. */
    const char hexLetter = rule->hexLetter;
#define HEX_LETTER hexLetter
#else
#define HEX_LETTER (rule->hexLetter)
#endif
    if (flags & DF_POINTER) precision = 0;

    int negative = 0;
    uint64_t magnitude = TakeInteger(f, o.flags, rule->flags, &negative);
    /* A decimal field that is its digits alone, with no sign, no precision
     * and no padding, is written straight into the destination when it fits,
     * with no work buffer and no copy. */
    if (radix == 10 && o.width == 0 && precision < 0 && !negative &&
        (!(rule->flags & DF_SIGNED) || !(o.flags & (DF_PLUS | DF_SPACE)))) {
        int length = DecimalLength(magnitude);
        OutputCursor *cursor = &out->cursor;
        /* Expected to fit: the layout that follows keeps the other
         * directives' paths as short as they were. */
        if (__builtin_expect((size_t)cursor->remaining >= (size_t)length, 1)) {
            PutDigits(cursor->position + length, magnitude);
            cursor->position += length;
            cursor->remaining -= length;
            return;
        }
    }
    if (negative) flags |= DF_NEGATIVE;
    d->prefixLength = 0;
    if (flags & DF_ALT) {
        if (radix == 8) flags |= DF_OCTAL_ZERO;
        if (radix == 16) {
            d->prefix[0] = '0';
            d->prefix[1] = HEX_LETTER;
            d->prefixLength = 2;
        }
    }
    char *end = d->workBuffer + WORK_BUFFER_SIZE;
    if (magnitude == 0) d->prefixLength = 0; /* no 0x for a zero value */
    char *text = PlaceDigits(end, magnitude, radix, HEX_LETTER);
#undef HEX_LETTER

    int minimumDigits = 1;
    if (precision >= 0) {
        if (!(flags & DF_POINTER)) flags &= ~DF_ZERO;
        minimumDigits = precision < WORK_BUFFER_SIZE ? precision : WORK_BUFFER_SIZE;
    }
    while (end - text < minimumDigits) *--text = '0';
    /* At the precision cap the text already begins with '0', so this stays
     * inside the work buffer. */
    if ((flags & DF_OCTAL_ZERO) && (text == end || *text != '0')) *--text = '0';

    if (flags & DF_SIGNED) SetSign(d, flags, (flags & DF_NEGATIVE) != 0);

    /* A field with no padding has its sign or 0x placed in front of the
     * digits, where the work buffer has room, so that it is written as one
     * run. */
    if (d->prefixLength > 0 && o.width <= (end - text) + d->prefixLength &&
        text - d->workBuffer >= d->prefixLength) {
        text -= d->prefixLength;
        text[0] = d->prefix[0];
        text[d->prefixLength - 1] = d->prefix[d->prefixLength - 1];
        d->prefixLength = 0;
    }

    d->text = text;
    d->textLength = (int)(end - text);
    if ((flags & DF_POINTER) && magnitude == 0) {
        d->text = NIL_POINTER_TEXT;
        d->textLength = (int)(sizeof(NIL_POINTER_TEXT) - 1);
        flags &= ~DF_ZERO;
    }
    o.flags = flags;
    WriteField(out, f, o, 0);
}

/* Out of line, so that the engine's loop keeps its registers across it. */
VANTOR_NOINLINE int SecWideToMultibyte(char *out, wchar_t wc) {
    return (int)wcrtomb(out, wc, NULL);
}

int SecFormatFloat(char *buffer, size_t bufferSize, const char *format, ...) {
    va_list values;
    va_start(values, format);
    int result = vsnprintf(buffer, bufferSize, format, values);
    va_end(values);
    return result;
}

static void ClearFloatState(Formatter *f) {
    f->nestedFormat = NULL;
    f->nestedFormatHeap = NULL;
    f->floatBufferHeap = NULL;
}

/* The directive text handed to the C library is rebuilt from what the parser
 * read, never copied from the format: the C library then sees no flag, length
 * or digit that it would read differently ("%I64f", "%llf", "%*5f"), and it is
 * asked for exactly the width, precision and value that are passed. At most
 * "%-+ #0*.*Lf" and its NUL, 12 bytes. */
static void BuildFloatDirective(char *out, int flags, unsigned char conversion) {
    static const struct {
        int flag;
        char byte;
    } FLAG_BYTES[] = {
            {DF_LEFT, '-'}, {DF_PLUS, '+'}, {DF_SPACE, ' '}, {DF_ALT, '#'}, {DF_ZERO, '0'},
    };
    char *p = out;
    *p++ = '%';
    for (size_t i = 0; i < sizeof(FLAG_BYTES) / sizeof(FLAG_BYTES[0]); ++i) {
        if (flags & FLAG_BYTES[i].flag) *p++ = FLAG_BYTES[i].byte;
    }
    *p++ = '*';
    *p++ = '.';
    *p++ = '*';
    if (flags & DF_LONG_DOUBLE) *p++ = 'L';
    *p++ = (char)conversion;
    *p = '\0';
}

/* What a floating-point directive leaves to write. */
typedef enum {
    FLOAT_SKIPPED,        /* nothing to write */
    FLOAT_NUMBER,         /* the number alone, for a field of the engine's own */
    FLOAT_LAID_OUT_FIELD, /* the C library's text, its field laid out */
} FloatOutcome;

/* The C library's rendering of a floating-point directive whose buffer is
 * bufferSize bytes, of longDoubleValue for 'L' and 'q', else of doubleValue
 * (never converted, so no exception flag is raised on the way). Out of line,
 * so that the usual doubles' path keeps a small frame. */
static VANTOR_NOINLINE FloatOutcome RenderFloatByCLibrary(Formatter *f, const char *conversionByte,
                                                          size_t directiveLength,
                                                          const DirectiveOptions *o, int precision,
                                                          int bufferSize, double doubleValue,
                                                          long double longDoubleValue) {
    DirectiveSpec *d = &f->directive;
    unsigned char conversion = (unsigned char)*conversionByte;
    ClearFloatState(f);
    char *buffer = d->workBuffer;
    if (bufferSize > WORK_BUFFER_SIZE) {
        f->floatBufferHeap = malloc((size_t)bufferSize);
        if (f->floatBufferHeap == NULL) return FLOAT_SKIPPED;
        buffer = f->floatBufferHeap;
    }
    d->text = buffer;

    /* The rebuilt directive needs at most 12 bytes, but one that the format
     * spells in 16 or more still takes a block of its own length: a failed
     * allocation then skips it, as a failed one for its buffer does. */
    f->nestedFormat = f->scratch;
    if (directiveLength >= NESTED_FORMAT_INLINE_SIZE) {
        f->nestedFormatHeap = malloc(directiveLength + 1);
        if (f->nestedFormatHeap == NULL) {
            free(f->floatBufferHeap);
            ClearFloatState(f);
            return FLOAT_SKIPPED;
        }
        f->nestedFormat = f->nestedFormatHeap;
    }
    BuildFloatDirective(f->nestedFormat, o->flags, conversion);

    int rendered;
    if (o->flags & DF_LONG_DOUBLE) {
        rendered = SecFormatFloat(buffer, (size_t)bufferSize, f->nestedFormat, o->width, precision,
                                  longDoubleValue);
    } else {
        rendered = SecFormatFloat(buffer, (size_t)bufferSize, f->nestedFormat, o->width, precision,
                                  doubleValue);
    }
    d->textLength = rendered >= 0 && rendered < bufferSize ? rendered : 0;
    return FLOAT_LAID_OUT_FIELD;
}

/* n bytes of fill in front of text in the work buffer, which has room for
 * them; returns where they start. Up to 32 go as four word stores that end
 * at text and may begin before the n bytes, where nothing is read. */
VANTOR_ALWAYS_INLINE char *FillFront(char *text, char fill, int n) {
    if (n > 32) {
        memset(text - n, fill, (size_t)n);
    } else {
        uint64_t pattern = 0x0101010101010101u * (unsigned char)fill;
        StoreWord((unsigned char *)text - 32, 8, pattern);
        StoreWord((unsigned char *)text - 24, 8, pattern);
        StoreWord((unsigned char *)text - 16, 8, pattern);
        StoreWord((unsigned char *)text - 8, 8, pattern);
    }
    return text - n;
}

/* The field of a number rendered here, of the text up to end and its sign
 * (0: none), is laid out in front of its text as the field writer would
 * place it: the sign, and for a right-justified field its padding, spaces
 * before the sign and zeros after it. Only a left-justified field's padding,
 * after the text, is left to the field writer. The widths the renderer is
 * given (510 or less) keep the whole field in the work buffer. */
VANTOR_ALWAYS_INLINE char *LayOutField(DirectiveOptions o, char sign, char *text, const char *end) {
    int padding = o.width == 0 ? 0 : o.width - (int)(end - text) - (sign != 0);
    if (padding <= 0 || (o.flags & DF_LEFT)) {
        if (sign != 0) *--text = sign;
    } else if (o.flags & DF_ZERO) {
        text = FillFront(text, '0', padding);
        if (sign != 0) *--text = sign;
    } else {
        if (sign != 0) *--text = sign;
        text = FillFront(text, ' ', padding);
    }
    return text;
}

/* The size of the C library's buffer for a directive: its precision and the
 * margin of its type, or width + 2 where the field is as wide or wider; 0
 * where the precision is beyond its limit or the width beyond the int range,
 * and the directive is skipped. A field of width W renders W bytes or more
 * and needs one more for the NUL, so a width equal to the size needs the
 * larger buffer as well. A '*' width of INT_MAX - 1 or INT_MAX would need a
 * buffer beyond the int range; its text could never be written to a
 * destination anyway, bar one exactly MAX_STR_LEN bytes long. */
VANTOR_ALWAYS_INLINE int CLibraryBufferSize(int precision, int precisionMax, int margin,
                                            int width) {
    if (precision > precisionMax) return 0;
    int bufferSize = precision + margin;
    if (width >= bufferSize) {
        if (width > INT_MAX - 2) return 0;
        bufferSize = width + 2;
    }
    return bufferSize;
}

/* Renders e, E, f, F, g or G into d->text and d->textLength. The directive
 * is skipped when its buffer cannot be sized or allocated: nothing is
 * written. Its value is taken all the same, so that every later
 * directive reads its own argument; left in the list, a double would be read
 * as the bytes of the next int or pointer where they share the argument area
 * (32-bit Arm and x86). */
static VANTOR_NOINLINE FloatOutcome RenderFloat(Formatter *f, const char *conversionByte,
                                                size_t directiveLength, const DirectiveOptions *o) {
    DirectiveSpec *d = &f->directive;
    unsigned char conversion = (unsigned char)*conversionByte;
    int precision = o->precision;
    if (precision < 0)
        precision = 6;
    else if (precision == 0 && (conversion == 'g' || conversion == 'G'))
        precision = 1;

    /* 'L' and 'q' make the value a long double; no other length changes it. */
    if (o->flags & DF_LONG_DOUBLE) {
        long double value = va_arg(*f->args, long double);
        int bufferSize = CLibraryBufferSize(precision, LONG_DOUBLE_PRECISION_MAX,
                                            LONG_DOUBLE_TEXT_MARGIN, o->width);
        if (bufferSize == 0) return FLOAT_SKIPPED;
        return RenderFloatByCLibrary(f, conversionByte, directiveLength, o, precision, bufferSize,
                                     0.0, value);
    }

    double value = va_arg(*f->args, double);
    /* The usual double directives are rendered here, as the C library would
     * render them: those that the sizing below keeps off the heap, so every
     * block that the C library's path takes is still taken whenever it is
     * due. With a precision the renderer takes, the size is precision + 351,
     * at most 368, or width + 2 for a larger width: it stays within the work
     * buffer exactly when the width is 510 or less, and neither limit below
     * can skip the directive. */
    if (precision <= FLOAT_RENDER_PRECISION_MAX && o->width <= WORK_BUFFER_SIZE - 2 &&
        directiveLength < NESTED_FORMAT_INLINE_SIZE) {
        char *end = d->workBuffer + WORK_BUFFER_SIZE;
        int alt = (o->flags & DF_ALT) != 0;
        char *text = SecRenderInStyle(end, value, conversion, alt, precision);
        if (text != NULL) {
            text = LayOutField(*o, SignByte(o->flags, signbit(value) != 0), text, end);
            d->text = text;
            d->textLength = (int)(end - text);
            return FLOAT_NUMBER;
        }
    }
    int bufferSize =
            CLibraryBufferSize(precision, DOUBLE_PRECISION_MAX, DOUBLE_TEXT_MARGIN, o->width);
    if (bufferSize == 0) return FLOAT_SKIPPED;
    return RenderFloatByCLibrary(f, conversionByte, directiveLength, o, precision, bufferSize,
                                 value, 0.0L);
}

static void ReleaseFloat(Formatter *f) {
    free(f->floatBufferHeap);
    free(f->nestedFormatHeap);
    ClearFloatState(f);
}

/* A number rendered here comes laid out but for a left-justified field's
 * padding, which the field writer adds. The C library's text already has its
 * padding, sign and zeros and is written as it stands; its heap blocks are
 * freed before the next format byte is read. */
VANTOR_ALWAYS_INLINE void ConvertFloat(Output *out, Formatter *f, const char *conversionByte,
                                       size_t directiveLength, const DirectiveOptions *o) {
    switch (RenderFloat(f, conversionByte, directiveLength, o)) {
        case FLOAT_NUMBER:
            if (o->flags & DF_LEFT) {
                f->directive.prefixLength = 0;
                WriteField(out, f, *o, 0);
            } else {
                WriteRun(out, f->directive.text, (size_t)f->directive.textLength);
            }
            break;
        case FLOAT_LAID_OUT_FIELD:
            WriteRun(out, f->directive.text, (size_t)f->directive.textLength);
            ReleaseFloat(f);
            break;
        case FLOAT_SKIPPED:
            break;
    }
}

/* Converts the directive from percent to its conversion byte at. o is
 * NO_OPTIONS or f->options, both in memory, where the floating-point path,
 * which is not inlined, reads them. */
VANTOR_ALWAYS_INLINE void Convert(Output *out, Formatter *f, const char *percent, const char *at,
                                  const DirectiveOptions *o) {
    unsigned char conversion = (unsigned char)*at;
    const ConversionRule *rules = CONVERSIONS;
    /* Hidden from Clang, the table's address is formed here, where a
     * directive is converted. Clang otherwise keeps it in a callee-saved
     * register across the engine's loop and forms it again after each
     * directive. */
    VANTOR_HIDE_FROM_CLANG(rules);
    const ConversionRule *rule = &rules[CONVERSION_INDEX(conversion)];
    /* One bit each, tested in the order of their frequency. */
    if (rule->kind & CONVERT_INTEGER)
        ConvertInteger(out, f, rule, *o);
    else if (rule->kind & CONVERT_STRING)
        ConvertString(out, f, conversion, *o);
    else if (rule->kind & CONVERT_FLOAT)
        ConvertFloat(out, f, at, (size_t)(at - percent) + 1, o);
    else
        ConvertCharacter(out, f, conversion, *o);
}

/* --- the directive reader -------------------------------------------------- */

VANTOR_ALWAYS_INLINE ParseState NextState(ParseState state, unsigned char byte) {
    return (ParseState)TRANSITION_TABLE[CHAR_CLASS_TABLE[byte] * TRANSITION_ROW_SIZE + state];
}

/* The options of a directive before its first byte: no flag, no width and
 * no precision. */
static const DirectiveOptions NO_OPTIONS = {0, 0, -1};

/* Stored field by field, as constants: copied from NO_OPTIONS, Clang loads
 * them from it. */
VANTOR_ALWAYS_INLINE void ClearOptions(DirectiveOptions *o) {
    o->flags = 0;
    o->width = 0;
    o->precision = -1;
}

/* Appends one decimal digit, or fails the format once the value would leave
 * the digits' range. */
VANTOR_ALWAYS_INLINE void AppendDigit(Output *out, int *value, unsigned char byte) {
    if (*value > FORMAT_DIGITS_LIMIT) {
        Fail(out);
        return;
    }
    *value = *value * 10 + (byte - '0');
}

VANTOR_ALWAYS_INLINE void ReadWidth(Output *out, Formatter *f, DirectiveOptions *o,
                                    unsigned char byte, ParseState previous) {
    if (byte == '*') {
        int width = va_arg(*f->args, int);
        if (width < 0) {
            /* Bounded so that the magnitude never overflows. */
            if (width < FORMAT_STAR_WIDTH_MIN) {
                Fail(out);
                return;
            }
            o->flags |= DF_LEFT;
            width = -width;
        }
        o->width = width;
        return;
    }
    /* '%5-3d' has width 3: digits after a flag start a new width. */
    if (previous != PARSE_WIDTH) o->width = 0;
    AppendDigit(out, &o->width, byte);
}

VANTOR_ALWAYS_INLINE void ReadPrecision(Output *out, Formatter *f, DirectiveOptions *o,
                                        unsigned char byte) {
    if (byte == '*') {
        int precision = va_arg(*f->args, int);
        if (precision > FORMAT_STAR_PRECISION_MAX) {
            Fail(out);
            return;
        }
        o->precision = precision < 0 ? -1 : precision;
        return;
    }
    /* Only a negative '*' precision can be negative here. It means none, and
     * digits after it do not change that; appended, they would only run the
     * value down past INT_MIN, which the digits' limit does not catch. */
    if (o->precision < 0) return;
    AppendDigit(out, &o->precision, byte);
}

/* What a length byte adds to the directive's flags, alone and doubled ("hh",
 * "ll"). Indexed from 'A'; every byte of CLASS_LENGTH lies from 'I' to 'z'. */
#define LENGTH_INDEX(byte) ((unsigned char)(byte) - 'A')
static const struct {
    int single;
    int doubled; /* 0: a second one is read on its own */
} LENGTH_MODIFIERS['z' - 'A' + 1] = {
        [LENGTH_INDEX('h')] = {DF_SHORT, DF_CHAR},
        [LENGTH_INDEX('l')] = {DF_LONG, DF_LONG_LONG},
        [LENGTH_INDEX('L')] = {DF_LONG_DOUBLE | DF_LONG_LONG, 0},
        [LENGTH_INDEX('q')] = {DF_LONG_DOUBLE | DF_LONG_LONG, 0},
        [LENGTH_INDEX('j')] = {DF_INTMAX, 0},
        [LENGTH_INDEX('z')] = {DF_SIZE_T, 0},
        [LENGTH_INDEX('Z')] = {DF_SIZE_T, 0},
        [LENGTH_INDEX('t')] = {DF_PTRDIFF, 0},
        [LENGTH_INDEX('w')] = {DF_WIDE, 0},
        [LENGTH_INDEX('N')] = {0, 0}, /* accepted, means nothing */
        [LENGTH_INDEX('I')] = {DF_INT64, 0},
};

/* 'I' must be followed by "64", "32" or an integer conversion; otherwise the
 * directive is dropped and the 'I' is text (*next becomes PARSE_TEXT). */
VANTOR_ALWAYS_INLINE const char *ReadIntegerSize(DirectiveOptions *o, const char *at,
                                                 ParseState *next) {
    if (at[1] == '6' && at[2] == '4') {
        o->flags |= DF_INT64;
        return at + 2;
    }
    if (at[1] == '3' && at[2] == '2') {
        o->flags &= ~DF_INT64;
        return at + 2;
    }
    if (at[1] != '\0' && strchr("diouxX", at[1]) != NULL) {
        o->flags |= DF_INT64;
        return at;
    }
    *next = PARSE_TEXT;
    return at;
}

/* Returns the last byte the modifier took. */
VANTOR_ALWAYS_INLINE const char *ReadLength(DirectiveOptions *o, const char *at, ParseState *next) {
    if (*at == 'I') return ReadIntegerSize(o, at, next);
    int index = LENGTH_INDEX(*at);
    if (LENGTH_MODIFIERS[index].doubled != 0 && at[1] == at[0]) {
        o->flags |= LENGTH_MODIFIERS[index].doubled;
        return at + 1;
    }
    o->flags |= LENGTH_MODIFIERS[index].single;
    return at;
}

/* Reads the options of the directive at percent, which has some, into
 * f->options, from the byte after the '%', whose state is next, and renders
 * the directive: each byte's action runs until the table names the
 * conversion. Returns where the format goes on as literal text. Fails the
 * output where the table or a limit finds the format invalid, also when the
 * format ends inside the directive (its NUL is CLASS_OTHER). Flags and width
 * digits, the most frequent bytes of a directive, are tested for before the
 * switch on the other states. */
VANTOR_ALWAYS_INLINE const char *ReadOptionsAndConvert(Output *out, Formatter *f,
                                                       const char *percent, ParseState next) {
    const char *at = percent + 1;
    DirectiveOptions *o = &f->options;
    ClearOptions(o);
    ParseState state = PARSE_PERCENT;
    while (next != PARSE_CONVERSION) {
        unsigned char byte = (unsigned char)*at;
        if (next == PARSE_FLAG) {
            o->flags |= FLAG_BIT_TABLE[byte - ' '];
#ifdef __clang__
            /* A flag cannot end the output, and its state is known here:
             * Clang, sent through the shared tail, merges the states into
             * one value and pays for the merge on every byte. GCC's x86-64
             * code for "%d" timed slower with this. */
            state = PARSE_FLAG;
            next = NextState(PARSE_FLAG, (unsigned char)*++at);
            continue;
#endif
        } else if (next == PARSE_WIDTH) {
            ReadWidth(out, f, o, byte, state);
        } else {
            switch (next) {
                case PARSE_DOT:
                    o->precision = 0;
                    break;
                case PARSE_PRECISION:
                    ReadPrecision(out, f, o, byte);
                    break;
                case PARSE_LENGTH:
                    at = ReadLength(o, at, &next);
                    if (next != PARSE_TEXT) break;
                    VANTOR_FALLTHROUGH; /* a dropped directive's 'I' */
                case PARSE_TEXT:
                    /* The text action, as for the second '%' of "%%". */
                    WriteRun(out, at, 1);
                    return at + 1;
                default: /* PARSE_ERROR; PARSE_PERCENT comes only from text */
                    Fail(out);
                    return at;
            }
        }
        if (Ended(out)) return at;
        state = next;
        next = NextState(state, (unsigned char)*++at);
    }
    Convert(out, f, percent, at, o);
    return at + 1;
}

/* Reads one directive from its '%' and renders it; returns where the format
 * goes on as literal text. A conversion straight after the '%', as in most
 * directives, is converted with its options known to be none, so that its
 * tests of them fall away. */
VANTOR_ALWAYS_INLINE const char *ReadDirective(Output *out, Formatter *f, const char *percent) {
    const char *at = percent + 1;
    ParseState next = NextState(PARSE_PERCENT, (unsigned char)*at);
    if (next == PARSE_CONVERSION) {
        Convert(out, f, percent, at, &NO_OPTIONS);
        return at + 1;
    }
    return ReadOptionsAndConvert(out, f, percent, next);
}

/* The length of literal text up to the next '%' or the end of the format,
 * found in one call of the C library where it has strchrnul: glibc, and
 * bionic from API level 24. */
VANTOR_ALWAYS_INLINE size_t LongLiteralLength(const char *text) {
#if defined(__GLIBC__) || (defined(__ANDROID__) && __ANDROID_API__ >= 24)
    return (size_t)(strchrnul(text, '%') - text);
#else
    const char *percent = strchr(text, '%');
    return percent != NULL ? (size_t)(percent - text) : strlen(text);
#endif
}

/* Literal text up to the next '%' or the end of the format. It is written as
 * one run, with the same outcome as writing it byte by byte. Returns the '%'
 * or NUL that ends it. */
VANTOR_ALWAYS_INLINE const char *WriteLiteral(Output *out, const char *text) {
#ifdef VANTOR_FORMAT_TABLE_ONLY
    for (; *text != '\0' && NextState(PARSE_TEXT, (unsigned char)*text) == PARSE_TEXT; ++text) {
        WriteRun(out, text, 1);
        if (Ended(out)) return text;
    }
    /* Only a '%' may end text; a table that ends it elsewhere fails here. */
    if (*text != '\0' && *text != '%') Fail(out);
    return text;
#else
    size_t length = 0;
    while (length < LITERAL_SCAN_INLINE && text[length] != '%' && text[length] != '\0') ++length;
    if (length == LITERAL_SCAN_INLINE) length += LongLiteralLength(text + length);
    WriteRun(out, text, length);
    return text + length;
#endif
}

/* The variadic entry points hand in the list that va_start made: the
 * arguments are read where it wrote them, with no copy of the list on the
 * way, which would load it wider than it was stored and stall on that. The
 * va_list forms hand in a copy. */
int SecVsnprintfList(char *dest, size_t capacity, va_list *args, const char *format) {
    Output out;
    out.cursor.position = dest;
    out.cursor.remaining = (int)capacity;
    Formatter f;
    /* Nothing of the directive needs clearing here: the reader clears the
     * options it reads, each conversion sets what it renders, and the
     * floating-point path clears its own state first. */
    f.args = args;

    for (const char *at = format; *at != '\0';) {
        /* Hidden from Clang, the address of f is formed anew in each turn,
         * so the addresses inside it are computed where a directive uses
         * them instead of before the loop, kept across it and spilled. GCC
         * keeps fewer of them and does better without this. */
        Formatter *formatter = &f;
        VANTOR_HIDE_FROM_CLANG(formatter);
        at = *at == '%' ? ReadDirective(&out, formatter, at) : WriteLiteral(&out, at);
        if (Ended(&out)) break;
    }
    return Terminate(&out, dest, capacity);
}

int SecVsnprintfImpl(char *dest, size_t capacity, const char *format, va_list args) {
    va_list list;
    va_copy(list, args);
    int result = SecVsnprintfList(dest, capacity, &list, format);
    va_end(list);
    return result;
}
