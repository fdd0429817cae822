/* SPDX-License-Identifier: Apache-2.0 */
#include <stdint.h>
#include <string.h>

#include "compiler.h"
#include "mem_accept.h"
#include "small_moves.h"
#include "vantor.h"

/* Entered only for refused requests, so the accepted path stays a straight
 * run of comparisons. */
VANTOR_HIDDEN VANTOR_NOINLINE int SecMemcpyError(void *dest, size_t dest_size, const void *src,
                                                 size_t count);

VANTOR_API int memcpy_s(void *dest, size_t dest_size, const void *src, size_t count) {
    if (!CopyAccepted(dest, dest_size, src, count, MAX_MEM_LEN))
        return SecMemcpyError(dest, dest_size, src, count);
    VANTOR_VIA_GOT(memcpy)(dest, src, count);
    return RESULT_OK;
}

/* The variants' copy of 65 bytes or more. Out of line and entered by a tail
 * call with the caller's own arguments, it keeps the call of memcpy, and the
 * stack frame that a call needs, off their inline path. */
VANTOR_HIDDEN VANTOR_NOINLINE int SecMemcpyLarge(void *dest, size_t dest_size, const void *src,
                                                 size_t count);

/* The variants differ only in the size limit of their acceptance test. */
VANTOR_ALWAYS_INLINE int CopyInlineSmall(void *dest, size_t dest_size, const void *src,
                                         size_t count, size_t sizeLimit) {
    if (!CopyAccepted(dest, dest_size, src, count, sizeLimit))
        return SecMemcpyError(dest, dest_size, src, count);
    if (count > 64) return SecMemcpyLarge(dest, dest_size, src, count);
    CopySmall(dest, src, count);
    return RESULT_OK;
}

VANTOR_API int memcpy_sOptAsm(void *dest, size_t dest_size, const void *src, size_t count) {
    return CopyInlineSmall(dest, dest_size, src, count, MAX_MEM_LEN);
}

/* No upper limit on dest_size: the caller alone vouches for it. */
VANTOR_API int memcpy_sOptTc(void *dest, size_t dest_size, const void *src, size_t count) {
    return CopyInlineSmall(dest, dest_size, src, count, SIZE_MAX);
}

int SecMemcpyLarge(void *dest, size_t dest_size, const void *src, size_t count) {
    (void)dest_size;
    VANTOR_VIA_GOT(memcpy)(dest, src, count);
    return OpaqueResult(RESULT_OK);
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
    if (dest != src && !RangesDisjoint(dest, src, count)) {
        memset(dest, 0, dest_size);
        return RESULT_OVERLAP_CLEARED;
    }
    /* count 0, or dest equal to src: nothing to move. */
    return RESULT_OK;
}
