// SPDX-License-Identifier: Apache-2.0
// Bounded memory copy: acceptance, the classification of refused requests
// with its destination resets, and the inline small copies.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "arena.h"
#include "guarded_page.h"
#include "vantor.h"

namespace {

using CopyFn = int (*)(void*, size_t, const void*, size_t);

struct CopyFunction {
    const char* name;
    CopyFn fn;
};

// The order is fixed: the index into this array also picks the entry of CopyCase::expected.
const CopyFunction kCopyFunctions[] = {{"memcpy_s", memcpy_s},
                                       {"memcpy_sOptAsm", memcpy_sOptAsm},
                                       {"memcpy_sOptTc", memcpy_sOptTc}};

// The 64 usable bytes in front of the destination leave room for sources that start before it,
// such as the one at shift -8.
constexpr size_t kDest = 64;       // offset of the destination in the arena
// The longest destination in the table is 80 bytes and ends at offset 144, well short of this.
constexpr size_t kSeparate = 256;  // a source far from it
// The smallest dest_size over the limit, where memcpy_sOptTc starts to differ from the other two
// by accepting plain copies.
constexpr size_t kAboveLimit = MAX_MEM_LEN + 1;

// kAtDest places the source relative to the destination, which is how the table builds
// overlapping, touching and identical ranges.
enum class Source { kNull, kSeparate, kAtDest };

struct CopyCase {
    const char* what;
    bool dest_null;
    size_t dest_size;
    Source source;
    // Signed, because a source may begin before dest.
    long source_shift;  // added to the source offset (kAtDest: relative to dest)
    size_t count;
    int expected[3];  // memcpy_s, memcpy_sOptAsm, memcpy_sOptTc
};

// Destination sizes above the real buffer appear only where the rules let
// the call write no more than count bytes.
// clang-format off
const CopyCase kCopyCases[] = {
        {"count 0", false, 16, Source::kSeparate, 0, 0, {RESULT_OK, RESULT_OK, RESULT_OK}},
        {"count 0, largest dest_size", false, MAX_MEM_LEN, Source::kSeparate, 0, 0, {RESULT_OK, RESULT_OK, RESULT_OK}},
        {"count 0, src null", false, 16, Source::kNull, 0, 0, {RESULT_INVALID_CLEARED, RESULT_INVALID_CLEARED, RESULT_INVALID_CLEARED}},
        {"dest_size 0", false, 0, Source::kSeparate, 0, 4, {RESULT_RANGE, RESULT_RANGE, RESULT_RANGE}},
        {"dest_size 0, dest null", true, 0, Source::kSeparate, 0, 4, {RESULT_RANGE, RESULT_RANGE, RESULT_RANGE}},
        {"dest null", true, 16, Source::kSeparate, 0, 4, {RESULT_INVALID, RESULT_INVALID, RESULT_INVALID}},
        {"dest and src null", true, 16, Source::kNull, 0, 4, {RESULT_INVALID, RESULT_INVALID, RESULT_INVALID}},
        {"src null before count above dest_size", false, 16, Source::kNull, 0, 17, {RESULT_INVALID_CLEARED, RESULT_INVALID_CLEARED, RESULT_INVALID_CLEARED}},
        {"count equal to dest_size", false, 16, Source::kSeparate, 0, 16, {RESULT_OK, RESULT_OK, RESULT_OK}},
        {"count one above dest_size", false, 16, Source::kSeparate, 0, 17, {RESULT_RANGE_CLEARED, RESULT_RANGE_CLEARED, RESULT_RANGE_CLEARED}},
        {"count SIZE_MAX", false, 16, Source::kSeparate, 0, SIZE_MAX, {RESULT_RANGE_CLEARED, RESULT_RANGE_CLEARED, RESULT_RANGE_CLEARED}},
        {"largest dest_size", false, MAX_MEM_LEN, Source::kSeparate, 0, 8, {RESULT_OK, RESULT_OK, RESULT_OK}},
        {"dest_size above the limit", false, kAboveLimit, Source::kSeparate, 0, 8, {RESULT_RANGE, RESULT_RANGE, RESULT_OK}},
        {"dest_size SIZE_MAX", false, SIZE_MAX, Source::kSeparate, 0, 8, {RESULT_RANGE, RESULT_RANGE, RESULT_OK}},
        {"dest_size above the limit, count 0", false, kAboveLimit, Source::kSeparate, 0, 0, {RESULT_RANGE, RESULT_RANGE, RESULT_RANGE}},
        {"dest_size above the limit, src null", false, kAboveLimit, Source::kNull, 0, 8, {RESULT_RANGE, RESULT_RANGE, RESULT_RANGE}},
        {"dest_size above the limit, overlap", false, kAboveLimit, Source::kAtDest, 4, 8, {RESULT_RANGE, RESULT_RANGE, RESULT_RANGE}},
        {"overlap with count above dest_size", false, 8, Source::kAtDest, 4, 12, {RESULT_RANGE_CLEARED, RESULT_RANGE_CLEARED, RESULT_RANGE_CLEARED}},
        {"src range ends at dest", false, 16, Source::kAtDest, -8, 8, {RESULT_OK, RESULT_OK, RESULT_OK}},
        {"dest range ends at src", false, 16, Source::kAtDest, 8, 8, {RESULT_OK, RESULT_OK, RESULT_OK}},
        {"src range ends one past dest", false, 16, Source::kAtDest, -7, 8, {RESULT_OVERLAP_CLEARED, RESULT_OVERLAP_CLEARED, RESULT_OVERLAP_CLEARED}},
        {"dest range ends one past src", false, 16, Source::kAtDest, 7, 8, {RESULT_OVERLAP_CLEARED, RESULT_OVERLAP_CLEARED, RESULT_OVERLAP_CLEARED}},
        {"src inside dest range", false, 16, Source::kAtDest, 4, 8, {RESULT_OVERLAP_CLEARED, RESULT_OVERLAP_CLEARED, RESULT_OVERLAP_CLEARED}},
        {"src one byte after dest", false, 80, Source::kAtDest, 1, 72, {RESULT_OVERLAP_CLEARED, RESULT_OVERLAP_CLEARED, RESULT_OVERLAP_CLEARED}},
        {"dest equal to src", false, 16, Source::kAtDest, 0, 8, {RESULT_OK, RESULT_OK, RESULT_OK}},
        {"dest equal to src, count equal to dest_size", false, 16, Source::kAtDest, 0, 16, {RESULT_OK, RESULT_OK, RESULT_OK}},
        {"dest equal to src, count above dest_size", false, 16, Source::kAtDest, 0, 17, {RESULT_RANGE_CLEARED, RESULT_RANGE_CLEARED, RESULT_RANGE_CLEARED}},
};
// clang-format on

// What a result allows: a copy of count bytes on success, the first
// dest_size bytes zeroed when the cleared bit is set, nothing otherwise.
void ApplyToModel(Arena& arena, const CopyCase& c, size_t src_offset, int result) {
    // With no destination there is nothing the call may write, so the model stays as filled.
    if (c.dest_null) return;
    if (result == RESULT_OK && c.source != Source::kNull && c.count != 0) {
        // The bytes go through a temporary because the rows with dest equal to src would otherwise
        // hand memcpy overlapping ranges, which is undefined. They are read from the model, so the
        // result does not depend on the arena.
        std::vector<unsigned char> before(arena.model_at(src_offset),
                                          arena.model_at(src_offset) + c.count);
        std::memcpy(arena.model_at(kDest), before.data(), c.count);
    } else if (result & RESULT_CLEARED_BIT) {
        // The reset covers dest_size and not count. With dest_size 16 and count 17 exactly 16
        // bytes become zero and the 17th must keep its pattern; with dest_size 80 and count 72 all
        // 80 are cleared.
        std::memset(arena.model_at(kDest), 0, c.dest_size);
    }
}

TEST(MemcpyS, CasesTable) {
    Arena arena(512);
    for (const CopyCase& c : kCopyCases) {
        for (size_t f = 0; f < 3; ++f) {
            SCOPED_TRACE(std::string(kCopyFunctions[f].name) + ": " + c.what);
            // Refilled for each function, so that nothing written by the previous call can hide a
            // missing write or be taken for a new one.
            arena.Fill(static_cast<uint32_t>(f + 1));
            // A negative shift is converted to size_t and the sum wraps back to the right offset:
            // 64 with -8 gives 56, so a source of 8 bytes ends just where dest begins.
            size_t src_offset = (c.source == Source::kAtDest ? kDest : kSeparate) + c.source_shift;
            const void* src = c.source == Source::kNull ? nullptr : arena.at(src_offset);
            void* dest = c.dest_null ? nullptr : arena.at(kDest);
            int expected = c.expected[f];
            // The model follows the expected result, not the returned one, and is changed before
            // the call. A call that returns the right code but touches the wrong bytes therefore
            // still fails.
            ApplyToModel(arena, c, src_offset, expected);
            EXPECT_EQ(expected, kCopyFunctions[f].fn(dest, c.dest_size, src, c.count));
            EXPECT_ARENA_MATCHES(arena);
        }
    }
}

// Every count around the inline limit, for every alignment of dest and src
// modulo 8: the copy is byte-exact and writes nothing past count. The
// overlapping moves differ with the size class, so every count is taken.
TEST(MemcpyS, InlineCopiesAreExactForEveryAlignment) {
    Arena arena(384);
    for (const CopyFunction& f : kCopyFunctions) {
        // Counts 65 and 66 lie past the inline limit, so the switch to the library copy is covered
        // too.
        for (size_t count = 1; count <= 66; ++count) {
            for (size_t dest_shift = 0; dest_shift < 8; ++dest_shift) {
                for (size_t src_shift = 0; src_shift < 8; ++src_shift) {
                    SCOPED_TRACE(std::string(f.name) + " count " + std::to_string(count) +
                                 " dest+" + std::to_string(dest_shift) + " src+" +
                                 std::to_string(src_shift));
                    // Both shifts are below 8, so each combination gets a seed of its own: count
                    // 3, dest shift 2 and source shift 5 give 192 + 16 + 5 = 213.
                    arena.Fill(static_cast<uint32_t>(count * 64 + dest_shift * 8 + src_shift));
                    // The destination with its slack ends at offset 89 at the latest, so the
                    // ranges never meet and the model can be copied directly.
                    size_t dest = 8 + dest_shift, src = 200 + src_shift;
                    std::memcpy(arena.model_at(dest), arena.model_at(src), count);
                    // dest_size is 8 more than count. A store running into that slack would be
                    // within the stated size, and only the comparison with the model shows it.
                    ASSERT_EQ(RESULT_OK, f.fn(arena.at(dest), count + 8, arena.at(src), count));
                    ASSERT_ARENA_MATCHES(arena);
                }
            }
        }
    }
}

// Every size the variants copy inline, with one range against a guard page
// and the other at each offset 0 to 15 from a 16-byte boundary.
TEST(PageBounds, CopiesStayInsideSourceAndDestination) {
    GuardedPage src_page, dest_page;
    // Without a mapping begin() and end() would not point at usable memory, so the test must stop
    // here.
    ASSERT_TRUE(src_page.ok() && dest_page.ok());
    const struct {
        const char* name;
        CopyFn fn;
    } variants[] = {{"memcpy_sOptAsm", memcpy_sOptAsm}, {"memcpy_sOptTc", memcpy_sOptTc}};
    // Which side lies against its guard; the other is shifted by 0 to 15.
    const struct {
        const char* side;
        // True puts the source against the guard, which catches reads outside it; false does so
        // with the destination and catches writes.
        bool source_guarded;
        Anchor anchor;
    } layouts[] = {{"source", true, Anchor::kEnd},
                   {"source", true, Anchor::kBegin},
                   {"destination", false, Anchor::kEnd},
                   {"destination", false, Anchor::kBegin}};
    for (const auto& v : variants) {
        for (const auto& layout : layouts) {
            for (size_t count = 1; count <= 64; ++count) {
                for (size_t shift = 0; shift < 16; ++shift) {
                    SCOPED_TRACE(std::string(v.name) + " " + layout.side + " at page " +
                                 AnchorName(layout.anchor) + ", count " + std::to_string(count) +
                                 ", other side at +" + std::to_string(shift));
                    // The source holds no zero byte and the destination nothing else, so a byte
                    // that was not copied cannot match.
                    src_page.Fill(true);
                    dest_page.Fill(false);
                    // The guarded side is placed with shift 0, leaving no gap. At the page's end
                    // with count 5 the source is the last five bytes, and reading a sixth faults.
                    const unsigned char* src = layout.source_guarded
                                                       ? Place(src_page, layout.anchor, count, 0)
                                                       : src_page.begin() + 64 + shift;
                    unsigned char* dest = layout.source_guarded
                                                  ? dest_page.begin() + 64 + shift
                                                  : Place(dest_page, layout.anchor, count, 0);
                    unsigned char before[16], after[16];
                    // Only neighbours inside the usable page may be read. A destination at the
                    // page's beginning has no bytes before it and one at its end none after; there
                    // the guard page does the checking instead.
                    bool room_before = dest - dest_page.begin() >= 16;
                    bool room_after = dest_page.end() - (dest + count) >= 16;
                    if (room_before) std::memcpy(before, dest - 16, 16);
                    if (room_after) std::memcpy(after, dest + count, 16);

                    // dest_size equals count, so the function has no spare room to store into.
                    ASSERT_EQ(RESULT_OK, v.fn(dest, count, src, count));
                    ASSERT_EQ(0, std::memcmp(dest, src, count));
                    if (room_before) {
                        // A stray store that stays inside the page does not fault, so the 16 bytes
                        // on either side are compared with their saved copies.
                        ASSERT_EQ(0, std::memcmp(before, dest - 16, 16));
                    }
                    if (room_after) {
                        ASSERT_EQ(0, std::memcmp(after, dest + count, 16));
                    }
                }
            }
        }
    }
}

}  // namespace
