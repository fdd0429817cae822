#include <stdint.h>
#include <string.h>

#include "unaligned_moves.h"
#include "vantor.h"

/* Entered only for refused requests, so the accepted path stays a straight
 * run of comparisons. */
__attribute__((visibility("hidden"), noinline)) int SecMemcpyError(void *dest, size_t dest_size,
                                                                   const void *src, size_t count);

/* Each start must lie at least count bytes past the other one. Taking both
 * distances modulo the address space, instead of forming src + count, means
 * the test cannot wrap; a dest equal to src is never disjoint, ranges that
 * only touch are. */
VANTOR_ALWAYS_INLINE int ranges_disjoint(const void *dest, const void *src, size_t count) {
    uintptr_t d = (uintptr_t)dest, s = (uintptr_t)src;
    return d - s >= count && s - d >= count;
}

/* count - 1 < dest_size is 1 <= count <= dest_size. Every test must pass, so
 * their order changes no result; the classifier alone keeps the order. */
VANTOR_ALWAYS_INLINE int copy_accepted(const void *dest, size_t dest_size, const void *src,
                                       size_t count, size_t size_limit) {
    return __builtin_expect(count - 1 < dest_size && dest_size <= size_limit && src && dest &&
                                    ranges_disjoint(dest, src, count),
                            1);
}

/* One fixed-size block of n bytes (n a constant after inlining): a head of
 * the widest of 48, 32, 16, 8, 4, 2, 1 bytes that fits, and for the rest one
 * move wide enough to cover it, ending at n and so overlapping the head. All
 * loads come before the stores. */
VANTOR_ALWAYS_INLINE void copy_block(unsigned char *d, const unsigned char *s, size_t n) {
    size_t head = n >= 48   ? 48
                  : n >= 32 ? 32
                  : n >= 16 ? 16
                  : n >= 8  ? 8
                  : n >= 4  ? 4
                  : n >= 2  ? 2
                            : 1;
    size_t rest = n - head;
    size_t tail = !rest ? 0 : rest <= 1 ? 1 : rest <= 2 ? 2 : rest <= 4 ? 4 : rest <= 8 ? 8 : 16;
    vantor_v16 h0 = {0}, h1 = {0}, h2 = {0}, t16 = {0};
    uint64_t hw = 0, tw = 0;

    if (head >= 16) h0 = *(const vantor_v16 *)s;
    if (head >= 32) h1 = *(const vantor_v16 *)(s + 16);
    if (head >= 48) h2 = *(const vantor_v16 *)(s + 32);
    if (head < 16) hw = load_word(s, head);
    if (tail == 16)
        t16 = *(const vantor_v16 *)(s + n - 16);
    else if (tail)
        tw = load_word(s + n - tail, tail);

    if (head >= 16) *(vantor_v16 *)d = h0;
    if (head >= 32) *(vantor_v16 *)(d + 16) = h1;
    if (head >= 48) *(vantor_v16 *)(d + 32) = h2;
    if (head < 16) store_word(d, head, hw);
    if (tail == 16)
        *(vantor_v16 *)(d + n - 16) = t16;
    else if (tail)
        store_word(d + n - tail, tail, tw);
}

/* 1 <= count <= 64 bytes, no library call. Block moves need both addresses
 * 8-byte aligned; any other pair is copied one byte at a time, upward, by a
 * switch that falls through from the case for count. */
VANTOR_ALWAYS_INLINE void copy_small(void *dest, const void *src, size_t count) {
    unsigned char *d = dest;
    const unsigned char *s = src;

    if ((((uintptr_t)d | (uintptr_t)s) & 7) == 0) {
#define BLOCK(n)             \
    case n:                  \
        copy_block(d, s, n); \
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

VANTOR_API int memcpy_s(void *dest, size_t dest_size, const void *src, size_t count) {
    if (!copy_accepted(dest, dest_size, src, count, MAX_MEM_LEN))
        return SecMemcpyError(dest, dest_size, src, count);
    memcpy(dest, src, count);
    return RESULT_OK;
}

/* The variants differ only in the size limit of their acceptance test. */
VANTOR_ALWAYS_INLINE int copy_inline_small(void *dest, size_t dest_size, const void *src,
                                           size_t count, size_t size_limit) {
    if (!copy_accepted(dest, dest_size, src, count, size_limit))
        return SecMemcpyError(dest, dest_size, src, count);
    if (count > 64)
        memcpy(dest, src, count);
    else
        copy_small(dest, src, count);
    return RESULT_OK;
}

VANTOR_API int memcpy_sOptAsm(void *dest, size_t dest_size, const void *src, size_t count) {
    return copy_inline_small(dest, dest_size, src, count, MAX_MEM_LEN);
}

/* No upper limit on dest_size: the caller alone vouches for it. */
VANTOR_API int memcpy_sOptTc(void *dest, size_t dest_size, const void *src, size_t count) {
    return copy_inline_small(dest, dest_size, src, count, SIZE_MAX);
}

/* Decides in a fixed order, size first. Whatever is cleared is the whole
 * declared destination, even the part of it that lies inside the source. */
int SecMemcpyError(void *dest, size_t dest_size, const void *src, size_t count) {
    if (dest_size == 0 || dest_size > MAX_MEM_LEN) return RESULT_RANGE;
    if (!dest) return RESULT_INVALID;
    if (!src) {
        memset(dest, 0, dest_size);
        return RESULT_INVALID_CLEARED;
    }
    if (count > dest_size) {
        memset(dest, 0, dest_size);
        return RESULT_RANGE_CLEARED;
    }
    if (dest != src && !ranges_disjoint(dest, src, count)) {
        memset(dest, 0, dest_size);
        return RESULT_OVERLAP_CLEARED;
    }
    /* count 0, or dest equal to src: nothing to move. */
    return RESULT_OK;
}
