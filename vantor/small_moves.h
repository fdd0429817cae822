/*
 * The inline moves of Vantor: unaligned loads and stores of 1 to 16 bytes, and
 * the short copies and fills built from them, for the size-specialised memory
 * variants and for the formatting engine's output.
 *
 * The access types carry may_alias and an alignment of 1, so one access of any
 * width may sit at any address over any object; each compiles to one move, and
 * none is ever turned into a call of memcpy or memset, not even at -O0 or under
 * the sanitizers, as a struct assignment or a memcpy of a fixed size can be.
 */
#ifndef VANTOR_SMALL_MOVES_H
#define VANTOR_SMALL_MOVES_H

#include <stddef.h>
#include <stdint.h>

#define VANTOR_ALWAYS_INLINE static inline __attribute__((always_inline))
#define VANTOR_FALLTHROUGH __attribute__((fallthrough))

typedef uint16_t Unaligned16 __attribute__((may_alias, aligned(1)));
typedef uint32_t Unaligned32 __attribute__((may_alias, aligned(1)));
typedef uint64_t Unaligned64 __attribute__((may_alias, aligned(1)));
typedef unsigned char Unaligned128 __attribute__((vector_size(16), may_alias, aligned(1)));
typedef uint64_t WordPair __attribute__((vector_size(16)));

/* width is 1, 2, 4 or 8, a constant wherever these are inlined. */
VANTOR_ALWAYS_INLINE uint64_t LoadWord(const unsigned char *p, size_t width) {
    switch (width) {
        case 1:
            return *p;
        case 2:
            return *(const Unaligned16 *)p;
        case 4:
            return *(const Unaligned32 *)p;
        default:
            return *(const Unaligned64 *)p;
    }
}

VANTOR_ALWAYS_INLINE void StoreWord(unsigned char *p, size_t width, uint64_t v) {
    switch (width) {
        case 1:
            *p = (unsigned char)v;
            break;
        case 2:
            *(Unaligned16 *)p = (uint16_t)v;
            break;
        case 4:
            *(Unaligned32 *)p = (uint32_t)v;
            break;
        default:
            *(Unaligned64 *)p = v;
            break;
    }
}

/* A fill pattern hidden from the optimiser, which would otherwise merge
 * stores of a known byte into one memset and, under the sanitizers, emit it
 * as a call. */
VANTOR_ALWAYS_INLINE uint64_t OpaquePattern(uint64_t pattern) {
    __asm__("" : "+r"(pattern));
    return pattern;
}

/* --- the memory variants: a size known at each call site ------------------ */

/* One fixed-size block of n bytes (n a constant after inlining): a head of
 * the widest of 48, 32, 16, 8, 4, 2, 1 bytes that fits, and for the rest one
 * move wide enough to cover it, ending at n and so overlapping the head. All
 * loads come before the stores. */
VANTOR_ALWAYS_INLINE void CopyBlock(unsigned char *d, const unsigned char *s, size_t n) {
    size_t head = n >= 48   ? 48
                  : n >= 32 ? 32
                  : n >= 16 ? 16
                  : n >= 8  ? 8
                  : n >= 4  ? 4
                  : n >= 2  ? 2
                            : 1;
    size_t rest = n - head;
    size_t tail = !rest ? 0 : rest <= 1 ? 1 : rest <= 2 ? 2 : rest <= 4 ? 4 : rest <= 8 ? 8 : 16;
    Unaligned128 h0 = {0}, h1 = {0}, h2 = {0}, t16 = {0};
    uint64_t hw = 0, tw = 0;

    if (head >= 16) h0 = *(const Unaligned128 *)s;
    if (head >= 32) h1 = *(const Unaligned128 *)(s + 16);
    if (head >= 48) h2 = *(const Unaligned128 *)(s + 32);
    if (head < 16) hw = LoadWord(s, head);
    if (tail == 16)
        t16 = *(const Unaligned128 *)(s + n - 16);
    else if (tail)
        tw = LoadWord(s + n - tail, tail);

    if (head >= 16) *(Unaligned128 *)d = h0;
    if (head >= 32) *(Unaligned128 *)(d + 16) = h1;
    if (head >= 48) *(Unaligned128 *)(d + 32) = h2;
    if (head < 16) StoreWord(d, head, hw);
    if (tail == 16)
        *(Unaligned128 *)(d + n - 16) = t16;
    else if (tail)
        StoreWord(d + n - tail, tail, tw);
}

/* 1 <= count <= 64 bytes. Block moves need both addresses 8-byte aligned;
 * any other pair is copied one byte at a time, upward, by a switch that falls
 * through from the case for count. */
