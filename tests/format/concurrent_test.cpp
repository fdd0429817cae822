// SPDX-License-Identifier: Apache-2.0
// The formatting functions keep no state between calls: threads formatting at
// once, through every entry point and the floating-point and wide paths, each
// get exactly what one thread alone gets.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "vantor.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 2000;

// What one round writes, for a thread and a round, through each entry point;
// a destination too small for the line checks the truncation path as well.
struct RoundOutput {
    std::string counted;
    int countedResult;
    std::string truncated;
    int truncatedResult;
    std::string cut;
    int cutResult;
};

RoundOutput FormatRound(int thread, int round) {
    static const char kFormat[] = "cam %d: %s err=%#x %08.3f %.*e|%5c|%-6s|%I64d|%lc";
    const char* const names[] = {"sensor_a", "vcm_b", "tof", ""};
    const char* name = names[(thread + round) % 4];
    double value = thread * 1000.0 + round / 7.0;
    long long wide = (static_cast<long long>(thread) << 40) - round;
    // Plain ASCII, which converts in any locale; it goes through wctomb.
    wint_t letter = static_cast<wint_t>(L'a' + thread);

    RoundOutput out;
    char line[160];
    out.countedResult =
            snprintf_s(line, sizeof(line), sizeof(line) - 1, kFormat, thread, name, round, value,
                       round % 9, value, 'A' + thread, name, wide, letter);
    out.counted = line;
    out.truncatedResult =
            snprintf_truncated_s(line, sizeof(line), kFormat, thread, name, round, value, round % 9,
                                 value, 'A' + thread, name, wide, letter);
    out.truncated = line;
    char small[24];
    out.cutResult = snprintf_truncated_s(small, sizeof(small), kFormat, thread, name, round, value,
                                         round % 9, value, 'A' + thread, name, wide, letter);
    out.cut = small;
    return out;
}

TEST(ConcurrentFormatting, ThreadsGetWhatOneThreadGets) {
    // Expected lines, made on this thread before any other starts.
    std::vector<std::vector<RoundOutput>> expected(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        for (int r = 0; r < kRounds; ++r) expected[t].push_back(FormatRound(t, r));
    }
    // The counted form agrees with the C library on this format's shared part.
    char reference[160];
    std::snprintf(reference, sizeof(reference), "cam %d: %s err=%#x %08.3f", 3, "vcm_b", 2,
                  3000.0 + 2 / 7.0);
    ASSERT_EQ(0, expected[3][2].counted.compare(0, std::string(reference).size(), reference));

    std::atomic<int> ready{0};
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            for (int r = 0; r < kRounds; ++r) {
                RoundOutput got = FormatRound(t, r);
                const RoundOutput& want = expected[t][r];
                if (got.counted != want.counted || got.countedResult != want.countedResult ||
                    got.truncated != want.truncated ||
                    got.truncatedResult != want.truncatedResult || got.cut != want.cut ||
                    got.cutResult != want.cutResult) {
                    ++mismatches[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(0, mismatches[t]) << "thread " << t;
    EXPECT_EQ(23, expected[0][0].cutResult);
}

}  // namespace
