/*
 * Unaligned loads and stores of 1 to 16 bytes for the inline copy and fill
 * paths. The types carry may_alias and an alignment of 1, so one access of any
 * width may sit at any address over any object; each compiles to one move, and
 * none of them is ever turned into a call to memcpy or memset, not even at -O0
 * or under the sanitizers, as a struct assignment can be.
 */
#ifndef VANTOR_UNALIGNED_MOVES_H
#define VANTOR_UNALIGNED_MOVES_H

#include <stdint.h>

typedef uint16_t vantor_u16 __attribute__((may_alias, aligned(1)));
typedef uint32_t vantor_u32 __attribute__((may_alias, aligned(1)));
typedef uint64_t vantor_u64 __attribute__((may_alias, aligned(1)));
typedef unsigned char vantor_v16 __attribute__((vector_size(16), may_alias, aligned(1)));
typedef uint64_t vantor_u64x2 __attribute__((vector_size(16)));

#define VANTOR_ALWAYS_INLINE static inline __attribute__((always_inline))
#define VANTOR_FALLTHROUGH __attribute__((fallthrough))

/* width is 1, 2, 4 or 8, a constant wherever these are inlined. */
VANTOR_ALWAYS_INLINE uint64_t load_word(const unsigned char *p, size_t width) {
    switch (width) {
        case 1:
            return *p;
        case 2:
            return *(const vantor_u16 *)p;
        case 4:
            return *(const vantor_u32 *)p;
        default:
            return *(const vantor_u64 *)p;
    }
}

VANTOR_ALWAYS_INLINE void store_word(unsigned char *p, size_t width, uint64_t v) {
    switch (width) {
        case 1:
            *p = (unsigned char)v;
            break;
        case 2:
            *(vantor_u16 *)p = (uint16_t)v;
            break;
        case 4:
            *(vantor_u32 *)p = (uint32_t)v;
            break;
        default:
            *(vantor_u64 *)p = v;
            break;
    }
}

#endif
