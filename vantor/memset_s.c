#include <stdint.h>
#include <string.h>

#include "unaligned_moves.h"
#include "vantor.h"

/* A count of 0 with a dest_size of 0 passes the success test, so this sees
 * only real refusals. Size first, then the pointer; what is left is a count
 * above a usable destination, which gets all dest_size bytes of the fill. */
static int fill_refused(void *dest, size_t dest_size, int fill) {
    if (dest_size == 0 || dest_size > MAX_MEM_LEN) return RESULT_RANGE;
    if (!dest) return RESULT_INVALID;
    memset(dest, fill, dest_size);
    return RESULT_RANGE_CLEARED;
}

/* n bytes (a constant after inlining) of pattern, 0 or all ones, as at most
 * four wide stores: a base of the widest of 32, 24, 16, 8, 4, 2, 1 that fits,
 * then one store covering the rest that ends at n and may overlap the base.
 * The empty asm hides the value from the optimiser, which would otherwise
 * merge stores of a known byte into one memset and, under the sanitizers,
 * emit it as a call. */
VANTOR_ALWAYS_INLINE void fill_wide(unsigned char *d, size_t n, uint64_t pattern) {
    size_t base = n >= 32   ? 32
                  : n >= 24 ? 24
                  : n >= 16 ? 16
                  : n >= 8  ? 8
                  : n >= 4  ? 4
                  : n >= 2  ? 2
                            : 1;
    size_t rest = n - base;
    size_t tail = !rest ? 0 : rest <= 1 ? 1 : rest <= 2 ? 2 : rest <= 4 ? 4 : 8;

    __asm__("" : "+r"(pattern));
    if (base == 32) {
        vantor_v16 v = (vantor_v16)(vantor_u64x2){pattern, pattern};
        *(vantor_v16 *)d = v;
        *(vantor_v16 *)(d + 16) = v;
    } else if (base >= 8) {
        *(vantor_u64 *)d = pattern;
        if (base >= 16) *(vantor_u64 *)(d + 8) = pattern;
        if (base >= 24) *(vantor_u64 *)(d + 16) = pattern;
    } else {
        store_word(d, base, pattern);
    }
    if (tail) store_word(d + n - tail, tail, pattern);
}

VANTOR_ALWAYS_INLINE void fill_wide_dispatch(unsigned char *d, size_t count, uint64_t pattern) {
#define WIDE(n)                   \
    case n:                       \
        fill_wide(d, n, pattern); \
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

/* 1 <= count <= 32 bytes, no library call. An 8-byte aligned dest filled
 * with exactly 0 or 255 takes the wide stores; everything else is count byte
 * stores, upward, falling through from the case for count. */
VANTOR_ALWAYS_INLINE void fill_small(void *dest, int fill, size_t count) {
    unsigned char *d = dest, c = (unsigned char)fill;

    if (((uintptr_t)d & 7) == 0) {
        if (fill == 0) {
            fill_wide_dispatch(d, count, 0);
            return;
        }
        if (fill == 255) {
            fill_wide_dispatch(d, count, UINT64_MAX);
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

/* Every fill passes the same test; only the upper limit on dest_size differs,
 * and SIZE_MAX lifts it. */
VANTOR_ALWAYS_INLINE int fill_accepted(const void *dest, size_t dest_size, size_t count,
                                       size_t size_limit) {
    return dest && dest_size <= size_limit && count <= dest_size;
}

VANTOR_API int memset_s(void *dest, size_t dest_size, int fill, size_t count) {
    if (!fill_accepted(dest, dest_size, count, MAX_MEM_LEN))
        return fill_refused(dest, dest_size, fill);
    memset(dest, fill, count);
    return RESULT_OK;
}

VANTOR_ALWAYS_INLINE int fill_inline_small(void *dest, size_t dest_size, int fill, size_t count,
                                           size_t size_limit) {
    if (!fill_accepted(dest, dest_size, count, size_limit))
        return fill_refused(dest, dest_size, fill);
    if (count > 32)
        memset(dest, fill, count);
    else if (count)
        fill_small(dest, fill, count);
    return RESULT_OK;
}

VANTOR_API int memset_sOptAsm(void *dest, size_t dest_size, int fill, size_t count) {
    return fill_inline_small(dest, dest_size, fill, count, MAX_MEM_LEN);
}

/* No upper limit on dest_size: the caller alone vouches for it. */
VANTOR_API int memset_sOptTc(void *dest, size_t dest_size, int fill, size_t count) {
    return fill_inline_small(dest, dest_size, fill, count, SIZE_MAX);
}
