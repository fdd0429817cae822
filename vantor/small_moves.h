/* SPDX-License-Identifier: Apache-2.0 */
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

#include "compiler.h"

typedef uint16_t Unaligned16 __attribute__((may_alias, aligned(1)));
typedef uint32_t Unaligned32 __attribute__((may_alias, aligned(1)));
typedef uint64_t Unaligned64 __attribute__((may_alias, aligned(1)));
typedef unsigned char Unaligned128 __attribute__((vector_size(16), may_alias, aligned(1)));
typedef uint64_t WordPair __attribute__((vector_size(16)));

/* width is 2, 4 or 8, a constant wherever these are inlined. */
VANTOR_ALWAYS_INLINE uint64_t LoadWord(const unsigned char *p, size_t width) {
    switch (width) {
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
 * as a call. Volatile, so that it is formed where the fill is and not before
 * the engine's loop, where Clang keeps it on the stack across the loop. */
VANTOR_ALWAYS_INLINE uint64_t OpaquePattern(uint64_t pattern) {
    __asm__ __volatile__("" : "+r"(pattern));
    return pattern;
}

/* A result hidden from the optimiser. An out-of-line helper that returns it
 * is not known to return a constant, so its callers make the call their tail
 * call instead of calling it and setting the constant themselves, which would
 * cost them a stack frame. */
VANTOR_ALWAYS_INLINE int OpaqueResult(int result) {
    __asm__("" : "+r"(result));
    return result;
}

/* Two moves of width bytes, one at the start and one ending at count; they
 * overlap unless count is twice the width. Both loads come before the stores,
 * and every byte moved lies inside the ranges. */
VANTOR_ALWAYS_INLINE void CopyPair(unsigned char *d, const unsigned char *s, size_t count,
                                   size_t width) {
    if (width == 16) {
        Unaligned128 head = *(const Unaligned128 *)s;
        Unaligned128 tail = *(const Unaligned128 *)(s + count - 16);
        *(Unaligned128 *)d = head;
        *(Unaligned128 *)(d + count - 16) = tail;
    } else {
        uint64_t head = LoadWord(s, width), tail = LoadWord(s + count - width, width);
        StoreWord(d, width, head);
        StoreWord(d + count - width, width, tail);
    }
}

/* Two stores of width bytes of pattern, one at the start and one ending at
 * count, for the same overlapping scheme. */
VANTOR_ALWAYS_INLINE void FillPair(unsigned char *d, size_t count, size_t width, uint64_t pattern) {
    StoreWord(d, width, pattern);
    StoreWord(d + count - width, width, pattern);
}

/* --- a length known only at run time: runs and fills of 0 to 32 bytes ---- */

/* 0 <= n <= 32 bytes as two moves of one width, the widest that fits, one at
 * the start and one ending at n; they overlap unless n is twice the width.
 * Both loads come before the stores. */
VANTOR_ALWAYS_INLINE void CopyShort(char *to, const char *from, size_t n) {
    unsigned char *d = (unsigned char *)to;
    const unsigned char *s = (const unsigned char *)from;
    if (n >= 16) {
        CopyPair(d, s, n, 16);
    } else if (n >= 8) {
        CopyPair(d, s, n, 8);
    } else if (n >= 4) {
        CopyPair(d, s, n, 4);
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
        FillPair(d, n, 8, pattern);
        StoreWord(d + 8, 8, pattern);
        StoreWord(d + n - 16, 8, pattern);
    } else if (n >= 8) {
        FillPair(d, n, 8, pattern);
    } else if (n >= 4) {
        FillPair(d, n, 4, pattern);
    } else if (n > 0) {
        d[0] = (unsigned char)byte;
        d[n / 2] = (unsigned char)byte;
        d[n - 1] = (unsigned char)byte;
    }
}

/* --- the memory variants: 1 to 64 bytes at any alignment ------------------ */

/* arm64 tests one bit and branches in one instruction (tbnz), a comparison
 * takes two, so there the size class is read from the bits of count - 1.
 * Where a bit test costs as much as a comparison, a cascade of comparisons
 * that takes the common sizes first is shorter. */
#if defined(__aarch64__)
/* Two moves of width bytes, at the start and ending at count, the second
 * addressed as start + (count - width): one subtraction serves its load and
 * its store as a register offset. */
VANTOR_ALWAYS_INLINE void CopyEnds(unsigned char *d, const unsigned char *s, size_t count,
                                   size_t width) {
    size_t tail = count - width;
    if (width == 16) {
        Unaligned128 head = *(const Unaligned128 *)s;
        Unaligned128 end = *(const Unaligned128 *)(s + tail);
        *(Unaligned128 *)d = head;
        *(Unaligned128 *)(d + tail) = end;
    } else {
        uint64_t head = LoadWord(s, width), end = LoadWord(s + tail, width);
        StoreWord(d, width, head);
        StoreWord(d + tail, width, end);
    }
}

/* Overlapping moves of the widest width that fits, the class read from the
 * bit length of count - 1, 0 to 63: 2^k + 1 to 2^(k+1) bytes are moved as
 * 2^k bytes from each end, one move of that width up to 16 bytes and two of
 * 16 above 32. The target reads and writes unaligned words at full speed, so
 * the alignment chooses nothing. */
VANTOR_ALWAYS_INLINE void CopySmall(void *dest, const void *src, size_t count) {
    unsigned char *d = dest;
    const unsigned char *s = src;
    size_t last = count - 1;
    if (last & 32) {
        Unaligned128 head0 = *(const Unaligned128 *)s;
        Unaligned128 head1 = *(const Unaligned128 *)(s + 16);
        Unaligned128 tail0 = *(const Unaligned128 *)(s + count - 32);
        Unaligned128 tail1 = *(const Unaligned128 *)(s + count - 16);
        *(Unaligned128 *)d = head0;
        *(Unaligned128 *)(d + 16) = head1;
        *(Unaligned128 *)(d + count - 32) = tail0;
        *(Unaligned128 *)(d + count - 16) = tail1;
    } else if (last & 16) {
        CopyEnds(d, s, count, 16);
    } else if (last & 8) {
        CopyEnds(d, s, count, 8);
    } else if (last & 4) {
        CopyEnds(d, s, count, 4);
    } else if (last & 2) {
        CopyEnds(d, s, count, 2);
    } else {
        /* 1 or 2 bytes: the first and the last. */
        unsigned char first = s[0], end = s[last];
        d[0] = first;
        d[last] = end;
    }
}
#else
/* Overlapping moves of the widest width that fits: the target reads and
 * writes unaligned words at full speed, so the alignment of the pair chooses
 * nothing. The sizes up to 16 are tested first, as they are the most common
 * and the cheapest to move; above 32 bytes, two 16-byte moves from each end. */
VANTOR_ALWAYS_INLINE void CopySmall(void *dest, const void *src, size_t count) {
    unsigned char *d = dest;
    const unsigned char *s = src;
    if (count <= 16) {
        if (count >= 8)
            CopyPair(d, s, count, 8);
        else if (count >= 4)
            CopyPair(d, s, count, 4);
        else if (count >= 2)
            CopyPair(d, s, count, 2);
        else
            *d = *s;
    } else if (count <= 32) {
        CopyPair(d, s, count, 16);
    } else {
        Unaligned128 head0 = *(const Unaligned128 *)s;
        Unaligned128 head1 = *(const Unaligned128 *)(s + 16);
        Unaligned128 tail0 = *(const Unaligned128 *)(s + count - 32);
        Unaligned128 tail1 = *(const Unaligned128 *)(s + count - 16);
        *(Unaligned128 *)d = head0;
        *(Unaligned128 *)(d + 16) = head1;
        *(Unaligned128 *)(d + count - 32) = tail0;
        *(Unaligned128 *)(d + count - 16) = tail1;
    }
}
#endif

#if defined(__aarch64__)
typedef unsigned char ByteVector __attribute__((vector_size(16)));

/* byte in every lane of a vector register, one dup, hidden from the optimiser
 * as OpaquePattern hides its word. */
VANTOR_ALWAYS_INLINE ByteVector OpaqueSplat(unsigned char byte) {
    ByteVector v = (ByteVector){0} + byte;
    __asm__ __volatile__("" : "+w"(v));
    return v;
}

/* 0 to 32 bytes of the low byte of fill, any value at any alignment: two
 * overlapping stores of the widest width that fits, the class read from the
 * bit length of count - 1 as in CopySmall. A count of 0 has every bit of
 * count - 1 set, so it takes the first branch and leaves by its test of bit
 * 5. Each class forms only the pattern it stores: whole vectors above 16
 * bytes, the low word of the same vector for 3 to 16, the byte itself
 * below. */
VANTOR_ALWAYS_INLINE void FillSmall(void *dest, int fill, size_t count) {
    unsigned char *d = dest;
    unsigned char byte = (unsigned char)fill;
    size_t last = count - 1;
    if (last & 16) {
        if (last & 32) return;
        Unaligned128 v = (Unaligned128)OpaqueSplat(byte);
        *(Unaligned128 *)d = v;
        *(Unaligned128 *)(d + count - 16) = v;
    } else if (last & 8) {
        FillPair(d, count, 8, ((WordPair)OpaqueSplat(byte))[0]);
    } else if (last & 4) {
        FillPair(d, count, 4, ((WordPair)OpaqueSplat(byte))[0]);
    } else if (last & 2) {
        FillPair(d, count, 2, ((WordPair)OpaqueSplat(byte))[0]);
    } else {
        /* 1 or 2 bytes: the first and the last. */
        d[0] = byte;
        d[last] = byte;
    }
}
#else
/* 0 to 32 bytes of the low byte of fill, any value at any alignment: two
 * overlapping stores of the widest width that fits, the pattern broadcast to
 * every byte of a word. Above 16 bytes the two stores are whole vectors,
 * which is cheaper here than in the engine, where a fill is rarer than the
 * run around it. */
VANTOR_ALWAYS_INLINE void FillSmall(void *dest, int fill, size_t count) {
    unsigned char *d = dest;
    uint64_t pattern = OpaquePattern(0x0101010101010101u * (unsigned char)fill);
    if (count <= 16) {
        if (count >= 8)
            FillPair(d, count, 8, pattern);
        else if (count >= 4)
            FillPair(d, count, 4, pattern);
        else if (count >= 2)
            FillPair(d, count, 2, pattern);
        else if (count == 1)
            *d = (unsigned char)pattern;
    } else {
        Unaligned128 v = (Unaligned128)(WordPair){pattern, pattern};
        *(Unaligned128 *)d = v;
        *(Unaligned128 *)(d + count - 16) = v;
    }
}
#endif

#endif /* VANTOR_SMALL_MOVES_H */
