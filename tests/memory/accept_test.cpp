// SPDX-License-Identifier: Apache-2.0
// The acceptance tests of the copy and the fill, taken alone: every request of
// a grid of edge values (addresses at both ends of the address space, ranges
// that touch, overlap by one byte or wrap, sizes at the limits) against an
// oracle that follows the rules with arithmetic that cannot wrap. On arm64
// both forms are checked, the C test and the conditional-compare chain. The
// pointers are only compared, never read, so any value will do.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mem_accept.h"

namespace {

#if SIZE_MAX <= UINT32_MAX
using WideSize = uint64_t;
#else
using WideSize = unsigned __int128;
#endif

constexpr uintptr_t kTop = UINTPTR_MAX;

// The half-open ranges [a, a + n) and [b, b + m) intersect.
bool Intersect(WideSize a, WideSize n, WideSize b, WideSize m) {
    WideSize lo = a > b ? a : b;
    WideSize hi_a = a + n, hi_b = b + m;
    return lo < (hi_a < hi_b ? hi_a : hi_b);
}

// Copy: count not 0, dest_size within the limit, both pointers given, count
// at most dest_size, and ranges with no byte in common. A range that runs past
// the top of the address space goes on at its bottom, as the distances modulo
// the address space that the library compares take it: the ranges are laid
// on the addresses and on the same addresses one turn up.
bool CopyOracle(uintptr_t dest, size_t dest_size, uintptr_t src, size_t count, size_t limit) {
    if (count == 0 || dest_size > limit || src == 0 || dest == 0 || count > dest_size) return false;
    const WideSize turn = WideSize{kTop} + 1;
    return !Intersect(dest, count, src, count) && !Intersect(dest + turn, count, src, count) &&
           !Intersect(dest, count, src + turn, count);
}

// Fill: dest given, dest_size within the limit, count at most dest_size.
bool FillOracle(uintptr_t dest, size_t dest_size, size_t count, size_t limit) {
    return dest != 0 && dest_size <= limit && count <= dest_size;
}

struct CopyForm {
    const char* name;
    int (*accepted)(const void*, size_t, const void*, size_t, size_t);
};

struct FillForm {
    const char* name;
    int (*accepted)(const void*, size_t, size_t, size_t);
};

const CopyForm kCopyForms[] = {
        {"C", [](const void* d, size_t n, const void* s, size_t c,
                 size_t l) { return CopyAcceptedInC(d, n, s, c, l); }},
#if VANTOR_ACCEPT_CHAINED
        // The chain chooses its instructions by the limit, so each limit is a
        // call with a constant of its own.
        {"chain",
         [](const void* d, size_t n, const void* s, size_t c, size_t l) {
             return l == SIZE_MAX ? CopyAcceptedChained(d, n, s, c, SIZE_MAX)
                                  : CopyAcceptedChained(d, n, s, c, MAX_MEM_LEN);
         }},
#endif
};

const FillForm kFillForms[] = {
        {"C",
         [](const void* d, size_t n, size_t c, size_t l) { return FillAcceptedInC(d, n, c, l); }},
#if VANTOR_ACCEPT_CHAINED
        {"chain",
         [](const void* d, size_t n, size_t c, size_t l) {
             return l == SIZE_MAX ? FillAcceptedChained(d, n, c, SIZE_MAX)
                                  : FillAcceptedChained(d, n, c, MAX_MEM_LEN);
         }},
#endif
};

const size_t kLimits[] = {MAX_MEM_LEN, SIZE_MAX};

// Sizes around 0, the inline limits, MAX_MEM_LEN and half the address space,
// and the largest.
const std::vector<size_t> kSizes = {0,
                                    1,
                                    2,
                                    7,
                                    8,
                                    9,
                                    64,
                                    65,
                                    MAX_MEM_LEN - 1,
                                    MAX_MEM_LEN,
                                    MAX_MEM_LEN + 1,
                                    SIZE_MAX / 2,
                                    SIZE_MAX / 2 + 1,
                                    SIZE_MAX / 2 + 2,
                                    SIZE_MAX - 1,
                                    SIZE_MAX};

const void* AsPointer(uintptr_t address) { return reinterpret_cast<const void*>(address); }

// Addresses at the bottom, the middle and the top of the address space.
const std::vector<uintptr_t> kBases = {0, 1, 0x1000, kTop / 2, kTop / 2 + 1, kTop - 0x1000, kTop};

TEST(Acceptance, CopyFormsFollowTheRulesOnEdgeRequests) {
    // Source offsets from dest: equal, one byte apart, and ranges of count
    // bytes that touch or overlap by one byte, on either side.
    for (const CopyForm& form : kCopyForms) {
        for (size_t limit : kLimits) {
            for (uintptr_t dest : kBases) {
                for (size_t count : kSizes) {
                    std::vector<uintptr_t> sources = {0,
                                                      dest,
                                                      dest + 1,
                                                      dest - 1,
                                                      dest + count,
                                                      dest + count - 1,
                                                      dest - count,
                                                      dest - count + 1,
                                                      kTop - dest};
                    for (uintptr_t src : sources) {
                        for (size_t dest_size : kSizes) {
                            bool expected = CopyOracle(dest, dest_size, src, count, limit);
                            int got = form.accepted(AsPointer(dest), dest_size, AsPointer(src),
                                                    count, limit);
                            ASSERT_EQ(expected, got != 0)
                                    << form.name << " limit " << limit << " dest " << dest
                                    << " dest_size " << dest_size << " src " << src << " count "
                                    << count;
                        }
                    }
                }
            }
        }
    }
}

TEST(Acceptance, FillFormsFollowTheRulesOnEdgeRequests) {
    for (const FillForm& form : kFillForms) {
        for (size_t limit : kLimits) {
            for (uintptr_t dest : kBases) {
                for (size_t dest_size : kSizes) {
                    for (size_t count : kSizes) {
                        bool expected = FillOracle(dest, dest_size, count, limit);
                        int got = form.accepted(AsPointer(dest), dest_size, count, limit);
                        ASSERT_EQ(expected, got != 0)
                                << form.name << " limit " << limit << " dest " << dest
                                << " dest_size " << dest_size << " count " << count;
                    }
                }
            }
        }
    }
}

}  // namespace
