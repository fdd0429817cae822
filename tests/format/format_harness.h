// SPDX-License-Identifier: Apache-2.0
// Calls the formatting functions with an argument list built at run time,
// into a destination fenced by guard bytes (vantor_test::GuardedBuffer), and
// checks what they left.
#ifndef CAMDORVEL_TESTS_FORMAT_HARNESS_H
#define CAMDORVEL_TESTS_FORMAT_HARNESS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace format_test {

enum class ArgKind { kInt, kLongLong, kDouble, kLongDouble, kPointer };

// One argument of a variadic call. A kInt argument is passed as int, and so
// on; the call is made with exactly these C types.
struct Arg {
    ArgKind kind;
    long long integer = 0;
    long double real = 0;
    const void* pointer = nullptr;
};

inline Arg Int(int v) { return Arg{ArgKind::kInt, v}; }
inline Arg LongLong(long long v) { return Arg{ArgKind::kLongLong, v}; }
inline Arg Double(double v) { return Arg{ArgKind::kDouble, 0, v}; }
inline Arg LongDouble(long double v) { return Arg{ArgKind::kLongDouble, 0, v}; }
inline Arg Ptr(const void* v) { return Arg{ArgKind::kPointer, 0, 0, v}; }

// long, size_t, ptrdiff_t and intmax_t go as the one of int and long long
// that has their size: on the targets built here (32-bit: int, long and
// pointers of 32 bits; 64-bit: long and pointers of 64) a variadic call passes
// two such types alike. The value is first converted to its own type, so it
// is cut to that type's width as the caller's would be.
template <typename T>
Arg OfWidth(T v) {
    static_assert(sizeof(T) == sizeof(int) || sizeof(T) == sizeof(long long),
                  "a type of another width than int and long long");
    if (sizeof(T) == sizeof(int)) return Int(static_cast<int>(v));
    return LongLong(static_cast<long long>(v));
}
inline Arg Long(long v) { return OfWidth(v); }
inline Arg SizeT(std::size_t v) { return OfWidth(v); }
inline Arg PtrDiff(std::ptrdiff_t v) { return OfWidth(v); }
inline Arg IntMax(std::intmax_t v) { return OfWidth(v); }

// Calls of more arguments than this cannot be built.
constexpr std::size_t kMaxArgs = 4;

enum class Target {
    kEngine,      // SecVsnprintfImpl(dest, destSize, ...)
    kSnprintfS,   // snprintf_s(dest, destSize, count, ...)
    kVsnprintfS,  // vsnprintf_s through a va_list
    kTruncated,   // snprintf_truncated_s(dest, destSize, ...)
    kVTruncated,  // vsnprintf_truncated_s through a va_list
    kCLibrary,    // the C library's vsnprintf(dest, destSize, ...)
};

const char* TargetName(Target target);

struct Outcome {
    int result = 0;
    std::string dest;  // all destination bytes after the call
    bool guardsIntact = false;
};

// Calls target with the given destination pointer (which may be null) and
// arguments; count is used by snprintf_s and vsnprintf_s only.
int CallFormat(Target target, char* dest, std::size_t destSize, std::size_t count,
               const char* format, const std::vector<Arg>& args);

// Formats into a fresh GuardedBuffer of bufferSize bytes. destSize is what the
// function is told; it defaults to the real size.
Outcome RunFormat(Target target, std::size_t destSize, std::size_t count, const char* format,
                  const std::vector<Arg>& args,
                  std::size_t bufferSize = static_cast<std::size_t>(-1));

// Expects the result, the text followed by a terminator, intact guards, and,
// for a successful call, no byte written after the terminator.
void ExpectOutcome(const Outcome& outcome, const std::string& expectedText, int expectedResult);

// One row of a table: a format, its arguments, the destination size and the
// expected text (followed by a NUL in the destination) and result.
struct FormatCase {
    const char* format;
    std::vector<Arg> args;
    std::size_t destSize;
    std::string expected;
    int result;
};

// Runs every row through target (count = destSize - 1 for snprintf_s).
void ExpectCases(Target target, const std::vector<FormatCase>& cases);

}  // namespace format_test

#endif  // CAMDORVEL_TESTS_FORMAT_HARNESS_H
