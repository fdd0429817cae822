// SPDX-License-Identifier: Apache-2.0
// Which formats allocate, and how much. This executable replaces malloc and
// friends with counting forwarders to the C library's allocator, so every
// block the engine (or the C library on its behalf) takes is seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "format_harness.h"
#include "vantor.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Checks which format directives take heap memory, in what block sizes and how many blocks at
// once. The replaced malloc family forwards to the C library and notes each block in a log that
// belongs to the thread, but only while its counting flag is set. The test first makes sure that
// the replacement is in effect, then for each case resets the log, switches counting on around a
// single format call and compares the log with the table. Under a sanitizer the forwarders are
// left out and the test skips.
#define SANITIZER_OWNS_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
        __has_feature(memory_sanitizer)
#define SANITIZER_OWNS_MALLOC 1
#endif
#endif

namespace {

constexpr std::size_t kMaxRecorded = 16;

struct AllocationLog {
    bool counting = false;
    std::size_t sizes[kMaxRecorded] = {};
    std::size_t allocations = 0;
    std::size_t frees = 0;
    long outstanding = 0;
    long peak = 0;
};

// One log per thread, so blocks that other threads take never show up in a case.
thread_local AllocationLog allocationLog;

[[maybe_unused]] void NoteAllocation(void* block, std::size_t size) {
    AllocationLog& log = allocationLog;
    if (!log.counting || block == nullptr) return;
    // Only the first kMaxRecorded sizes are kept, while the count goes on; a reader of sizes must
    // limit itself to the smaller of the two.
    if (log.allocations < kMaxRecorded) log.sizes[log.allocations] = size;
    ++log.allocations;
    if (++log.outstanding > log.peak) log.peak = log.outstanding;
}

[[maybe_unused]] void NoteFree(void* block) {
    AllocationLog& log = allocationLog;
    if (!log.counting || block == nullptr) return;
    ++log.frees;
    // Signed, since freeing a block taken before counting began brings this below zero.
    --log.outstanding;
}

}  // namespace

#ifndef SANITIZER_OWNS_MALLOC
extern "C" {
// The C library's allocator under its internal names. The forwarders must call these, as calling
// malloc from malloc would recurse without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);

void* malloc(std::size_t size) {
    void* block = __libc_malloc(size);
    NoteAllocation(block, size);
    return block;
}

void* calloc(std::size_t count, std::size_t size) {
    void* block = __libc_calloc(count, size);
    // If the product overflows, calloc returns null and NoteAllocation ignores the call, so a
    // wrapped size is never recorded.
    NoteAllocation(block, count * size);
    return block;
}

void* realloc(void* block, std::size_t size) {
    // A resize is logged as one free and one allocation, so it leaves outstanding level and adds
    // the new size to the list. With a null block only the allocation is noted.
    NoteFree(block);
    void* moved = __libc_realloc(block, size);
    NoteAllocation(moved, size);
    return moved;
}

void free(void* block) {
    NoteFree(block);
    __libc_free(block);
}
}
#endif

namespace format_test {
namespace {

// Whether the forwarders above are the process's allocator (not so under a
// sanitizer, or under valgrind if it replaces malloc in the executable too).
bool CountingWorks() {
    allocationLog = AllocationLog{};
    allocationLog.counting = true;
    // The volatile pointer keeps the compiler from dropping the malloc and free as an unused pair.
    void* volatile probe = std::malloc(24);
    std::free(probe);
    allocationLog.counting = false;
    return allocationLog.allocations == 1 && allocationLog.frees == 1;
}

struct AllocationCase {
    const char* format;
    std::vector<Arg> args;
    std::vector<std::size_t> blocks;  // sizes allocated, in order
    long peak;                        // most blocks held at once
};

TEST(FormatAllocation, OnlyLargeFloatingPointDirectivesAllocate) {
    if (!CountingWorks()) GTEST_SKIP() << "malloc is not replaceable in this build";
    static const wchar_t wide[] = L"ab";
    static const char text[] = "text";
    // Neighbouring cases sit on either side of a limit: "%.161f" takes no block and "%.162f" takes
    // one of 513 bytes, as do "%510f" and "%511f". The sizes for a precision differ by the
    // precision alone: 162 + 351 = 513 and 200 + 351 = 551. A directive of 16 characters takes a
    // block of 17. A peak of 1 with two blocks means that the first was freed before the second
    // was taken.
    const std::vector<AllocationCase> cases = {
            {"literal text only, somewhat longer than a short run", {}, {}, 0},
            {"%d %i %u %o", {Int(-1), Int(2), Int(3), Int(8)}, {}, 0},
            {"%x %X %lld", {Int(255), Int(255), LongLong(-1)}, {}, 0},
            {"%s|%.2s|%10s", {Ptr(text), Ptr(text), Ptr(nullptr)}, {}, 0},
            {"%p|%c", {Ptr(text), Int('c')}, {}, 0},
            {"%.600d", {Int(1)}, {}, 0},
            {"%ls|%lc", {Ptr(wide), Int('w')}, {}, 0},
            {"%y", {}, {}, 0},
            {"%f|%e|%g", {Double(1.5), Double(1.5), Double(1.5)}, {}, 0},
            {"%.161f", {Double(1.0)}, {}, 0},
            {"%510f", {Double(1.0)}, {}, 0},
            {"%.162f", {Double(1.0)}, {513}, 1},
            {"%511f", {Double(1.0)}, {513}, 1},
            {"%Lf", {LongDouble(1.0L)}, {4980}, 1},
            {"%.10Le", {LongDouble(1.0L)}, {4984}, 1},
            // The directive text is copied inline up to 15 bytes.
            {"%+++++++++++++f", {Double(1.0)}, {}, 0},
            {"%++++++++++++++f", {Double(1.0)}, {17}, 1},
            {"%++++++++++++++.200f", {Double(1.0)}, {551, 21}, 2},
            {"%.200f%.200f", {Double(1.0), Double(2.0)}, {551, 551}, 1},
            // Skipped directives allocate nothing.
            {"%.214748012f", {Double(1.0)}, {}, 0},
            {"%*f", {Int(INT_MAX), Double(1.0)}, {}, 0},
    };
    static char dest[1200];
    for (const AllocationCase& c : cases) {
        SCOPED_TRACE(c.format);
        allocationLog = AllocationLog{};
        allocationLog.counting = true;
        int result = CallFormat(Target::kEngine, dest, sizeof(dest), 0, c.format, c.args);
        // Switched off before the vector below is built, whose own block would otherwise be
        // logged.
        allocationLog.counting = false;
        std::vector<std::size_t> blocks(
                allocationLog.sizes,
                allocationLog.sizes + std::min(allocationLog.allocations, kMaxRecorded));
        EXPECT_NE(result, FORMAT_TRUNCATED);
        EXPECT_EQ(blocks, c.blocks);
        EXPECT_EQ(allocationLog.outstanding, 0) << "a block was not freed";
        EXPECT_EQ(allocationLog.peak, c.peak) << "blocks held across directives";
    }
}

}  // namespace
}  // namespace format_test
