/* SPDX-License-Identifier: Apache-2.0 */
#include <stdint.h>
#include <string.h>

#include "compiler.h"
#include "mem_accept.h"
#include "small_moves.h"
#include "vantor.h"

/* A count of 0 with a dest_size of 0 passes the success test, so this sees
 * only real refusals. Size first, then the pointer; what is left is a count
 * above a usable destination, which gets all dest_size bytes of the fill. */
static VANTOR_NOINLINE int FillRefused(void *dest, size_t dest_size, int fill) {
    if (dest_size == 0 || dest_size > MAX_MEM_LEN) return RESULT_RANGE;
    if (!dest) return RESULT_INVALID;
    memset(dest, fill, dest_size);
    return RESULT_RANGE_CLEARED;
}

VANTOR_API int memset_s(void *dest, size_t dest_size, int fill, size_t count) {
    if (!FillAccepted(dest, dest_size, count, MAX_MEM_LEN))
        return FillRefused(dest, dest_size, fill);
    VANTOR_VIA_GOT(memset)(dest, fill, count);
    return RESULT_OK;
}

/* The variants' fill of 33 bytes or more. Out of line and entered by a tail
 * call with the caller's own arguments, it keeps the call of memset, and the
 * stack frame that a call needs, off their inline path. */
VANTOR_HIDDEN VANTOR_NOINLINE int SecMemsetLarge(void *dest, size_t dest_size, int fill,
                                                 size_t count);

/* Every fill passes the same test; only the upper limit on dest_size differs,
 * and SIZE_MAX lifts it. */
VANTOR_ALWAYS_INLINE int FillInlineSmall(void *dest, size_t dest_size, int fill, size_t count,
                                         size_t sizeLimit) {
    if (!FillAccepted(dest, dest_size, count, sizeLimit)) return FillRefused(dest, dest_size, fill);
    if (count > 32) return SecMemsetLarge(dest, dest_size, fill, count);
    FillSmall(dest, fill, count);
    return RESULT_OK;
}

VANTOR_API int memset_sOptAsm(void *dest, size_t dest_size, int fill, size_t count) {
    return FillInlineSmall(dest, dest_size, fill, count, MAX_MEM_LEN);
}

/* No upper limit on dest_size: the caller alone vouches for it. */
VANTOR_API int memset_sOptTc(void *dest, size_t dest_size, int fill, size_t count) {
    return FillInlineSmall(dest, dest_size, fill, count, SIZE_MAX);
}

int SecMemsetLarge(void *dest, size_t dest_size, int fill, size_t count) {
    (void)dest_size;
    VANTOR_VIA_GOT(memset)(dest, fill, count);
    return OpaqueResult(RESULT_OK);
}
