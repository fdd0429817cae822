// SPDX-License-Identifier: Apache-2.0
// Floating-point directives: the usual doubles rendered by the engine and laid
// out in their field as integers are, the rest by the C library from a
// directive text rebuilt from what the parser read, into a buffer sized from
// the precision and the width; either way written through the cursor.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "format_harness.h"
#include "vantor.h"

namespace format_test {
namespace {

constexpr std::size_t kRoomy = 128;

TEST(FormatFloat, RendersLikeTheCLibrary) {
    const std::vector<FormatCase> cases = {
            {"%f", {Double(1.5)}, kRoomy, "1.500000", 8},
            {"%10.3f", {Double(3.14159)}, kRoomy, "     3.142", 10},
            {"%*.*f", {Int(10), Int(2), Double(3.14159)}, kRoomy, "      3.14", 10},
            {"%*f|", {Int(-10), Double(1.5)}, kRoomy, "1.500000  |", 11},
            {"%-*f|", {Int(10), Double(1.5)}, kRoomy, "1.500000  |", 11},
            {"%.*f", {Int(-1), Double(1.5)}, kRoomy, "1.500000", 8},
            {"%.*g", {Int(0), Double(1.5)}, kRoomy, "2", 1},
            {"%.0g", {Double(1.5)}, kRoomy, "2", 1},
            {"%g", {Double(100000.0)}, kRoomy, "100000", 6},
            {"%G", {Double(1e-10)}, kRoomy, "1E-10", 5},
            {"%+.2e", {Double(12345.678)}, kRoomy, "+1.23e+04", 9},
            {"%E", {Double(-0.0)}, kRoomy, "-0.000000E+00", 13},
            {"% f", {Double(1.0)}, kRoomy, " 1.000000", 9},
            {"%#.0f", {Double(1.0)}, kRoomy, "1.", 2},
            {"%010.2f", {Double(-1.5)}, kRoomy, "-000001.50", 10},
            {"%-010.2f|", {Double(-1.5)}, kRoomy, "-1.50     |", 11},
            {"%F", {Double(INFINITY)}, kRoomy, "INF", 3},
            {"%f", {Double(-INFINITY)}, kRoomy, "-inf", 4},
            {"%5.1f|%d", {Double(2.25), Int(7)}, kRoomy, "  2.2|7", 7},
            {"%Lf", {LongDouble(1.5L)}, kRoomy, "1.500000", 8},
            {"%.3Le", {LongDouble(12345.0L)}, kRoomy, "1.234e+04", 9},
            {"%qf", {LongDouble(2.5L)}, kRoomy, "2.500000", 8},
    };
    ExpectCases(Target::kEngine, cases);
}

// Directive texts that the C library would read differently from the
// parser: it must be handed only what the parser read.
TEST(FormatFloat, CLibraryIsAskedOnlyForWhatWasPassed) {
    const std::vector<FormatCase> cases = {
            // Digits after a '*' are appended to the value from the list.
            {"%*5f", {Int(10), Double(1.5)}, kRoomy, std::string(97, ' ') + "1.500000", 105},
            {"%*5f", {Int(10), Double(1.5)}, 64, std::string(63, ' '), FORMAT_TRUNCATED},
            {"%.*3f", {Int(2), Double(1.5)}, kRoomy, "1.50000000000000000000000", 25},
            {"%*5f|%d", {Int(-1), Double(1.5), Int(7)}, kRoomy, "1.500000       |7", 17},
            // 'll', 'I64' and 'h' take a double here.
            {"%llf|%d", {Double(1.5), Int(7)}, kRoomy, "1.500000|7", 10},
            {"%I64f", {Double(1.5)}, kRoomy, "1.500000", 8},
            {"%hf", {Double(1.5)}, kRoomy, "1.500000", 8},
            {"%lf", {Double(1.5)}, kRoomy, "1.500000", 8},
            {"%Nf", {Double(1.5)}, kRoomy, "1.500000", 8},
            {"%wf", {Double(1.5)}, kRoomy, "1.500000", 8},
            // Flags after a width, repeated flags.
            {"%5-10f|", {Double(1.5)}, kRoomy, "1.500000  |", 11},
            {"%++++++++++++++.1f", {Double(1.5)}, kRoomy, "+1.5", 4},
    };
    ExpectCases(Target::kEngine, cases);
}

TEST(FormatFloat, BufferSizingAndSkippedDirectives) {
    const std::string digits161 = "1." + std::string(161, '0');
    const std::string digits162 = "1." + std::string(162, '0');
    const std::vector<FormatCase> cases = {
            {"%.161f", {Double(1.0)}, 200, digits161, 163},
            {"%.162f", {Double(1.0)}, 200, digits162, 164},
            {"%600f", {Double(1.5)}, 700, std::string(592, ' ') + "1.500000", 600},
            // A width equal to precision + margin (6 + 351) still renders in full:
            // the field and its terminator need one byte more than that size.
            {"%+357e", {Double(1.5)}, 400, std::string(344, ' ') + "+1.500000e+00", 357},
            {"%356e", {Double(1.5)}, 400, std::string(344, ' ') + "1.500000e+00", 356},
            {"%.200Lf", {LongDouble(1.0L)}, 300, "1." + std::string(200, '0'), 202},
            // Beyond the precision limit: nothing is written, and the value is
            // taken all the same, so the directives after it read their own.
            {"%.214748012f|%s|%d|%f",
             {Double(1.5), Ptr("ab"), Int(7), Double(2.5)},
             kRoomy,
             "|ab|7|2.500000",
             14},
            {"%.214743389Lf|%d|%Lf",
             {LongDouble(1.5L), Int(7), LongDouble(2.5L)},
             kRoomy,
             "|7|2.500000",
             11},
            {"%.*f|%s|%f",
             {Int(214748012), Double(1.5), Ptr("ab"), Double(2.5)},
             kRoomy,
             "|ab|2.500000",
             12},
            // A '*' width whose buffer would leave the int range is skipped the
            // same way.
            {"%*f|%d|%f",
             {Int(INT_MAX), Double(1.5), Int(7), Double(2.5)},
             kRoomy,
             "|7|2.500000",
             11},
            {"%*f|%s|%f",
             {Int(INT_MAX - 1), Double(1.5), Ptr("ab"), Double(2.5)},
             kRoomy,
             "|ab|2.500000",
             12},
            // Rendered text longer than the room left.
            {"%f", {Double(1.5)}, 5, "1.50", FORMAT_TRUNCATED},
            {"ab%f", {Double(1.5)}, 10, "ab1.50000", FORMAT_TRUNCATED},
            {"ab%f", {Double(1.5)}, 11, "ab1.500000", 10},
    };
    ExpectCases(Target::kEngine, cases);
}

TEST(FormatFloat, EveryRoomLeftIsUsedOrReportedFull) {
    const std::string full = "x=-1234.5678|";
    for (std::size_t capacity = 1; capacity <= full.size() + 1; ++capacity) {
        SCOPED_TRACE(capacity);
        int expected = capacity > full.size() ? static_cast<int>(full.size()) : FORMAT_TRUNCATED;
        ExpectOutcome(RunFormat(Target::kEngine, capacity, 0, "x=%.4f|", {Double(-1234.5678)}),
                      full.substr(0, capacity - 1), expected);
    }
}

// The right-justified field of a number that the engine renders goes out as
// one run: spaces, sign, zeros and digits in the C library's order, cut
// wherever the destination ends. Paddings of 32 bytes and just over, where
// the fill in front of the digits changes its method, the widest field the
// engine renders itself, and left-justified fields, whose padding follows the
// text.
TEST(FormatFloat, LaidOutFieldsAreCutWhereTheDestinationEnds) {
    struct Field {
        const char* format;
        double value;
    };
    const Field fields[] = {
            {"%+09.2f|", -1.5},
            {"%9.2f|", -1.5},
            {"% 012.3E|", 1234.5},
            {"%35.1f|", 2.5},
            {"%036.1f|", -2.5},
            {"%+36.1f|", 2.5},
            {"%036.1f|", 2.5},
            {"%+40.1e|", 2.5},
            {"%510.3f|", -3.25},
            {"%0510.1g|", 2.5},
            {"%-+12.3g|", 0.5},
            {"%-040.2f|", -1.25},
            // No width: the sign alone goes in front of the digits.
            {"%.2f|", -1.5},
            {"% e|", 2.5},
            {"%+g|", 0.25},
    };
    for (const Field& field : fields) {
        char expected[600];
        const int length = std::snprintf(expected, sizeof expected, field.format, field.value);
        ASSERT_GT(length, 0);
        ASSERT_LT(static_cast<std::size_t>(length), sizeof expected);
        for (std::size_t capacity = 1; capacity <= static_cast<std::size_t>(length) + 1;
             ++capacity) {
            SCOPED_TRACE(testing::Message() << field.format << " capacity " << capacity);
            const bool fits = capacity > static_cast<std::size_t>(length);
            ExpectOutcome(
                    RunFormat(Target::kEngine, capacity, 0, field.format, {Double(field.value)}),
                    std::string(expected, fits ? length : capacity - 1),
                    fits ? length : FORMAT_TRUNCATED);
        }
    }
}

// Directives that the engine renders itself: rounded as the C library rounds
// (exact ties to even), laid out as it lays them out, and each value read
// once, whether rendered here or left to the C library.
TEST(FormatFloat, RenderedByTheEngineAsByTheCLibrary) {
    const std::vector<FormatCase> cases = {
            {"%.0f|%.0f|%.0f", {Double(0.5), Double(1.5), Double(2.5)}, kRoomy, "0|2|2", 5},
            {"%.2f|%.2f", {Double(0.125), Double(0.375)}, kRoomy, "0.12|0.38", 9},
            {"%.3e", {Double(999950.0)}, kRoomy, "1.000e+06", 9},
            {"% 012.3E", {Double(1234.5)}, kRoomy, " 001.234E+03", 12},
            {"%-+9.1f|", {Double(2.25)}, kRoomy, "+2.2     |", 10},
            {"%08.3f", {Double(3.14159265)}, kRoomy, "0003.142", 8},
            {"%.2f", {Double(23.456)}, kRoomy, "23.46", 5},
            {"%10.4f", {Double(-17.25)}, kRoomy, "  -17.2500", 10},
            {"%e", {Double(0.000123456)}, kRoomy, "1.234560e-04", 12},
            {"%g", {Double(1234.5678)}, kRoomy, "1234.57", 7},
            {"%.17g|%.17f",
             {Double(0.1), Double(0.1)},
             kRoomy,
             "0.10000000000000001|0.10000000000000001",
             39},
            {"%+.1e|%d", {Double(-0.0), Int(7)}, kRoomy, "-0.0e+00|7", 10},
            {"%#.0e|%#g|%g|%G",
             {Double(3.0), Double(1.5), Double(0.0001), Double(0.00001)},
             kRoomy,
             "3.e+00|1.50000|0.0001|1E-05",
             27},
            {"%lf|%.1f", {Double(1.5), Double(2.5)}, kRoomy, "1.500000|2.5", 12},
            {"%*.*e|%d", {Int(-12), Int(2), Double(1.0), Int(7)}, kRoomy, "1.00e+00    |7", 14},
            // Left to the C library, with the value read once all the same.
            {"%e|%d", {Double(1e-300), Int(7)}, kRoomy, "1.000000e-300|7", 15},
            {"%.18f|%d", {Double(0.5), Int(7)}, kRoomy, "0.500000000000000000|7", 22},
            {"%f|%d", {Double(INFINITY), Int(7)}, kRoomy, "inf|7", 5},
            // The rendered text is cut where the destination ends.
            {"%010.3f", {Double(-3.14159)}, 6, "-0000", FORMAT_TRUNCATED},
    };
    ExpectCases(Target::kEngine, cases);
}

}  // namespace
}  // namespace format_test
