// SPDX-License-Identifier: Apache-2.0
// Which requests reach the C library: the variants copy 1 to 64 and fill 1 to
// 32 bytes with no call at all, larger requests and every reset take exactly
// one, and the plain forms leave every accepted request to it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "call_counting.h"
#include "vantor.h"

namespace {

#ifdef CALL_COUNTING_UNAVAILABLE
// This has to be a macro: GTEST_SKIP returns from the function it stands in, so it must expand in
// the test body itself and come before the first Count.
#define SKIP_WITHOUT_COUNTING() GTEST_SKIP() << "memcpy and memset belong to the sanitizer runtime"
#else
#define SKIP_WITHOUT_COUNTING() (void)0
#endif

using CopyFn = int (*)(void*, size_t, const void*, size_t);
using FillFn = int (*)(void*, size_t, int, size_t);

// What one measured call returned, together with the memcpy and memset calls made while it ran.
struct Counted {
    int result;
    library_calls calls;
};

// Runs call with counting on for just its duration. The result is held in a local and counting
// stops before the caller checks anything, so calls made by the test's own strings and by gtest
// stay out of the numbers. Each use starts from zero because start_counting clears both counters.
template <typename Call>
Counted Count(Call call) {
    start_counting();
    int result = call();
    library_calls calls = stop_counting();
    return {result, calls};
}

// Aligned to 64 so that the shifts in the tests alone decide the alignment. They are at namespace
// scope because the captureless lambdas in the reset cases must be able to name them.
alignas(64) unsigned char dest_buffer[512];
alignas(64) unsigned char src_buffer[512];

TEST(LibraryCalls, InlineCopiesUpTo64Bytes) {
    SKIP_WITHOUT_COUNTING();
    const struct {
        const char* name;
        CopyFn fn;
    } variants[] = {{"memcpy_sOptAsm", memcpy_sOptAsm}, {"memcpy_sOptTc", memcpy_sOptTc}};
    for (const auto& v : variants) {
        // The source moves to +3 for any shift but 0, so only shift 0 has both sides aligned.
        // Shift 8 keeps dest on an 8-byte boundary against an unaligned source.
        for (size_t shift : {0, 1, 8, 5}) {  // 8-byte aligned pairs and others
            for (size_t count = 1; count <= 65; ++count) {
                SCOPED_TRACE(std::string(v.name) + " count " + std::to_string(count) + " shift " +
                             std::to_string(shift));
                Counted c = Count([&] {
                    return v.fn(dest_buffer + shift, 256, src_buffer + (shift ? 3 : 0), count);
                });
                EXPECT_EQ(RESULT_OK, c.result);
                // 65 is the first count past the inline limit and must reach the library exactly
                // once; 1 to 64 must not reach it.
                EXPECT_EQ(count == 65 ? 1u : 0u, c.calls.memcpy_calls);
                EXPECT_EQ(0u, c.calls.memset_calls);
            }
        }
    }
}

TEST(LibraryCalls, InlineFillsUpTo32Bytes) {
    SKIP_WITHOUT_COUNTING();
    const struct {
        const char* name;
        FillFn fn;
    } variants[] = {{"memset_sOptAsm", memset_sOptAsm}, {"memset_sOptTc", memset_sOptTc}};
    for (const auto& v : variants) {
        for (int fill : {0, 255, 0x41}) {
            for (size_t shift : {0, 3}) {
                // The loop runs one past the inline limit of 32, so count 33 is the one expected
                // to cost a memset.
                for (size_t count = 1; count <= 33; ++count) {
                    SCOPED_TRACE(std::string(v.name) + " fill " + std::to_string(fill) + " count " +
                                 std::to_string(count) + " shift " + std::to_string(shift));
                    Counted c = Count([&] { return v.fn(dest_buffer + shift, 256, fill, count); });
                    EXPECT_EQ(RESULT_OK, c.result);
                    EXPECT_EQ(count == 33 ? 1u : 0u, c.calls.memset_calls);
                    EXPECT_EQ(0u, c.calls.memcpy_calls);
                }
            }
        }
    }
}

TEST(LibraryCalls, PlainFormsCallOncePerAcceptedRequest) {
    SKIP_WITHOUT_COUNTING();
    // 1, 16 and 64 are sizes the variants copy inline; here they must cost a library call like 65
    // and 300.
    for (size_t count : {1, 16, 64, 65, 300}) {
        SCOPED_TRACE("count " + std::to_string(count));
        Counted copy = Count([&] { return memcpy_s(dest_buffer, 512, src_buffer, count); });
        EXPECT_EQ(RESULT_OK, copy.result);
        EXPECT_EQ(1u, copy.calls.memcpy_calls);
        EXPECT_EQ(0u, copy.calls.memset_calls);
        Counted fill = Count([&] { return memset_s(dest_buffer, 512, 0, count); });
        EXPECT_EQ(RESULT_OK, fill.result);
        EXPECT_EQ(1u, fill.calls.memset_calls);
        EXPECT_EQ(0u, fill.calls.memcpy_calls);
    }
}

// Every reset is one memset over the destination, also where the variants
// would fill the same size inline; refusals that leave the destination alone
// and successes without work make no call.
TEST(LibraryCalls, ResetsAreOneMemsetEach) {
    SKIP_WITHOUT_COUNTING();
    const struct {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        int (*call)();
        int result;
        // Expected memset calls: 1 where the result reports a reset, otherwise 0.
        size_t memsets;
    } cases[] = {
            {"fill, count above dest_size", [] { return memset_s(dest_buffer, 10, 1, 11); },
             RESULT_RANGE_CLEARED, 1},
            {"OptAsm fill, count above dest_size",
             [] { return memset_sOptAsm(dest_buffer, 10, 0, 11); }, RESULT_RANGE_CLEARED, 1},
            {"OptTc fill, count above dest_size",
             [] { return memset_sOptTc(dest_buffer + 1, 31, 255, 32); }, RESULT_RANGE_CLEARED, 1},
            {"fill, dest_size 0", [] { return memset_sOptAsm(dest_buffer, 0, 1, 1); }, RESULT_RANGE,
             0},
            {"fill, count 0", [] { return memset_sOptTc(dest_buffer, 8, 1, 0); }, RESULT_OK, 0},
            {"copy, src null", [] { return memcpy_s(dest_buffer, 16, nullptr, 4); },
             RESULT_INVALID_CLEARED, 1},
            {"OptAsm copy, count above dest_size",
             [] { return memcpy_sOptAsm(dest_buffer, 16, src_buffer, 17); }, RESULT_RANGE_CLEARED,
             1},
            {"OptTc copy, overlap",
             [] { return memcpy_sOptTc(dest_buffer, 16, dest_buffer + 4, 8); },
             RESULT_OVERLAP_CLEARED, 1},
            {"copy, dest null", [] { return memcpy_sOptAsm(nullptr, 16, src_buffer, 4); },
             RESULT_INVALID, 0},
            {"copy, count 0", [] { return memcpy_s(dest_buffer, 16, src_buffer, 0); }, RESULT_OK,
             0},
            {"copy, dest equal to src",
             [] { return memcpy_sOptTc(dest_buffer, 16, dest_buffer, 8); }, RESULT_OK, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Counted counted = Count(c.call);
        EXPECT_EQ(c.result, counted.result);
        // For the overlap row, dest covers bytes 0 to 7 and src bytes 4 to 11 of the same buffer.
        // The refusal resets the 16 bytes of dest with one memset, although nothing was copied.
        EXPECT_EQ(c.memsets, counted.calls.memset_calls);
        // No row may copy, not even the successful ones: count 0 has nothing to move, and with
        // dest equal to src the bytes are already there.
        EXPECT_EQ(0u, counted.calls.memcpy_calls);
    }
}

// The string copy moves its characters with one memcpy, none in place.
TEST(LibraryCalls, StringCopyUsesOneMemcpy) {
    SKIP_WITHOUT_COUNTING();
    char text[16] = "camera";
    char dest[16];
    // The limit of 10 is longer than the text, so the copy ends with the string and fits the 16
    // bytes of dest.
    Counted copy = Count([&] { return strncpy_s(dest, sizeof dest, text, 10); });
    EXPECT_EQ(RESULT_OK, copy.result);
    EXPECT_EQ(1u, copy.calls.memcpy_calls);
    // Source and destination are the same array, so the characters already sit where they belong.
    Counted in_place = Count([&] { return strncpy_s(text, sizeof text, text, 3); });
    EXPECT_EQ(RESULT_OK, in_place.result);
    EXPECT_EQ(0u, in_place.calls.memcpy_calls);
}

}  // namespace
