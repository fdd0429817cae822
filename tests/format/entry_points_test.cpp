// SPDX-License-Identifier: Apache-2.0
// The four entry points: argument checks, the capacity each hands the
// engine, and how the engine's result becomes a count or -1.
#include <gtest/gtest.h>

#include <string>

#include "format_harness.h"
#include "guarded_buffer.h"
#include "vantor.h"

namespace format_test {
namespace {

struct CountedCase {
    std::size_t destSize;
    std::size_t count;
    const char* format;
    std::vector<Arg> args;
    std::string expected;
    int result;
};

// snprintf_s and vsnprintf_s must agree on every row.
void ExpectCountedCases(const std::vector<CountedCase>& cases) {
    for (Target target : {Target::kSnprintfS, Target::kVsnprintfS}) {
        for (const CountedCase& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << TargetName(target) << " \"" << c.format << "\" dest_size " << c.destSize
                         << " count " << c.count);
            ExpectOutcome(RunFormat(target, c.destSize, c.count, c.format, c.args), c.expected,
                          c.result);
        }
    }
}

TEST(FormatEntryPoints, CountKeepsOrRefuses) {
    ExpectCountedCases({
            // count below dest_size: output beyond count is cut and kept.
            {10, 5, "%s", {Ptr("abcdefgh")}, "abcde", -1},
            {10, 5, "%s", {Ptr("abc")}, "abc", 3},
            {10, 5, "%s", {Ptr("abcde")}, "abcde", 5},
            {10, 9, "%s", {Ptr("abcdefghi")}, "abcdefghi", 9},
            {10, 0, "", {}, "", 0},
            {10, 0, "x", {}, "", -1},
            // count at or above dest_size: output that does not fit is refused.
            {10, 10, "%s", {Ptr("abcdefghij")}, "", -1},
            {10, 20, "%s", {Ptr("abcdefghij")}, "", -1},
            {10, 10, "%s", {Ptr("abc")}, "abc", 3},
            {10, 20, "%s", {Ptr("abc")}, "abc", 3},
            // A bad directive beyond the count is never reached; one right after
            // output that exactly reaches the count is.
            {10, 2, "abcd%y", {}, "ab", -1},
            {10, 2, "abc%y", {}, "", -1},
            {10, 2, "ab%y", {}, "", -1},
            {10, 5, "%y", {}, "", -1},
            {10, 20, "%y", {}, "", -1},
    });
}

TEST(FormatEntryPoints, RefusedOutputLeavesTheCutBytesBehindTheTerminator) {
    // dest_size 6, count 6: the engine fills five bytes and terminates; the
    // entry point then empties the string without clearing the rest.
    Outcome outcome = RunFormat(Target::kSnprintfS, 6, 6, "abcdefgh", {});
    EXPECT_TRUE(outcome.guardsIntact);
    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(outcome.dest, std::string("\0bcde\0", 6));
}

TEST(FormatEntryPoints, TruncatedFormsCutToTheDestination) {
    for (Target target : {Target::kTruncated, Target::kVTruncated}) {
        const std::vector<FormatCase> cases = {
                {"abcdef", {}, 4, "abc", 3}, {"abc", {}, 4, "abc", 3},
                {"ab", {}, 4, "ab", 2},      {"x", {}, 1, "", 0},
                {"", {}, 1, "", 0},          {"%d", {Int(123456)}, 4, "123", 3},
                {"ab%y", {}, 10, "", -1},    {"abcdef%y", {}, 4, "abc", 3},
        };
        ExpectCases(target, cases);
    }
}

TEST(FormatEntryPoints, AcceptTheLargestDestinationSize) {
    // Only the output is written, so a small buffer can stand for the
    // largest size that the checks accept.
    const std::size_t largest = 0x7FFFFFFF;
    for (Target target :
         {Target::kSnprintfS, Target::kVsnprintfS, Target::kTruncated, Target::kVTruncated}) {
        for (std::size_t count : {std::size_t{5}, largest - 1}) {
            SCOPED_TRACE(testing::Message() << TargetName(target) << " count " << count);
            ExpectOutcome(RunFormat(target, largest, count, "a%dc", {Int(2)}, 64), "a2c", 3);
        }
    }
}

TEST(FormatEntryPoints, RejectsBadArguments) {
    struct BadCall {
        const char* what;
        bool nullDest;
        std::size_t destSize;
        std::size_t count;
        const char* format;
        bool destReset;  // dest[0] becomes NUL; otherwise nothing is written
    };
    const BadCall calls[] = {
            {"null dest", true, 8, 4, "x", false},
            {"dest_size 0", false, 0, 4, "x", false},
            {"dest_size above the limit", false, 0x80000000u, 4, "x", false},
            {"dest_size wrapped negative", false, static_cast<std::size_t>(-1), 4, "x", false},
            {"null format", false, 8, 4, nullptr, true},
            {"count above the limit", false, 8, 0x7FFFFFFF, "x", true},
            {"count wrapped negative", false, 8, static_cast<std::size_t>(-1), "x", true},
    };
    for (const BadCall& call : calls) {
        for (bool counted : {true, false}) {
            if (!counted && call.count != 4) continue;  // the truncated forms take no count
            for (bool viaList : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << call.what << (counted ? " snprintf_s" : " truncated")
                             << (viaList ? " (va_list)" : ""));
                Target target = counted ? (viaList ? Target::kVsnprintfS : Target::kSnprintfS)
                                        : (viaList ? Target::kVTruncated : Target::kTruncated);
                vantor_test::GuardedBuffer buffer(8);
                char* dest = call.nullDest ? nullptr : buffer.data();
                int result =
                        CallFormat(target, dest, call.destSize, call.count, call.format, {Int(1)});
                EXPECT_EQ(result, -1);
                std::string expected = buffer.Untouched();
                if (call.destReset) expected[0] = '\0';
                EXPECT_EQ(buffer.Contents(), expected);
                EXPECT_TRUE(buffer.GuardsIntact());
            }
        }
    }
}

}  // namespace
}  // namespace format_test
