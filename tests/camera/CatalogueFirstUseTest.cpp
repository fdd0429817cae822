// The catalogue's first use. Each case runs in a child forked before this
// process made any lookup, so the table there is really still unbuilt.
#include <gtest/gtest.h>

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

// The table is built by the first lookup, not when the library is loaded:
// the first lookup allocates (at least a node per entry), the next does not.
void BuildOnFirstLookup() {
    size_t first;
    size_t second;
    {
        AllocationCounter counter;
        CamDorvelUtils::GetDorvelEventNoContent(927008004);
        first = counter.count();
    }
    {
        AllocationCounter counter;
        CamDorvelUtils::GetDorvelEventNoContent(927008004);
        second = counter.count();
    }
    std::fprintf(stderr, "first lookup: %zu allocations, second: %zu\n", first, second);
    std::exit(first >= kCatalogueSize && second == 0 ? 0 : 1);
}

TEST(CatalogueFirstUseDeathTest, TableIsBuiltByTheFirstLookup) {
    if (!AllocationCounter::Available()) GTEST_SKIP() << "the sanitizer owns operator new";
    EXPECT_EXIT(BuildOnFirstLookup(), testing::ExitedWithCode(0), "");
}

// Threads released together all make the first lookup; every one of them
// must see the complete table.
void ConcurrentFirstLookups() {
    constexpr int kThreads = 16;
    std::atomic<int> waiting{0};
    std::atomic<bool> released{false};
    std::vector<std::vector<std::string>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++waiting;
            while (!released.load(std::memory_order_acquire)) std::this_thread::yield();
            // Each thread starts at a different row.
            for (size_t k = 0; k < kCatalogueSize; ++k) {
                const CatalogueEntry& entry = kExpectedCatalogue[(t + k) % kCatalogueSize];
                results[t].push_back(CamDorvelUtils::GetDorvelEventNoContent(entry.eventNo));
            }
            results[t].push_back(CamDorvelUtils::GetDorvelEventNoContent(927008004));
        });
    }
    while (waiting.load() < kThreads) std::this_thread::yield();
    released.store(true, std::memory_order_release);
    for (std::thread& thread : threads) thread.join();

    int wrong = 0;
    for (int t = 0; t < kThreads; ++t) {
        for (size_t k = 0; k < kCatalogueSize; ++k) {
            const CatalogueEntry& entry = kExpectedCatalogue[(t + k) % kCatalogueSize];
            if (results[t][k] != entry.text) {
                std::fprintf(stderr, "thread %d: %d gave '%s'\n", t, entry.eventNo,
                             results[t][k].c_str());
                ++wrong;
            }
        }
        if (!results[t][kCatalogueSize].empty()) ++wrong;
    }
    std::exit(wrong == 0 ? 0 : 1);
}

TEST(CatalogueFirstUseDeathTest, ConcurrentFirstLookupsAllSeeTheWholeTable) {
    EXPECT_EXIT(ConcurrentFirstLookups(), testing::ExitedWithCode(0), "");
}

}  // namespace