VANTOR_ALWAYS_INLINE void CopySmall(void *dest, const void *src, size_t count) {
    unsigned char *d = dest;
    const unsigned char *s = src;

    if ((((uintptr_t)d | (uintptr_t)s) & 7) == 0) {
#define BLOCK(n)            \
    case n:                 \
        CopyBlock(d, s, n); \
        break;
        switch (count) {
            /* clang-format off */
            BLOCK(1) BLOCK(2) BLOCK(3) BLOCK(4) BLOCK(5) BLOCK(6) BLOCK(7) BLOCK(8)
            BLOCK(9) BLOCK(10) BLOCK(11) BLOCK(12) BLOCK(13) BLOCK(14) BLOCK(15) BLOCK(16)
            BLOCK(17) BLOCK(18) BLOCK(19) BLOCK(20) BLOCK(21) BLOCK(22) BLOCK(23) BLOCK(24)
            BLOCK(25) BLOCK(26) BLOCK(27) BLOCK(28) BLOCK(29) BLOCK(30) BLOCK(31) BLOCK(32)
            BLOCK(33) BLOCK(34) BLOCK(35) BLOCK(36) BLOCK(37) BLOCK(38) BLOCK(39) BLOCK(40)
            BLOCK(41) BLOCK(42) BLOCK(43) BLOCK(44) BLOCK(45) BLOCK(46) BLOCK(47) BLOCK(48)
            BLOCK(49) BLOCK(50) BLOCK(51) BLOCK(52) BLOCK(53) BLOCK(54) BLOCK(55) BLOCK(56)
            BLOCK(57) BLOCK(58) BLOCK(59) BLOCK(60) BLOCK(61) BLOCK(62) BLOCK(63) BLOCK(64)
            /* clang-format on */
        }
#undef BLOCK
        return;
    }

#define MOVE(n)      \
    case n:          \
        *d++ = *s++; \
        VANTOR_FALLTHROUGH;
    switch (count) {
        /* clang-format off */
        MOVE(64) MOVE(63) MOVE(62) MOVE(61) MOVE(60) MOVE(59) MOVE(58) MOVE(57)
        MOVE(56) MOVE(55) MOVE(54) MOVE(53) MOVE(52) MOVE(51) MOVE(50) MOVE(49)
        MOVE(48) MOVE(47) MOVE(46) MOVE(45) MOVE(44) MOVE(43) MOVE(42) MOVE(41)
        MOVE(40) MOVE(39) MOVE(38) MOVE(37) MOVE(36) MOVE(35) MOVE(34) MOVE(33)
        MOVE(32) MOVE(31) MOVE(30) MOVE(29) MOVE(28) MOVE(27) MOVE(26) MOVE(25)
        MOVE(24) MOVE(23) MOVE(22) MOVE(21) MOVE(20) MOVE(19) MOVE(18) MOVE(17)
        MOVE(16) MOVE(15) MOVE(14) MOVE(13) MOVE(12) MOVE(11) MOVE(10) MOVE(9)
        MOVE(8) MOVE(7) MOVE(6) MOVE(5) MOVE(4) MOVE(3) MOVE(2)
        case 1: *d = *s;
        /* clang-format on */
    }
#undef MOVE
}

/* n bytes (a constant after inlining) of pattern, 0 or all ones, as at most
 * four wide stores: a base of the widest of 32, 24, 16, 8, 4, 2, 1 that fits,
 * then one store covering the rest that ends at n and may overlap the base. */
VANTOR_ALWAYS_INLINE void FillBlock(unsigned char *d, size_t n, uint64_t pattern) {
    size_t base = n >= 32   ? 32
                  : n >= 24 ? 24
                  : n >= 16 ? 16
                  : n >= 8  ? 8
                  : n >= 4  ? 4
                  : n >= 2  ? 2
                            : 1;
    size_t rest = n - base;
    size_t tail = !rest ? 0 : rest <= 1 ? 1 : rest <= 2 ? 2 : rest <= 4 ? 4 : 8;

    pattern = OpaquePattern(pattern);
    if (base == 32) {
        Unaligned128 v = (Unaligned128)(WordPair){pattern, pattern};
        *(Unaligned128 *)d = v;
        *(Unaligned128 *)(d + 16) = v;
    } else if (base >= 8) {
        *(Unaligned64 *)d = pattern;
        if (base >= 16) *(Unaligned64 *)(d + 8) = pattern;
        if (base >= 24) *(Unaligned64 *)(d + 16) = pattern;
    } else {
        StoreWord(d, base, pattern);
    }
    if (tail) StoreWord(d + n - tail, tail, pattern);
}

