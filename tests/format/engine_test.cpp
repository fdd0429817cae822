// SPDX-License-Identifier: Apache-2.0
// The engine SecVsnprintfImpl: parsing, field layout, conversions and the
// accounting of a full destination against a bad format.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "format_harness.h"
#include "guarded_buffer.h"
#include "vantor.h"

namespace format_test {
namespace {

using namespace std::string_literals;

constexpr std::size_t kRoomy = 64;
const std::string kSpaces63(63, ' ');

TEST(FormatParser, AcceptsAndRejectsDirectives) {
    const std::vector<FormatCase> cases = {
            {"", {}, kRoomy, "", 0},
            {"%%", {}, kRoomy, "%", 1},
            {"a%%b%%", {}, kRoomy, "a%b%", 4},
            {"%5%", {}, kRoomy, "", FORMAT_FAILED},
            {"%-%", {}, kRoomy, "", FORMAT_FAILED},
            {"%", {}, kRoomy, "", FORMAT_FAILED},
            {"abc%", {}, kRoomy, "", FORMAT_FAILED},
            {"%5", {}, kRoomy, "", FORMAT_FAILED},
            {"%l", {}, kRoomy, "", FORMAT_FAILED},
            {"%.", {}, kRoomy, "", FORMAT_FAILED},
            {"%n", {Ptr(nullptr)}, kRoomy, "", FORMAT_FAILED},
            {"%a", {Double(1.0)}, kRoomy, "", FORMAT_FAILED},
            {"%D", {Int(1)}, kRoomy, "", FORMAT_FAILED},
            {"%y", {}, kRoomy, "", FORMAT_FAILED},
            {"%\nd", {Int(1)}, kRoomy, "", FORMAT_FAILED},
            {"%\x80"
             "d",
             {Int(1)},
             kRoomy,
             "",
             FORMAT_FAILED},
            {"%l5d", {Int(1)}, kRoomy, "", FORMAT_FAILED},
            {"%l-d", {Int(1)}, kRoomy, "", FORMAT_FAILED},
            {"%l.d", {Int(1)}, kRoomy, "", FORMAT_FAILED},
            {"%l*d", {Int(1), Int(1)}, kRoomy, "", FORMAT_FAILED},
            {"%.5.3d", {Int(1)}, kRoomy, "", FORMAT_FAILED},
            {"%.-3d", {Int(1)}, kRoomy, "", FORMAT_FAILED},
            {"%5*d", {Int(1), Int(1)}, kRoomy, "", FORMAT_FAILED},
            {"%**d", {Int(1), Int(1), Int(1)}, kRoomy, "", FORMAT_FAILED},
            {"%.5*d", {Int(1), Int(1)}, kRoomy, "", FORMAT_FAILED},
            {"%.**d", {Int(1), Int(1), Int(1)}, kRoomy, "", FORMAT_FAILED},
            {"%5.%", {}, kRoomy, "", FORMAT_FAILED},
            {"%ld%", {Long(1)}, kRoomy, "", FORMAT_FAILED},
            {"%.ld", {Long(7)}, kRoomy, "7", 1},
            {"%.ld", {Long(0)}, kRoomy, "", 0},
            {"\xC3\xA9\xFF", {}, kRoomy, "\xC3\xA9\xFF", 3},
    };
    ExpectCases(Target::kEngine, cases);
}

TEST(FormatParser, WidthAndPrecisionLimits) {
    const std::vector<FormatCase> cases = {
            {"%5-3d", {Int(42)}, kRoomy, "42 ", 3},
            {"%*-3d", {Int(10), Int(1)}, kRoomy, "1  ", 3},
            {"%*d", {Int(-5), Int(1)}, kRoomy, "1    ", 5},
            {"%-*d", {Int(3), Int(1)}, kRoomy, "1  ", 3},
            {"%*5d", {Int(1), Int(7)}, kRoomy, std::string(14, ' ') + "7", 15},
            {"%*d",
             {Int(-214748360), Int(1)},
             kRoomy,
             "1" + std::string(62, ' '),
             FORMAT_TRUNCATED},
            {"%*d", {Int(-214748361), Int(1)}, kRoomy, "", FORMAT_FAILED},
            {"%*d", {Int(INT_MIN), Int(1)}, kRoomy, "", FORMAT_FAILED},
            {"%*d", {Int(INT_MAX), Int(1)}, kRoomy, kSpaces63, FORMAT_TRUNCATED},
            // Digits after a negative '*' width extend its magnitude under the
            // same limit as any width digits.
            {"%*00000000d",
             {Int(-2), Int(1)},
             kRoomy,
             "1" + std::string(62, ' '),
             FORMAT_TRUNCATED},
            {"%*000000000d", {Int(-2), Int(1)}, kRoomy, "", FORMAT_FAILED},
            {"%*0000000000d", {Int(-1), Int(1)}, kRoomy, "", FORMAT_FAILED},
            {"%214748369d", {Int(1)}, kRoomy, kSpaces63, FORMAT_TRUNCATED},
            {"%214748370d", {Int(1)}, kRoomy, "", FORMAT_FAILED},
            {"%2147483648d", {Int(1)}, kRoomy, "", FORMAT_FAILED},
            {"%.*d", {Int(-1), Int(42)}, kRoomy, "42", 2},
            {"%.*d", {Int(214748361), Int(1)}, kRoomy, "", FORMAT_FAILED},
            {"%.*d", {Int(214748360), Int(1)}, kRoomy, std::string(63, '0'), FORMAT_TRUNCATED},
            {"%.*3d", {Int(1), Int(7)}, kRoomy, std::string(12, '0') + "7", 13},
            {"%.214748369d", {Int(1)}, kRoomy, std::string(63, '0'), FORMAT_TRUNCATED},
            {"%.214748370d", {Int(1)}, kRoomy, "", FORMAT_FAILED},
    };
    ExpectCases(Target::kEngine, cases);
}

// A negative '*' precision is no precision, and digits after it do not make
// one, however many follow: the directive reads as if it had no precision,
// takes its value, and the sentinel after it comes out in step.
TEST(FormatParser, DigitsAfterNegativeStarPrecisionGiveNoPrecision) {
    struct Conversion {
        char letter;
        Arg value;
        const char* unprecise;  // the text without a precision
    };
    const Conversion conversions[] = {
            {'d', Int(-42), "-42"},
            {'s', Ptr("abcdefgh"), "abcdefgh"},
            {'f', Double(1.5), "1.500000"},
    };
    // One digit, then runs that would pass INT_MIN if they were appended;
    // wrapped in 32 bits, the second would be a precision of 3 after -1.
    const char* const digitRuns[] = {"7", "0000000000", "1410065411", "669074391512"};
    const int negatives[] = {-1, -8, INT_MIN};
    std::deque<std::string> formats;
    std::vector<FormatCase> cases;
    for (const Conversion& c : conversions) {
        for (const char* digits : digitRuns) {
            for (int negative : negatives) {
                formats.push_back(std::string("%.*") + digits + c.letter + "|%d");
                const std::string expected = std::string(c.unprecise) + "|99";
                cases.push_back({formats.back().c_str(),
                                 {Int(negative), c.value, Int(99)},
                                 kRoomy,
                                 expected,
                                 static_cast<int>(expected.size())});
            }
        }
    }
    ExpectCases(Target::kEngine, cases);
    ExpectCases(Target::kSnprintfS, cases);
}

TEST(FormatParser, LengthModifiers) {
    const long long big = 1LL << 40;
    // long, size_t and ptrdiff_t have one width on each target, 64 or 32 bits.
    const std::string longMax = std::to_string(LONG_MAX);
    const int longMaxLength = static_cast<int>(longMax.size());
    const std::vector<FormatCase> cases = {
            {"%hhd", {Int(5)}, kRoomy, "5", 1},
            {"%hd", {Int(5)}, kRoomy, "5", 1},
            {"%ld", {Long(LONG_MAX)}, kRoomy, longMax, longMaxLength},
            {"%lld", {LongLong(big)}, kRoomy, "1099511627776", 13},
            {"%jd", {LongLong(big)}, kRoomy, "1099511627776", 13},
            {"%zd", {SizeT(LONG_MAX)}, kRoomy, longMax, longMaxLength},
            {"%Zd", {SizeT(LONG_MAX)}, kRoomy, longMax, longMaxLength},
            {"%td", {PtrDiff(LONG_MAX)}, kRoomy, longMax, longMaxLength},
            {"%qd", {LongLong(big)}, kRoomy, "1099511627776", 13},
            {"%Ld", {LongLong(big)}, kRoomy, "1099511627776", 13},
            {"%Nd", {Int(5)}, kRoomy, "5", 1},
            {"%lhd", {Long(LONG_MAX)}, kRoomy, longMax, longMaxLength},
            {"%hzd", {Int(0x18000)}, kRoomy, "-32768", 6},
            {"%I64d", {LongLong(big)}, kRoomy, "1099511627776", 13},
            {"%I64x", {LongLong(-1)}, kRoomy, "ffffffffffffffff", 16},
            {"%Id", {LongLong(big)}, kRoomy, "1099511627776", 13},
            {"%Ix", {LongLong(-1)}, kRoomy, "ffffffffffffffff", 16},
            {"%I32d|%d", {Int(-1), Int(7)}, kRoomy, "-1|7", 4},
            {"%I64I32x", {Int(-1)}, kRoomy, "ffffffff", 8},
            // An 'I' that starts no size is text and drops its directive.
            {"%I3d", {}, kRoomy, "I3d", 3},
            {"%I6d", {}, kRoomy, "I6d", 3},
            {"%Is", {}, kRoomy, "Is", 2},
            {"%If", {}, kRoomy, "If", 2},
            {"ab%I", {}, kRoomy, "abI", 3},
            {"ab%-5Iqy%d", {Int(3)}, kRoomy, "abIqy3", 6},
            {"%*Iq%d", {Int(5), Int(7)}, kRoomy, "Iq7", 3},
            {"%I64", {}, kRoomy, "", FORMAT_FAILED},
    };
    ExpectCases(Target::kEngine, cases);
}

TEST(FormatField, LayoutOfPrefixPaddingAndText) {
    const std::vector<FormatCase> cases = {
            {"%-05d|", {Int(42)}, kRoomy, "42   |", 6},
            {"%0-5d|", {Int(42)}, kRoomy, "42   |", 6},
            {"%05d", {Int(-42)}, kRoomy, "-0042", 5},
            {"%08.3d", {Int(5)}, kRoomy, "     005", 8},
            {"%-+5d|", {Int(3)}, kRoomy, "+3   |", 6},
            {"%+ d", {Int(42)}, kRoomy, "+42", 3},
            {"% d", {Int(42)}, kRoomy, " 42", 3},
            {"% 05d", {Int(3)}, kRoomy, " 0003", 5},
            {"%+u", {Int(5)}, kRoomy, "5", 1},
            {"%#08x", {Int(255)}, kRoomy, "0x0000ff", 8},
            {"%-#6x|", {Int(255)}, kRoomy, "0xff  |", 7},
            {"%8.3x", {Int(10)}, kRoomy, "     00a", 8},
            {"%2d", {Int(12345)}, kRoomy, "12345", 5},
            // A field with no padding is written as one run, prefix included:
            // a destination that ends inside it keeps what fits.
            {"%#x", {Int(255)}, 2, "0", FORMAT_TRUNCATED},
            {"%#x", {Int(255)}, 3, "0x", FORMAT_TRUNCATED},
            {"%+d", {Int(7)}, 2, "+", FORMAT_TRUNCATED},
            {"%p|",
             {Ptr(reinterpret_cast<const void*>(std::uintptr_t{0xab}))},
             5,
             "0xab",
             FORMAT_TRUNCATED},
            {"%3d|%+3d|%#5x", {Int(-12), Int(5), Int(10)}, kRoomy, "-12| +5|  0xa", 13},
    };
    ExpectCases(Target::kEngine, cases);
}

TEST(FormatConversion, Integers) {
    const std::vector<FormatCase> cases = {
            {"%d", {Int(INT_MIN)}, kRoomy, "-2147483648", 11},
            {"%i", {Int(INT_MAX)}, kRoomy, "2147483647", 10},
            {"%lld", {LongLong(LLONG_MIN)}, kRoomy, "-9223372036854775808", 20},
            {"%llu", {LongLong(-1)}, kRoomy, "18446744073709551615", 20},
            {"%u", {Int(-1)}, kRoomy, "4294967295", 10},
            {"%.0d", {Int(0)}, kRoomy, "", 0},
            {"%d", {Int(0)}, kRoomy, "0", 1},
            {"%#x", {Int(0)}, kRoomy, "0", 1},
            {"%#x", {Int(255)}, kRoomy, "0xff", 4},
            {"%#X", {Int(255)}, kRoomy, "0XFF", 4},
            {"%#.0x", {Int(0)}, kRoomy, "", 0},
            {"%#o", {Int(0)}, kRoomy, "0", 1},
            {"%#o", {Int(8)}, kRoomy, "010", 3},
            {"%#.3o", {Int(8)}, kRoomy, "010", 3},
            {"%#.0o", {Int(0)}, kRoomy, "0", 1},
            {"%o", {Int(-1)}, kRoomy, "37777777777", 11},
            {"%x", {Int(-1)}, kRoomy, "ffffffff", 8},
            {"%lx", {Long(-1)}, kRoomy, std::string(2 * sizeof(long), 'f'), 2 * sizeof(long)},
            {"%hhx", {Int(0x1FF)}, kRoomy, "ff", 2},
            {"%hhd", {Int(200)}, kRoomy, "-56", 3},
            {"%hhd", {Int(-128)}, kRoomy, "-128", 4},
            {"%hd", {Int(0x18000)}, kRoomy, "-32768", 6},
            {"%hu", {Int(-1)}, kRoomy, "65535", 5},
            {"%hhu", {Int(-1)}, kRoomy, "255", 3},
            {"%X", {Int(0xABCDEF)}, kRoomy, "ABCDEF", 6},
    };
    ExpectCases(Target::kEngine, cases);
}

// The decimal writer and the length found before it: every value on each side
// of a power of ten, of 2^32 and of the 64-bit ends, written straight into
// the destination ("%llu", "%lld") and into a field ("%1llu", "%-22lld|",
// "%+lld"), as unsigned and as signed. The C library gives the text.
TEST(FormatConversion, DecimalDigitsAtEveryPowerOfTen) {
    std::vector<unsigned long long> values = {0,
                                              1,
                                              2,
                                              9,
                                              UINT32_MAX - 1ull,
                                              UINT32_MAX,
                                              UINT32_MAX + 1ull,
                                              ULLONG_MAX - 1,
                                              ULLONG_MAX,
                                              LLONG_MAX,
                                              static_cast<unsigned long long>(LLONG_MIN)};
    for (unsigned long long power = 10; power != 0;
         power = power <= ULLONG_MAX / 10 ? power * 10 : 0) {
        values.insert(values.end(), {power - 1, power, power + 1});
    }
    const char* const formats[] = {"%llu", "%lld", "%1llu", "%-22lld|", "%+lld", "%u", "%d"};
    std::vector<FormatCase> cases;
    for (unsigned long long value : values) {
        for (const char* format : formats) {
            const bool narrow = std::string(format).find("ll") == std::string::npos;
            if (narrow && value > UINT32_MAX) continue;
            const Arg arg = narrow ? Int(static_cast<int>(static_cast<unsigned>(value)))
                                   : LongLong(static_cast<long long>(value));
            const Outcome reference = RunFormat(Target::kCLibrary, kRoomy, 0, format, {arg});
            ASSERT_GT(reference.result, 0) << format << " " << value;
            cases.push_back({format,
                             {arg},
                             kRoomy,
                             reference.dest.substr(0, static_cast<std::size_t>(reference.result)),
                             reference.result});
        }
    }
    ExpectCases(Target::kEngine, cases);
}

// Each length takes its argument at its own type's width: long, size_t and
// ptrdiff_t have 64 bits on a 64-bit target and 32 on a 32-bit one, intmax_t,
// long long and the 'I64' sizes 64 on both. A directive that takes too much
// or too little shows half a value or shifts every argument after it; values
// whose high half would show, negative values and a directive behind each
// catch both. The C library, given the same arguments, gives the text;
// cFormat spells the engine's own modifiers in its words.
TEST(FormatConversion, EachLengthTakesItsTypesWidth) {
    constexpr std::size_t kWider = 128;
    const void* high = reinterpret_cast<const void*>(UINTPTR_MAX - 0x10);
    struct Row {
        const char* format;
        const char* cFormat;  // nullptr: the same as format
        std::vector<Arg> args;
    };
    // clang-format off
    const Row rows[] = {
            {"%lx|%zx|%tx|%x", nullptr, {Long(0xAAAAAAAAL), SizeT(0xBBBBBBBBu), PtrDiff(0x0CCCCCCC), Int(5)}},
            {"%lX|%zX|%tX|%X", nullptr, {Long(-1), SizeT(SIZE_MAX), PtrDiff(-1), Int(-1)}},
            {"%ld|%zd|%td|%d", nullptr, {Long(-2), SizeT(static_cast<std::size_t>(-3)), PtrDiff(-4), Int(-5)}},
            {"%lu|%zu|%tu|%u", nullptr, {Long(-1), SizeT(SIZE_MAX - 1), PtrDiff(PTRDIFF_MIN), Int(-1)}},
            {"%li|%ld|%lo|%d", nullptr, {Long(LONG_MIN), Long(LONG_MAX), Long(-1), Int(7)}},
            {"%zi|%zo|%ti|%d", nullptr, {SizeT(SIZE_MAX / 2 + 1), SizeT(SIZE_MAX), PtrDiff(PTRDIFF_MIN), Int(7)}},
            {"%Zd|%Zx|%d", "%zd|%zx|%d", {SizeT(SIZE_MAX), SizeT(0xBBBBBBBBu), Int(6)}},
            {"%jd|%jx|%ju|%d", nullptr, {IntMax(INTMAX_MIN), IntMax(-2), IntMax(0x123456789), Int(8)}},
            {"%lld|%llx|%d", nullptr, {LongLong(LLONG_MIN), LongLong(0x1122334455667788), Int(9)}},
            {"%qd|%Lx|%d", "%lld|%llx|%d", {LongLong(-3), LongLong(0x1122334455667788), Int(10)}},
            {"%I64d|%Ix|%I32x|%x", "%lld|%llx|%x|%x", {LongLong(-4), LongLong(0x1122334455667788), Int(-1), Int(11)}},
            {"%lhd|%hzd|%hhtd|%d", "%ld|%hd|%hhd|%d", {Long(LONG_MIN), Int(0x18000), Int(0x180), Int(12)}},
            {"%wd|%Nx|%hd|%hhu", "%d|%x|%hd|%hhu", {Int(-1), Int(-1), Int(-1), Int(-1)}},
            {"%p|%x|%p|%x", nullptr, {Ptr(high), Int(13), Ptr(high), Int(14)}},
    };
    // clang-format on
    for (const Row& row : rows) {
        const char* cFormat = row.cFormat != nullptr ? row.cFormat : row.format;
        const Outcome reference = RunFormat(Target::kCLibrary, kWider, 0, cFormat, row.args);
        ASSERT_GT(reference.result, 0) << cFormat;
        ASSERT_LT(reference.result, static_cast<int>(kWider)) << cFormat;
        const std::string expected =
                reference.dest.substr(0, static_cast<std::size_t>(reference.result));
        const std::vector<FormatCase> cases = {
                {row.format, row.args, kWider, expected, reference.result}};
        for (Target target : {Target::kEngine, Target::kSnprintfS, Target::kVsnprintfS,
                              Target::kTruncated, Target::kVTruncated}) {
            ExpectCases(target, cases);
        }
    }
}

// Two length modifiers in one directive: the argument has the width of the
// one that comes first in this list, long long's spellings before long,
// long before 'hh' and 'h', and those before intmax_t, ptrdiff_t and size_t,
// whatever their order in the format; on a 32-bit target long, ptrdiff_t and
// size_t then take 32 bits beside a 64-bit modifier. Each pair is tried both
// ways round with an argument of all ones of the deciding type and a
// directive behind it, so a wrong width shows in the digits or shifts the
// next argument. The C library, given the deciding modifier alone, gives the
// text.
TEST(FormatConversion, AccumulatedLengthsTakeTheDecidingTypesWidth) {
    struct Modifier {
        const char* spelling;
        const char* cSpelling;
        Arg allOnes;
    };
    // clang-format off
    const Modifier byPrecedence[] = {
            {"ll", "ll", LongLong(-1)},
            {"q", "ll", LongLong(-1)},
            {"L", "ll", LongLong(-1)},
            {"I64", "ll", LongLong(-1)},
            {"l", "l", Long(-1)},
            {"hh", "hh", Int(-1)},
            {"h", "h", Int(-1)},
            {"j", "j", IntMax(-1)},
            {"t", "t", PtrDiff(-1)},
            {"z", "z", SizeT(SIZE_MAX)},
    };
    // clang-format on
    constexpr std::size_t kCount = sizeof(byPrecedence) / sizeof(byPrecedence[0]);
    std::deque<std::string> formats;  // the cases point into it
    std::vector<FormatCase> cases;
    for (std::size_t first = 0; first < kCount; ++first) {
        for (std::size_t second = 0; second < kCount; ++second) {
            if (first == second) continue;  // "h" twice is "hh"
            const Modifier& decider = byPrecedence[first < second ? first : second];
            formats.push_back(std::string("%") + byPrecedence[first].spelling +
                              byPrecedence[second].spelling + "x|%x");
            const std::string cFormat = std::string("%") + decider.cSpelling + "x|%x";
            const std::vector<Arg> args = {decider.allOnes, Int(0x5a)};
            const Outcome reference =
                    RunFormat(Target::kCLibrary, kRoomy, 0, cFormat.c_str(), args);
            ASSERT_GT(reference.result, 0) << cFormat;
            cases.push_back({formats.back().c_str(), args, kRoomy,
                             reference.dest.substr(0, static_cast<std::size_t>(reference.result)),
                             reference.result});
        }
    }
    ExpectCases(Target::kEngine, cases);
}

// Hexadecimal digits are made eight at a time, so every digit count from 1 to
// 16 is tried, on each side of the 32-bit word boundary, with digits from 0 to
// f in every position of a word and a top digit of 1 over zeros.
TEST(FormatConversion, HexadecimalOfEveryLength) {
    const std::uint64_t patterns[] = {0xfedcba9876543210u, 0x9abcdef012345678u, 0xffffffffffffffffu,
                                      0x1000000000000000u};
    const char* const formats[] = {"%llx", "%llX", "%#llx", "%#llX", "%.18llx", "%-20llx|", "%p"};
    std::vector<FormatCase> cases;
    for (int digits = 1; digits <= 16; ++digits) {
        for (std::uint64_t pattern : patterns) {
            const std::uint64_t value = pattern >> (4 * (16 - digits));
            for (const char* format : formats) {
                char expected[64];
                const bool pointer = format[1] == 'p';
                // A pointer holds only as many digits as uintptr_t.
                if (pointer && value > UINTPTR_MAX) continue;
                const int length = pointer ? std::snprintf(expected, sizeof expected, "0x%llx",
                                                           static_cast<unsigned long long>(value))
                                           : std::snprintf(expected, sizeof expected, format,
                                                           static_cast<unsigned long long>(value));
                cases.push_back({format,
                                 {pointer ? Ptr(reinterpret_cast<const void*>(value))
                                          : LongLong(static_cast<long long>(value))},
                                 kRoomy,
                                 expected,
                                 length});
            }
        }
    }
    ExpectCases(Target::kEngine, cases);
}

TEST(FormatConversion, PrecisionIsCappedAtTheWorkBuffer) {
    const std::string zeros511(511, '0');
    const std::vector<FormatCase> cases = {
            {"%.600d", {Int(1)}, 600, zeros511 + "1", 512},
            {"%.512d", {Int(-1)}, 600, "-" + zeros511 + "1", 513},
            {"%#.600o", {Int(8)}, 600, std::string(510, '0') + "10", 512},
            {"%#.600x", {Int(255)}, 600, "0x" + std::string(510, '0') + "ff", 514},
            // A sign or 0x goes in front of the digits only where the work
            // buffer has room for it: none, one byte short, and just enough.
            {"%+.512d", {Int(1)}, 600, "+" + zeros511 + "1", 513},
            {"%+.511d", {Int(1)}, 600, "+" + std::string(510, '0') + "1", 512},
            {"%#.511x", {Int(255)}, 600, "0x" + std::string(509, '0') + "ff", 513},
            {"%#.510x", {Int(255)}, 600, "0x" + std::string(508, '0') + "ff", 512},
    };
    ExpectCases(Target::kEngine, cases);
}

TEST(FormatConversion, Pointers) {
    const void* p = reinterpret_cast<const void*>(std::uintptr_t{0x1234});
    const std::vector<FormatCase> cases = {
            {"%p", {Ptr(nullptr)}, kRoomy, "(nil)", 5},
            {"%10p", {Ptr(nullptr)}, kRoomy, "     (nil)", 10},
            {"%010p", {Ptr(nullptr)}, kRoomy, "     (nil)", 10},
            {"%p", {Ptr(p)}, kRoomy, "0x1234", 6},
            {"%010p", {Ptr(p)}, kRoomy, "0x00001234", 10},
            {"%.8p", {Ptr(p)}, kRoomy, "0x1234", 6},
            {"%-8p|", {Ptr(p)}, kRoomy, "0x1234  |", 9},
            {"%+p", {Ptr(p)}, kRoomy, "0x1234", 6},
            {"%hhp", {Ptr(p)}, kRoomy, "0x1234", 6},
    };
    ExpectCases(Target::kEngine, cases);
}

TEST(FormatConversion, NarrowStringsAndCharacters) {
    static const char unterminated[2] = {'x', 'y'};
    const std::vector<FormatCase> cases = {
            {"%s", {Ptr("abc")}, kRoomy, "abc", 3},
            {"%s", {Ptr("")}, kRoomy, "", 0},
            {"%s", {Ptr(nullptr)}, kRoomy, "(null)", 6},
            {"%.3s", {Ptr(nullptr)}, kRoomy, "(nu", 3},
            {"%05s", {Ptr("ab")}, kRoomy, "   ab", 5},
            {"%-5s|", {Ptr("ab")}, kRoomy, "ab   |", 6},
            {"%.0s", {Ptr("abc")}, kRoomy, "", 0},
            {"%.2s", {Ptr(unterminated)}, kRoomy, "xy", 2},
            {"%.9s", {Ptr("abc")}, kRoomy, "abc", 3},
            {"%hs%hhs", {Ptr("a"), Ptr("b")}, kRoomy, "ab", 2},
            {"%hS", {Ptr("ab")}, kRoomy, "ab", 2},
            {"%c", {Int(65)}, kRoomy, "A", 1},
            {"%5c", {Int(65)}, kRoomy, "    A", 5},
            {"%05c", {Int(65)}, kRoomy, "    A", 5},
            {"%-3c|", {Int(65)}, kRoomy, "A  |", 4},
            {"%.0c", {Int(65)}, kRoomy, "A", 1},
            {"%c", {Int(0x141)}, kRoomy, "A", 1},
            {"%hC", {Int(66)}, kRoomy, "B", 1},
            {"a%cb", {Int(0)}, kRoomy, "a\0b"s, 3},
    };
    ExpectCases(Target::kEngine, cases);
}

// A conversion straight after its '%' is converted on a path of its own,
// with no options; "%-" and no width changes nothing, so the same directive
// read with that flag must leave the same bytes and result, at every
// destination size, down to a cut inside its text.
TEST(FormatConversion, BareDirectivesMatchTheirReadForm) {
    struct Bare {
        const char* conversion;
        std::vector<Arg> args;
    };
    const void* pointer = reinterpret_cast<const void*>(std::uintptr_t{0xbeef});
    const std::vector<Bare> directives = {
            {"d", {Int(-123456)}},    {"d", {Int(0)}},
            {"i", {Int(INT_MIN)}},    {"u", {Int(-1)}},
            {"o", {Int(8)}},          {"x", {Int(0xdead)}},
            {"X", {Int(0)}},          {"p", {Ptr(pointer)}},
            {"p", {Ptr(nullptr)}},    {"c", {Int('q')}},
            {"s", {Ptr("actuator")}}, {"s", {Ptr(nullptr)}},
            {"s", {Ptr("")}},         {"e", {Double(-1.5e-7)}},
            {"f", {Double(2.5)}},     {"g", {Double(1234.5678)}},
            {"G", {Double(-0.0)}},    {"E", {Double(6.02e23)}},
            {"F", {Double(-17.25)}},
    };
    for (const Bare& bare : directives) {
        const std::string plain = std::string("<%") + bare.conversion + ">";
        const std::string read = std::string("<%-") + bare.conversion + ">";
        const Outcome roomy = RunFormat(Target::kEngine, kRoomy, 0, plain.c_str(), bare.args);
        ASSERT_GE(roomy.result, 2) << plain;
        for (std::size_t capacity = 1; capacity <= static_cast<std::size_t>(roomy.result) + 1;
             ++capacity) {
            SCOPED_TRACE(testing::Message() << plain << " capacity " << capacity);
            const Outcome a = RunFormat(Target::kEngine, capacity, 0, plain.c_str(), bare.args);
            const Outcome b = RunFormat(Target::kEngine, capacity, 0, read.c_str(), bare.args);
            EXPECT_EQ(a.result, b.result);
            EXPECT_EQ(a.dest, b.dest);
        }
    }
}

TEST(FormatOutput, TruncationAndTermination) {
    const std::string run40 = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    const std::vector<FormatCase> cases = {
            {"abc", {}, 4, "abc", 3},
            {"abcd", {}, 4, "abc", FORMAT_TRUNCATED},
            {"abcdef", {}, 4, "abc", FORMAT_TRUNCATED},
            {"", {}, 1, "", 0},
            {"x", {}, 1, "", FORMAT_TRUNCATED},
            {"%d", {Int(5)}, 1, "", FORMAT_TRUNCATED},
            // Literal runs of every length class, cut inside, filling exactly,
            // and ending just before a directive.
            {run40.c_str(), {}, 20, run40.substr(0, 19), FORMAT_TRUNCATED},
            {run40.c_str(), {}, 40, run40.substr(0, 39), FORMAT_TRUNCATED},
            {run40.c_str(), {}, 41, run40, 40},
            {"0123456789ab", {}, 12, "0123456789a", FORMAT_TRUNCATED},
            {"0123456789ab", {}, 13, "0123456789ab", 12},
            {"0123456789abcdefghij%d", {Int(7)}, 21, "0123456789abcdefghij", FORMAT_TRUNCATED},
            {"0123456789abcdefghij%d", {Int(7)}, 22, "0123456789abcdefghij7", 21},
            {"ab%%cd%%", {}, 5, "ab%c", FORMAT_TRUNCATED},
            // A bad directive after a run: failed if the run fitted, even
            // exactly; truncated if the run had already found no room.
            {"abc%y", {}, 5, "", FORMAT_FAILED},
            {"abcd%y", {}, 4, "", FORMAT_FAILED},
            {"abcde%y", {}, 4, "abc", FORMAT_TRUNCATED},
            {"0123456789abcdefghij%y", {}, 21, "", FORMAT_FAILED},
            {"0123456789abcdefghijkl%y", {}, 21, "0123456789abcdefghij", FORMAT_TRUNCATED},
            {"%d%y", {Int(123)}, 4, "", FORMAT_FAILED},
            {"%d%y", {Int(1234)}, 4, "", FORMAT_FAILED},
            {"%d%y", {Int(12345)}, 4, "123", FORMAT_TRUNCATED},
            // Full in the middle of a prefix, a run of zeros, padding.
            {"%#x", {Int(255)}, 2, "0", FORMAT_TRUNCATED},
            {"%08d", {Int(-5)}, 4, "-00", FORMAT_TRUNCATED},
            {"%-6d|", {Int(5)}, 4, "5  ", FORMAT_TRUNCATED},
            {"%6s", {Ptr("ab")}, 4, "   ", FORMAT_TRUNCATED},
            {"%6s", {Ptr("ab")}, 7, "    ab", 6},
    };
    ExpectCases(Target::kEngine, cases);
}

TEST(FormatOutput, FailureLeavesEarlierOutputBehindTheTerminator) {
    Outcome outcome = RunFormat(Target::kEngine, 16, 0, "abcdef%y", {});
    EXPECT_TRUE(outcome.guardsIntact);
    EXPECT_EQ(outcome.result, FORMAT_FAILED);
    EXPECT_EQ(outcome.dest.substr(0, 7),
              "\0bcdef"s + static_cast<char>(vantor_test::GuardedBuffer::kUntouchedByte));
}

TEST(FormatOutput, TruncationKeepsEveryByteThatFits) {
    // Fill the destination from every starting point of a field, so that
    // the cut falls on each part in turn.
    const std::string full = "ab  -0000042|";
    for (std::size_t capacity = 1; capacity <= full.size(); ++capacity) {
        SCOPED_TRACE(capacity);
        Outcome outcome =
                RunFormat(Target::kEngine, capacity, 0, "ab%*s%08d|", {Int(2), Ptr(""), Int(-42)});
        ExpectOutcome(outcome, full.substr(0, capacity - 1), FORMAT_TRUNCATED);
    }
    ExpectOutcome(RunFormat(Target::kEngine, full.size() + 1, 0, "ab%*s%08d|",
                            {Int(2), Ptr(""), Int(-42)}),
                  full, static_cast<int>(full.size()));
}

}  // namespace
}  // namespace format_test
