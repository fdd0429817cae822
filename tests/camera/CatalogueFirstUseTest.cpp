// SPDX-License-Identifier: Apache-2.0
// The catalogue's first use. Each case runs in a child forked before this
// process made any lookup, so the table there is really still unbuilt.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "CamDorvelUtils.h"
#include "ExpectedCatalogue.h"

namespace {

constexpr size_t kCatalogueSize = sizeof(kExpectedCatalogue) / sizeof(kExpectedCatalogue[0]);

// Numbers that are not catalogued, each looked up at most once per process.
constexpr int kFirstMiss = 927008004;
constexpr int kSecondMiss = 927008006;
constexpr int kThreadMissBase = 927008100;  // one per thread from here

// The table is built by the first lookup, not when the library is loaded:
// the first lookup allocates (at least a node per entry), the next does not.
// The second looks up another missing number, which a build that inserts on
// a miss would have to allocate for.
void BuildOnFirstLookup() {
    size_t first;
    size_t second;
    {
        AllocationCounter counter;
        CamDorvelUtils::GetDorvelEventNoContent(kFirstMiss);
        first = counter.count();
    }
    {
        AllocationCounter counter;
        CamDorvelUtils::GetDorvelEventNoContent(kSecondMiss);
        second = counter.count();
    }
    std::fprintf(stderr, "first lookup: %zu allocations, second: %zu\n", first, second);
    std::exit(first >= kCatalogueSize && second == 0 ? 0 : 1);
}

TEST(CatalogueFirstUseDeathTest, TableIsBuiltByTheFirstLookup) {
    if (!AllocationCounter::Available()) GTEST_SKIP() << kNewNotCounted;
    EXPECT_EXIT(BuildOnFirstLookup(), testing::ExitedWithCode(0), "");
}

// The allocations of one first lookup (of a missing number) made alone, in a
// child of this still unbuilt process. Returns -1 when the child failed.
long OneBuildAllocations() {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        size_t count;
        {
            AllocationCounter counter(AllocationCounter::Scope::kAllThreads);
            CamDorvelUtils::GetDorvelEventNoContent(kThreadMissBase);
            count = counter.count();
        }
        _exit(write(ends[1], &count, sizeof(count)) == sizeof(count) ? 0 : 1);
    }
    close(ends[1]);
    size_t count;
    const bool got = read(ends[0], &count, sizeof(count)) == sizeof(count);
    close(ends[0]);
    int status;
    const bool exited =
            waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return got && exited ? static_cast<long>(count) : -1;
}

// Threads released together all make the first lookup; every one of them
// must see the complete table, and together they build it once: as many
// allocations, summed over all threads, as one first lookup made alone.
void ConcurrentFirstLookups() {
    constexpr int kThreads = 16;
    const bool counted = AllocationCounter::Available();
    const long oneBuild = counted ? OneBuildAllocations() : 0;
    std::atomic<int> waiting{0};
    std::atomic<bool> released{false};
    std::atomic<int> firstLookupsDone{0};
    std::atomic<bool> countTaken{false};
    std::vector<std::vector<std::string>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++waiting;
            while (!released.load(std::memory_order_acquire)) std::this_thread::yield();
            // A miss returns an empty string, so this lookup allocates only
            // for the table.
            const std::string miss = CamDorvelUtils::GetDorvelEventNoContent(kThreadMissBase + t);
            ++firstLookupsDone;
            while (!countTaken.load(std::memory_order_acquire)) std::this_thread::yield();
            results[t].push_back(miss);
            // Each thread starts at a different row.
            for (size_t k = 0; k < kCatalogueSize; ++k) {
                const CatalogueEntry& entry = kExpectedCatalogue[(t + k) % kCatalogueSize];
                results[t].push_back(CamDorvelUtils::GetDorvelEventNoContent(entry.eventNo));
            }
        });
    }
    while (waiting.load() < kThreads) std::this_thread::yield();
    size_t allThreads;
    {
        AllocationCounter counter(AllocationCounter::Scope::kAllThreads);
        released.store(true, std::memory_order_release);
        while (firstLookupsDone.load() < kThreads) std::this_thread::yield();
        allThreads = counter.count();
    }
    countTaken.store(true, std::memory_order_release);
    for (std::thread& thread : threads) thread.join();

    int wrong = 0;
    if (counted && static_cast<long>(allThreads) != oneBuild) {
        std::fprintf(stderr, "concurrent first lookups: %zu allocations, one build alone: %ld\n",
                     allThreads, oneBuild);
        ++wrong;
    }
    for (int t = 0; t < kThreads; ++t) {
        if (!results[t][0].empty()) ++wrong;
        for (size_t k = 0; k < kCatalogueSize; ++k) {
            const CatalogueEntry& entry = kExpectedCatalogue[(t + k) % kCatalogueSize];
            if (results[t][k + 1] != entry.text) {
                std::fprintf(stderr, "thread %d: %d gave '%s'\n", t, entry.eventNo,
                             results[t][k + 1].c_str());
                ++wrong;
            }
        }
    }
    std::exit(wrong == 0 ? 0 : 1);
}

TEST(CatalogueFirstUseDeathTest, ConcurrentFirstLookupsAllSeeTheWholeTable) {
    EXPECT_EXIT(ConcurrentFirstLookups(), testing::ExitedWithCode(0), "");
}

}  // namespace
