// SPDX-License-Identifier: Apache-2.0
// The fortified header at run time: calls whose dest_size exceeds an object
// of known size, on the stack and on the heap, with that size known at
// compile time or only at run time. Each call must write nothing outside the
// object, return what the library returns for a destination of the object's
// size, and leave a call that fits as it was.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include "guarded_page.h"
#include "vantor.h"

#ifndef VANTOR_FORTIFIED
#error "this test is built with _FORTIFY_SOURCE and must get the fortified header"
#endif

extern "C" int fortified_calls_from_c(void);

namespace {

constexpr size_t kObject = 16;  // the size of every destination object here
constexpr size_t kAboveLimit = MAX_MEM_LEN + 1;
constexpr unsigned char kUntouched = 0xA5;
constexpr int kFill = 0x5A;

// Hides a value from the optimiser: a dest_size that is no constant draws no
// compile-time warning, and a pointer of unknown object gets the plain call.
template <typename T>
T Opaque(T value) {
    asm volatile("" : "+r"(value));
    return value;
}

// An object of size bytes that ends where the page does, so that any write
// past it faults. alloc_size gives the compiler its size, as for malloc.
#if defined(__clang__)
__attribute__((noinline, alloc_size(2)))
#else
__attribute__((noipa, alloc_size(2)))
#endif
void* EndOfPage(GuardedPage& page, size_t size) {
    return page.end() - size;
}

enum class Fn {
    kMemcpy,
    kMemcpyOptAsm,
    kMemcpyOptTc,
    kMemset,
    kMemsetOptAsm,
    kMemsetOptTc,
    kStrncpy,
    kSnprintf,
    kVsnprintf,
    kSnprintfTruncated,
    kVsnprintfTruncated,
};

bool IsStringFunction(Fn fn) { return fn >= Fn::kStrncpy; }

const char kText[] = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char* const kChars3 = kText + sizeof kText - 4;    // "XYZ"
const char* const kChars15 = kText + sizeof kText - 16;  // fits a 16-byte object
const char* const kChars16 = kText + sizeof kText - 17;  // does not, with its NUL
const char* const kChars20 = kText + sizeof kText - 21;

struct Row {
    const char* what;
    Fn fn;
    size_t dest_size;
    size_t count;      // bytes to copy or fill, or characters to keep
    const char* text;  // the source, or the %s argument; null: a null source
    size_t seen_size;  // the dest_size the library is to be given
    int expected;
};

// dest_size 64 on a 16-byte object throughout, unless a row says otherwise.
// clang-format off
const Row kRows[] = {
        {"copy that fits", Fn::kMemcpy, 64, 16, kText, kObject, RESULT_OK},
        {"copy past the object", Fn::kMemcpy, 64, 20, kText, kObject, RESULT_RANGE_CLEARED},
        {"copy from null", Fn::kMemcpy, 64, 4, nullptr, kObject, RESULT_INVALID_CLEARED},
        {"copy of 0 bytes", Fn::kMemcpy, 64, 0, kText, kObject, RESULT_OK},
        {"copy, dest_size within the object", Fn::kMemcpy, 8, 9, kText, 8, RESULT_RANGE_CLEARED},
        {"copy, dest_size above the limit", Fn::kMemcpy, kAboveLimit, 8, kText, kAboveLimit, RESULT_RANGE},
        {"OptAsm copy that fits", Fn::kMemcpyOptAsm, 64, 7, kText, kObject, RESULT_OK},
        {"OptAsm copy past the object", Fn::kMemcpyOptAsm, 64, 17, kText, kObject, RESULT_RANGE_CLEARED},
        {"OptAsm, dest_size above the limit", Fn::kMemcpyOptAsm, kAboveLimit, 8, kText, kAboveLimit, RESULT_RANGE},
        {"OptTc copy past the object", Fn::kMemcpyOptTc, 64, 40, kText, kObject, RESULT_RANGE_CLEARED},
        // No upper limit: the object's size is used above MAX_MEM_LEN too...
        {"OptTc, dest_size above the limit", Fn::kMemcpyOptTc, kAboveLimit, 8, kText, kObject, RESULT_OK},
        {"OptTc past the object, dest_size above the limit", Fn::kMemcpyOptTc, kAboveLimit, 32, kText, kObject, RESULT_RANGE_CLEARED},
        // ...but a copy of 0 bytes refuses such a dest_size unwritten, and still does.
        {"OptTc copy of 0 bytes, dest_size above the limit", Fn::kMemcpyOptTc, kAboveLimit, 0, kText, kAboveLimit, RESULT_RANGE},
        {"OptTc copy from null, dest_size above the limit", Fn::kMemcpyOptTc, kAboveLimit, 4, nullptr, kAboveLimit, RESULT_RANGE},
        {"fill that fits", Fn::kMemset, 64, 16, kText, kObject, RESULT_OK},
        {"fill past the object", Fn::kMemset, 64, 17, kText, kObject, RESULT_RANGE_CLEARED},
        {"fill of 0 bytes", Fn::kMemset, 64, 0, kText, kObject, RESULT_OK},
        {"fill, dest_size above the limit", Fn::kMemset, kAboveLimit, 8, kText, kAboveLimit, RESULT_RANGE},
        {"OptAsm fill past the object", Fn::kMemsetOptAsm, 64, 33, kText, kObject, RESULT_RANGE_CLEARED},
        {"OptAsm fill that fits", Fn::kMemsetOptAsm, 64, 13, kText, kObject, RESULT_OK},
        {"OptTc fill, dest_size above the limit", Fn::kMemsetOptTc, kAboveLimit, 8, kText, kObject, RESULT_OK},
        {"OptTc fill past the object, dest_size above the limit", Fn::kMemsetOptTc, kAboveLimit, 32, kText, kObject, RESULT_RANGE_CLEARED},
        {"OptTc fill longer than a dest_size above the limit", Fn::kMemsetOptTc, kAboveLimit, kAboveLimit + 1, kText, kAboveLimit, RESULT_RANGE},
        {"string that fits", Fn::kStrncpy, 64, 63, kChars15, kObject, RESULT_OK},
        {"string past the object", Fn::kStrncpy, 64, 63, kChars20, kObject, RESULT_RANGE_CLEARED},
        {"string of exactly the object's size", Fn::kStrncpy, 64, 63, kChars16, kObject, RESULT_RANGE_CLEARED},
        {"string cut at a count below the object", Fn::kStrncpy, 64, 10, kChars20, kObject, RESULT_OK},
        {"string cut at a count of the object's size", Fn::kStrncpy, 64, 16, kChars20, kObject, RESULT_RANGE_CLEARED},
        {"string from null", Fn::kStrncpy, 64, 5, nullptr, kObject, RESULT_INVALID_CLEARED},
        {"string, dest_size above the limit", Fn::kStrncpy, kAboveLimit, 5, kChars3, kAboveLimit, RESULT_RANGE},
        // The formatting functions return a character count or -1.
        {"format that fits", Fn::kSnprintf, 64, 63, kChars15, kObject, 15},
        {"format past the object", Fn::kSnprintf, 64, 63, kChars20, kObject, -1},
        {"format cut at a count below the object", Fn::kSnprintf, 64, 10, kChars20, kObject, -1},
        {"format with a count past the object", Fn::kSnprintf, 64, 20, kChars20, kObject, -1},
        {"format, dest_size above the limit", Fn::kSnprintf, kAboveLimit, 5, kChars3, kAboveLimit, -1},
        {"va_list format past the object", Fn::kVsnprintf, 64, 63, kChars20, kObject, -1},
        {"va_list format that fits", Fn::kVsnprintf, 64, 63, kChars3, kObject, 3},
        {"truncated format past the object", Fn::kSnprintfTruncated, 64, 0, kChars20, kObject, 15},
        {"truncated format that fits", Fn::kSnprintfTruncated, 64, 0, kChars3, kObject, 3},
        {"va_list truncated format past the object", Fn::kVsnprintfTruncated, 64, 0, kChars20, kObject, 15},
        {"truncated format, dest_size within the object", Fn::kVsnprintfTruncated, 8, 0, kChars20, 8, 7},
};
// clang-format on

// One call of the row's function, stored in result. A macro, so that dest
// is the caller's own expression: Clang knows a member's size (type 1) only
// from the expression at the call, not through a helper's pointer.
#define CALL_ROW(result, row, dest, dest_size, args)                             \
    switch ((row).fn) {                                                          \
        case Fn::kMemcpy:                                                        \
            result = memcpy_s(dest, dest_size, (row).text, (row).count);         \
            break;                                                               \
        case Fn::kMemcpyOptAsm:                                                  \
            result = memcpy_sOptAsm(dest, dest_size, (row).text, (row).count);   \
            break;                                                               \
        case Fn::kMemcpyOptTc:                                                   \
            result = memcpy_sOptTc(dest, dest_size, (row).text, (row).count);    \
            break;                                                               \
        case Fn::kMemset:                                                        \
            result = memset_s(dest, dest_size, kFill, (row).count);              \
            break;                                                               \
        case Fn::kMemsetOptAsm:                                                  \
            result = memset_sOptAsm(dest, dest_size, kFill, (row).count);        \
            break;                                                               \
        case Fn::kMemsetOptTc:                                                   \
            result = memset_sOptTc(dest, dest_size, kFill, (row).count);         \
            break;                                                               \
        case Fn::kStrncpy:                                                       \
            result = strncpy_s(dest, dest_size, (row).text, (row).count);        \
            break;                                                               \
        case Fn::kSnprintf:                                                      \
            result = snprintf_s(dest, dest_size, (row).count, "%s", (row).text); \
            break;                                                               \
        case Fn::kVsnprintf:                                                     \
            result = vsnprintf_s(dest, dest_size, (row).count, "%s", args);      \
            break;                                                               \
        case Fn::kSnprintfTruncated:                                             \
            result = snprintf_truncated_s(dest, dest_size, "%s", (row).text);    \
            break;                                                               \
        case Fn::kVsnprintfTruncated:                                            \
            result = vsnprintf_truncated_s(dest, dest_size, "%s", args);         \
            break;                                                               \
    }

enum class Where { kStack, kHeapKnownSize, kHeapRunTimeSize };

const char* WhereName(Where where) {
    switch (where) {
        case Where::kStack:
            return "stack";
        case Where::kHeapKnownSize:
            return "heap, size known at compile time";
        case Where::kHeapRunTimeSize:
            return "heap, size known at run time";
    }
    return "?";
}

struct Outcome {
    int result;
    std::string object;  // the object's bytes after the call
    bool outside_untouched;
    int twin_result;  // the same request with row.seen_size, on an object the compiler cannot see
    std::string twin;
};

std::string Bytes(const char* p, size_t n) { return std::string(p, n); }

// The row's call on a 16-byte object at where, and the same request made
// unfortified on a twin object with the dest_size that the library is to see.
// Variadic so that the va_list forms get the %s argument of the row.
Outcome CallOn(Where where, const Row* row, ...) {
    va_list args, twin_args;
    va_start(args, row);
    va_copy(twin_args, args);
    Outcome out{};

    char twin[kObject];
    memset(twin, kUntouched, sizeof twin);
    CALL_ROW(out.twin_result, *row, Opaque(twin), row->seen_size, twin_args);
    out.twin = Bytes(twin, sizeof twin);

    size_t dest_size = Opaque(row->dest_size);
    GuardedPage page;
    if (where != Where::kStack && page.ok()) memset(page.begin(), kUntouched, page.size());
    if (where == Where::kStack && IsStringFunction(row->fn)) {
        // Type 1 sizes the member: guards on both sides show any stray write.
        struct {
            char before[kObject];
            char object[kObject];
            char after[kObject];
        } frame;
        memset(&frame, kUntouched, sizeof frame);
        CALL_ROW(out.result, *row, frame.object, dest_size, args);
        out.object = Bytes(frame.object, sizeof frame.object);
        out.outside_untouched = Bytes(frame.before, kObject) + Bytes(frame.after, kObject) ==
                                std::string(2 * kObject, static_cast<char>(kUntouched));
    } else if (where == Where::kStack) {
        // Type 0 sizes the whole variable, so nothing beside it can be
        // checked here; the heap cases and AddressSanitizer show stray writes.
        char object[kObject];
        memset(object, kUntouched, sizeof object);
        CALL_ROW(out.result, *row, object, dest_size, args);
        out.object = Bytes(object, sizeof object);
        out.outside_untouched = true;
    } else if (page.ok()) {
        size_t size = where == Where::kHeapKnownSize ? kObject : Opaque(kObject);
        char* object = static_cast<char*>(EndOfPage(page, size));
        CALL_ROW(out.result, *row, object, dest_size, args);
        out.object = Bytes(object, kObject);
        // The page after the object faults on any write.
        out.outside_untouched =
                Bytes(reinterpret_cast<char*>(page.begin()), page.size() - kObject) ==
                std::string(page.size() - kObject, static_cast<char>(kUntouched));
    }
    va_end(twin_args);
    va_end(args);
    return out;
}

TEST(Fortify, DestSizeAboveTheObjectIsTheObjectsSize) {
    ASSERT_TRUE(GuardedPage().ok());
    for (Where where : {Where::kStack, Where::kHeapKnownSize, Where::kHeapRunTimeSize}) {
        for (const Row& row : kRows) {
            SCOPED_TRACE(std::string(row.what) + " (" + WhereName(where) + ")");
            Outcome out = CallOn(where, &row, row.text);
            EXPECT_EQ(out.result, row.expected);
            EXPECT_EQ(out.twin_result, row.expected);
            EXPECT_EQ(out.object, out.twin);
            EXPECT_TRUE(out.outside_untouched);
        }
    }
}

// memcpy_sOptTc refuses a dest_size above MAX_MEM_LEN unwritten when its
// ranges overlap; the fortified call must not turn that into a reset.
TEST(Fortify, OverlapWithDestSizeAboveTheLimitStaysUnwritten) {
    unsigned char object[16];
    memset(object, kUntouched, sizeof object);
    EXPECT_EQ(memcpy_sOptTc(object, Opaque(kAboveLimit), object + 4, 8), RESULT_RANGE);
    for (unsigned char byte : object) EXPECT_EQ(byte, kUntouched);
    EXPECT_EQ(memcpy_sOptTc(object, Opaque(sizeof object), object + 4, 8), RESULT_OVERLAP_CLEARED);
}

// The variadic forms are macros under Clang; each argument is still
// evaluated once, whether the object's size is known or not.
TEST(Fortify, ArgumentsAreEvaluatedOnce) {
    char objects[2][kObject];
    char object[kObject];
    const size_t sizes[4] = {Opaque(size_t{64}), Opaque(size_t{64}), Opaque(size_t{64}),
                             Opaque(size_t{64})};
    const char* const formats[2] = {"%s", "%s"};
    const size_t counts[1] = {5};
    int next_object = 0, next_size = 0, next_format = 0, next_count = 0;

    // A destination with a side effect has no known size: the plain call.
    EXPECT_EQ(snprintf_s(objects[next_object++], sizes[next_size++], counts[next_count++],
                         formats[next_format++], "ab"),
              2);
    EXPECT_EQ(snprintf_truncated_s(objects[next_object++], sizes[next_size++],
                                   formats[next_format++], "ab"),
              2);
    // A known one: the fortified call.
    EXPECT_EQ(snprintf_s(object, sizes[next_size++], 63, "%s", kChars20), -1);
    EXPECT_EQ(snprintf_truncated_s(object, sizes[next_size++], "%s", kChars20), 15);

    EXPECT_EQ(next_object, 2);
    EXPECT_EQ(next_size, 4);
    EXPECT_EQ(next_format, 2);
    EXPECT_EQ(next_count, 1);
}

// The same rule from C (fortified_calls.c), where GCC's definitions are
// extern inline functions and Clang's overloads are C overloads.
TEST(Fortify, CallsFromCUseTheObjectsSize) {
    EXPECT_EQ(fortified_calls_from_c(), 0) << "the line of fortified_calls.c that failed";
}

}  // namespace
