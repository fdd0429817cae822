// SPDX-License-Identifier: Apache-2.0
// Bounded memory fill: the success test, the refusals in their order, the
// fill of a too small destination, and the inline stores of the variants.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "arena.h"
#include "guarded_page.h"
#include "vantor.h"

namespace {

using FillFn = int (*)(void*, size_t, int, size_t);

struct FillFunction {
    const char* name;
    FillFn fn;
};

const FillFunction kFillFunctions[] = {{"memset_s", memset_s},
                                       {"memset_sOptAsm", memset_sOptAsm},
                                       {"memset_sOptTc", memset_sOptTc}};

constexpr size_t kDest = 64;
constexpr size_t kAboveLimit = MAX_MEM_LEN + 1;

struct FillCase {
    const char* what;
    bool dest_null;
    size_t dest_size;
    int fill;
    size_t count;
    int expected[3];  // memset_s, memset_sOptAsm, memset_sOptTc
};

// clang-format off
const FillCase kFillCases[] = {
        {"dest_size 0, count 0", false, 0, 0x41, 0, {RESULT_OK, RESULT_OK, RESULT_OK}},
        {"dest_size 0, count 1", false, 0, 0x41, 1, {RESULT_RANGE, RESULT_RANGE, RESULT_RANGE}},
        {"dest null, dest_size 0", true, 0, 0x41, 0, {RESULT_RANGE, RESULT_RANGE, RESULT_RANGE}},
        {"dest null, count 0", true, 10, 0x41, 0, {RESULT_INVALID, RESULT_INVALID, RESULT_INVALID}},
        {"dest null, dest_size above the limit", true, kAboveLimit, 0x41, 0, {RESULT_RANGE, RESULT_RANGE, RESULT_RANGE}},
        {"count equal to dest_size", false, 10, 0x41, 10, {RESULT_OK, RESULT_OK, RESULT_OK}},
        {"count above dest_size", false, 10, 0x41, 11, {RESULT_RANGE_CLEARED, RESULT_RANGE_CLEARED, RESULT_RANGE_CLEARED}},
        {"count above dest_size, fill 0", false, 10, 0, 11, {RESULT_RANGE_CLEARED, RESULT_RANGE_CLEARED, RESULT_RANGE_CLEARED}},
        {"count above a large dest_size", false, 100, 0x5A, 101, {RESULT_RANGE_CLEARED, RESULT_RANGE_CLEARED, RESULT_RANGE_CLEARED}},
        {"count SIZE_MAX", false, 10, 0x41, SIZE_MAX, {RESULT_RANGE_CLEARED, RESULT_RANGE_CLEARED, RESULT_RANGE_CLEARED}},
        {"largest dest_size", false, MAX_MEM_LEN, 0x41, 8, {RESULT_OK, RESULT_OK, RESULT_OK}},
        {"dest_size above the limit, count 0", false, kAboveLimit, 0x41, 0, {RESULT_RANGE, RESULT_RANGE, RESULT_OK}},
        {"dest_size above the limit", false, kAboveLimit, 0x41, 8, {RESULT_RANGE, RESULT_RANGE, RESULT_OK}},
        {"count above a dest_size above the limit", false, kAboveLimit, 0x41, kAboveLimit + 1, {RESULT_RANGE, RESULT_RANGE, RESULT_RANGE}},
        {"dest_size SIZE_MAX", false, SIZE_MAX, 0x41, 8, {RESULT_RANGE, RESULT_RANGE, RESULT_OK}},
        {"fill -1 stores 0xFF", false, 40, -1, 16, {RESULT_OK, RESULT_OK, RESULT_OK}},
        {"fill 0x1FF stores 0xFF", false, 40, 0x1FF, 16, {RESULT_OK, RESULT_OK, RESULT_OK}},
        {"fill 256 stores 0", false, 40, 256, 16, {RESULT_OK, RESULT_OK, RESULT_OK}},
        {"fill 0x1FF on a refusal", false, 12, 0x1FF, 13, {RESULT_RANGE_CLEARED, RESULT_RANGE_CLEARED, RESULT_RANGE_CLEARED}},
};
// clang-format on

TEST(MemsetS, CasesTable) {
    Arena arena(256);
    for (const FillCase& c : kFillCases) {
        for (size_t f = 0; f < 3; ++f) {
            SCOPED_TRACE(std::string(kFillFunctions[f].name) + ": " + c.what);
            arena.Fill(static_cast<uint32_t>(f + 7));
            int expected = c.expected[f];
            // Success sets count bytes, the refusal with a usable destination
            // all dest_size of them, always to the low byte of fill.
            size_t filled = expected == RESULT_OK              ? c.count
                            : expected == RESULT_RANGE_CLEARED ? c.dest_size
                                                               : 0;
            if (!c.dest_null) std::memset(arena.model_at(kDest), c.fill & 0xFF, filled);
            void* dest = c.dest_null ? nullptr : arena.at(kDest);
            EXPECT_EQ(expected, kFillFunctions[f].fn(dest, c.dest_size, c.fill, c.count));
            EXPECT_ARENA_MATCHES(arena);
        }
    }
}

// Around the inline limit, every alignment of dest and fill values whose low
// byte is what gets broadcast (-1 and 511 store 0xFF, 256 stores 0): exactly
// the first count bytes change.
TEST(MemsetS, InlineFillsAreExactForEveryAlignment) {
    const int fills[] = {0, 255, 0x41, -1, 0x1FF, 256};
    Arena arena(128);
    for (const FillFunction& f : kFillFunctions) {
        for (int fill : fills) {
            for (size_t count = 0; count <= 34; ++count) {
                for (size_t shift = 0; shift < 8; ++shift) {
                    SCOPED_TRACE(std::string(f.name) + " fill " + std::to_string(fill) + " count " +
                                 std::to_string(count) + " dest+" + std::to_string(shift));
                    arena.Fill(static_cast<uint32_t>(count * 8 + shift));
                    std::memset(arena.model_at(8 + shift), fill & 0xFF, count);
                    ASSERT_EQ(RESULT_OK, f.fn(arena.at(8 + shift), count + 8, fill, count));
                    ASSERT_ARENA_MATCHES(arena);
                }
            }
        }
    }
}

// Every size the variants fill inline, at every offset 0 to 15 from the page
// boundary on either side, with fills whose low byte is 0, 0xFF or another,
// as ints within and beyond a byte.
TEST(PageBounds, FillsStayInsideDestination) {
    GuardedPage page;
    ASSERT_TRUE(page.ok());
    const struct {
        const char* name;
        FillFn fn;
    } variants[] = {{"memset_sOptAsm", memset_sOptAsm}, {"memset_sOptTc", memset_sOptTc}};
    for (const auto& v : variants) {
        for (Anchor anchor : {Anchor::kEnd, Anchor::kBegin}) {
            for (int fill : {0, 255, 0x5a, -1, 0x1a5}) {
                const unsigned char byte = static_cast<unsigned char>(fill);
                for (size_t count = 1; count <= 32; ++count) {
                    for (size_t shift = 0; shift < 16; ++shift) {
                        SCOPED_TRACE(std::string(v.name) + " at page " + AnchorName(anchor) + " +" +
                                     std::to_string(shift) + ", fill " + std::to_string(fill) +
                                     ", count " + std::to_string(count));
                        page.Fill(true);
                        unsigned char* dest = Place(page, anchor, count, shift);
                        // A store that is left out shows, whatever the page held.
                        std::memset(dest, static_cast<unsigned char>(~byte), count);
                        unsigned char* lo = anchor == Anchor::kEnd ? dest - 16 : page.begin();
                        unsigned char* hi = anchor == Anchor::kEnd ? page.end() : dest + count + 16;
                        unsigned char expected[64 + 32];
                        size_t span = static_cast<size_t>(hi - lo);
                        std::memcpy(expected, lo, span);
                        std::memset(expected + (dest - lo), byte, count);

                        ASSERT_EQ(RESULT_OK, v.fn(dest, count, fill, count));
                        ASSERT_EQ(0, std::memcmp(expected, lo, span));
                    }
                }
            }
        }
    }
}

}  // namespace