/* 1 <= count <= 32 bytes of pattern by FillBlock, one case per size. */
VANTOR_ALWAYS_INLINE void FillWide(unsigned char *d, size_t count, uint64_t pattern) {
#define WIDE(n)                   \
    case n:                       \
        FillBlock(d, n, pattern); \
        break;
    switch (count) {
        /* clang-format off */
        WIDE(1) WIDE(2) WIDE(3) WIDE(4) WIDE(5) WIDE(6) WIDE(7) WIDE(8)
        WIDE(9) WIDE(10) WIDE(11) WIDE(12) WIDE(13) WIDE(14) WIDE(15) WIDE(16)
        WIDE(17) WIDE(18) WIDE(19) WIDE(20) WIDE(21) WIDE(22) WIDE(23) WIDE(24)
        WIDE(25) WIDE(26) WIDE(27) WIDE(28) WIDE(29) WIDE(30) WIDE(31) WIDE(32)
        /* clang-format on */
    }
#undef WIDE
}

/* 1 <= count <= 32 bytes. An 8-byte aligned dest filled with exactly 0 or 255
 * takes the wide stores; everything else is count byte stores, upward,
 * falling through from the case for count. */
VANTOR_ALWAYS_INLINE void FillSmall(void *dest, int fill, size_t count) {
    unsigned char *d = dest, c = (unsigned char)fill;

    if (((uintptr_t)d & 7) == 0) {
        if (fill == 0) {
            FillWide(d, count, 0);
            return;
        }
        if (fill == 255) {
            FillWide(d, count, UINT64_MAX);
            return;
        }
    }

#define STORE(n)  \
    case n:       \
        *d++ = c; \
        VANTOR_FALLTHROUGH;
    switch (count) {
        /* clang-format off */
        STORE(32) STORE(31) STORE(30) STORE(29) STORE(28) STORE(27) STORE(26) STORE(25)
        STORE(24) STORE(23) STORE(22) STORE(21) STORE(20) STORE(19) STORE(18) STORE(17)
        STORE(16) STORE(15) STORE(14) STORE(13) STORE(12) STORE(11) STORE(10) STORE(9)
        STORE(8) STORE(7) STORE(6) STORE(5) STORE(4) STORE(3) STORE(2)
        case 1: *d = c;
        /* clang-format on */
    }
#undef STORE
}

/* --- the formatting engine: a length known only at run time -------------- */

/* 0 <= n <= 32 bytes as two moves of one width, the widest that fits, one at
 * the start and one ending at n; they overlap unless n is twice the width.
 * Both loads come before the stores. */
VANTOR_ALWAYS_INLINE void CopyShort(char *to, const char *from, size_t n) {
    unsigned char *d = (unsigned char *)to;
    const unsigned char *s = (const unsigned char *)from;
    if (n >= 16) {
        Unaligned128 head = *(const Unaligned128 *)s;
        Unaligned128 tail = *(const Unaligned128 *)(s + n - 16);
        *(Unaligned128 *)d = head;
        *(Unaligned128 *)(d + n - 16) = tail;
    } else if (n >= 8) {
        uint64_t head = LoadWord(s, 8), tail = LoadWord(s + n - 8, 8);
        StoreWord(d, 8, head);
        StoreWord(d + n - 8, 8, tail);
    } else if (n >= 4) {
        uint64_t head = LoadWord(s, 4), tail = LoadWord(s + n - 4, 4);
        StoreWord(d, 4, head);
        StoreWord(d + n - 4, 4, tail);
    } else if (n > 0) {
        /* 1 to 3 bytes: first, middle and last cover them all. */
        unsigned char first = s[0], middle = s[n / 2], last = s[n - 1];
        d[0] = first;
        d[n / 2] = middle;
        d[n - 1] = last;
    }
}

/* 0 <= n <= 32 copies of byte by the same overlapping scheme, but with 8-byte
 * stores at 0, 8, n - 16 and n - 8 for 16 bytes or more: two 16-byte stores
 * of a pattern built in a vector register cost more. */
VANTOR_ALWAYS_INLINE void FillShort(char *to, char byte, size_t n) {
    unsigned char *d = (unsigned char *)to;
    uint64_t pattern = OpaquePattern(0x0101010101010101u * (unsigned char)byte);
    if (n >= 16) {
        StoreWord(d, 8, pattern);
        StoreWord(d + 8, 8, pattern);
        StoreWord(d + n - 16, 8, pattern);
        StoreWord(d + n - 8, 8, pattern);
    } else if (n >= 8) {
        StoreWord(d, 8, pattern);
        StoreWord(d + n - 8, 8, pattern);
    } else if (n >= 4) {
        StoreWord(d, 4, pattern);
        StoreWord(d + n - 4, 4, pattern);
    } else if (n > 0) {
        d[0] = (unsigned char)byte;
        d[n / 2] = (unsigned char)byte;
        d[n - 1] = (unsigned char)byte;
    }
}

#endif /* VANTOR_SMALL_MOVES_H */
