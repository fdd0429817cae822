// SPDX-License-Identifier: Apache-2.0
#include "format_harness.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>

#include "guarded_buffer.h"
#include "vantor.h"

namespace format_test {
namespace {

// Functions that take a va_list cannot be called with a parameter pack directly, so this wrapper
// and the three below collect the pack through their own ellipsis. The result is held in a local
// because va_end must run before the return.
int EngineV(char* dest, std::size_t capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = SecVsnprintfImpl(dest, capacity, format, args);
    va_end(args);
    return result;
}

int VsnprintfSV(char* dest, std::size_t destSize, std::size_t count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = vsnprintf_s(dest, destSize, count, format, args);
    va_end(args);
    return result;
}

int VTruncatedV(char* dest, std::size_t destSize, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = vsnprintf_truncated_s(dest, destSize, format, args);
    va_end(args);
    return result;
}

// On truncation the C library returns the length the whole text would have had, not a negative
// value, so a cut result looks different here than from the engine.
int CLibraryV(char* dest, std::size_t destSize, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = std::vsnprintf(dest, destSize, format, args);
    va_end(args);
    return result;
}

// Holds the fixed part of a call, so that Dispatch has only the variadic arguments left to build
// up.
struct Caller {
    Target target;
    char* dest;
    std::size_t destSize;
    std::size_t count;
    const char* format;

    // The target is chosen at run time, so each argument type list compiles all six calls.
    template <typename... A>
    int operator()(A... args) const {
        switch (target) {
            case Target::kEngine:
                return EngineV(dest, destSize, format, args...);
            case Target::kSnprintfS:
                return snprintf_s(dest, destSize, count, format, args...);
            case Target::kVsnprintfS:
                return VsnprintfSV(dest, destSize, count, format, args...);
            case Target::kTruncated:
                return snprintf_truncated_s(dest, destSize, format, args...);
            case Target::kVTruncated:
                return VTruncatedV(dest, destSize, format, args...);
            case Target::kCLibrary:
                return CLibraryV(dest, destSize, format, args...);
        }
        // Reached only when target holds no enumerator's value.
        return -100;
    }
};

// Turns the run-time list into a call with the matching C types, one
// argument at a time.
template <typename... Acc>
int Dispatch(const Caller& caller, const Arg* next, std::size_t left, Acc... acc) {
    // This compile-time test ends the template recursion; a run-time check alone would let the
    // compiler add types without end. Five kinds and at most four arguments give 1 + 5 + 25 + 125
    // + 625 = 781 type lists. At the limit, left is no longer looked at.
    if constexpr (sizeof...(Acc) >= kMaxArgs) {
        return caller(acc...);
    } else {
        // Tested before next is read, because an empty vector's data() may be null.
        if (left == 0) return caller(acc...);
        switch (next->kind) {
            // Each case appends one typed value and moves on: Int(10), Double(1.5) becomes
            // Dispatch<int>, then Dispatch<int, double>, which calls caller(10, 1.5).
            case ArgKind::kInt:
                return Dispatch(caller, next + 1, left - 1, acc...,
                                static_cast<int>(next->integer));
            case ArgKind::kLongLong:
                return Dispatch(caller, next + 1, left - 1, acc..., next->integer);
            // The value is stored as long double and must be narrowed again, since the callee
            // would fetch a double differently. Nothing is lost when it came from Double().
            case ArgKind::kDouble:
                return Dispatch(caller, next + 1, left - 1, acc...,
                                static_cast<double>(next->real));
            case ArgKind::kLongDouble:
                return Dispatch(caller, next + 1, left - 1, acc..., next->real);
            case ArgKind::kPointer:
                return Dispatch(caller, next + 1, left - 1, acc..., next->pointer);
        }
        return -100;
    }
}

}  // namespace

const char* TargetName(Target target) {
    switch (target) {
        case Target::kEngine:
            return "SecVsnprintfImpl";
        case Target::kSnprintfS:
            return "snprintf_s";
        case Target::kVsnprintfS:
            return "vsnprintf_s";
        case Target::kTruncated:
            return "snprintf_truncated_s";
        case Target::kVTruncated:
            return "vsnprintf_truncated_s";
        case Target::kCLibrary:
            return "vsnprintf";
    }
    return "?";
}

int CallFormat(Target target, char* dest, std::size_t destSize, std::size_t count,
               const char* format, const std::vector<Arg>& args) {
    // Arguments past kMaxArgs are not passed; a format that reads them would
    // read values the call never had.
    EXPECT_LE(args.size(), kMaxArgs) << "too many arguments for one call";
    Caller caller{target, dest, destSize, count, format};
    return Dispatch(caller, args.data(), args.size());
}

Outcome RunFormat(Target target, std::size_t destSize, std::size_t count, const char* format,
                  const std::vector<Arg>& args, std::size_t bufferSize) {
    // The default argument, the largest size_t, stands for a buffer as large as destSize.
    if (bufferSize == static_cast<std::size_t>(-1)) bufferSize = destSize;
    EXPECT_LE(args.size(), kMaxArgs) << "too many arguments for one call";
    vantor_test::GuardedBuffer buffer(bufferSize);
    Outcome outcome;
    outcome.result = CallFormat(target, buffer.data(), destSize, count, format, args);
    // Copied into the outcome because the buffer is destroyed on return.
    outcome.dest = buffer.Contents();
    outcome.guardsIntact = buffer.GuardsIntact();
    return outcome;
}

void ExpectOutcome(const Outcome& outcome, const std::string& expectedText, int expectedResult) {
    EXPECT_TRUE(outcome.guardsIntact) << "bytes written outside the destination";
    EXPECT_EQ(outcome.result, expectedResult);
    // Strictly greater, to leave a byte for the terminator: "1.50" needs five. Failing here also
    // returns before the indexing below could run past the end.
    ASSERT_GT(outcome.dest.size(), expectedText.size()) << "no room for the expected text";
    EXPECT_EQ(outcome.dest.substr(0, expectedText.size()), expectedText);
    EXPECT_EQ(outcome.dest[expectedText.size()], '\0') << "text not terminated";
    // With a negative result, bytes after the terminator are left unchecked.
    if (expectedResult >= 0) {
        std::string after = outcome.dest.substr(expectedText.size() + 1);
        EXPECT_EQ(after, std::string(after.size(),
                                     static_cast<char>(vantor_test::GuardedBuffer::kUntouchedByte)))
                << "bytes written after the terminator";
    }
}

void ExpectCases(Target target, const std::vector<FormatCase>& cases) {
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << TargetName(target) << " \"" << c.format << "\" destSize " << c.destSize);
        // Rows need a destSize of at least 1, as 0 would wrap count around to the largest size_t.
        Outcome outcome = RunFormat(target, c.destSize, c.destSize - 1, c.format, c.args);
        ExpectOutcome(outcome, c.expected, c.result);
    }
}

}  // namespace format_test
