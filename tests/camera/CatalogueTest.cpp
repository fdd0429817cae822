// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "AllocationCounter.h"
#include "CamDorvelUtils.h"
#include "ExpectedCatalogue.h"

namespace {

TEST(CatalogueTest, EveryCataloguedNumberYieldsItsText) {
    for (const CatalogueEntry& entry : kExpectedCatalogue) {
        EXPECT_EQ(CamDorvelUtils::GetDorvelEventNoContent(entry.eventNo), entry.text)
                << entry.eventNo;
    }
}

TEST(CatalogueTest, UncataloguedNumbersYieldEmptyTextAndAddNothing) {
    const int uncatalogued[] = {927008004, 927009006, 927009011,  927003000, 927011040,
                                0,         -1,        -927009035, INT_MIN,   INT_MAX};
    for (int eventNo : uncatalogued) {
        EXPECT_EQ(CamDorvelUtils::GetDorvelEventNoContent(eventNo), "") << eventNo;
    }
    // The blocks still hold exactly the catalogued numbers afterwards.
    int found = 0;
    for (int blockStart : {927003000, 927008000, 927009000, 927011000}) {
        for (int eventNo = blockStart; eventNo < blockStart + 1000; ++eventNo) {
            if (!CamDorvelUtils::GetDorvelEventNoContent(eventNo).empty()) ++found;
        }
    }
    EXPECT_EQ(found, 22);
}

// A number no other lookup of this process has used, so a build that inserts
// on a miss cannot have inserted it earlier (repeated runs included).
int NeverLookedUpNumber() {
    static int next = 927100000;  // outside the four catalogue blocks
    return next++;
}

// A lookup allocates nothing but the returned copy, so a missing number is
// never inserted and the table is not rebuilt per call.
TEST(CatalogueTest, LookupAllocatesOnlyTheReturnedCopy) {
    if (!AllocationCounter::Available()) GTEST_SKIP() << kNewNotCounted;
    CamDorvelUtils::GetDorvelEventNoContent(927009035);  // the table is built by now
    struct {
        int eventNo;
        size_t allocations;
    } const cases[] = {
            {NeverLookedUpNumber(), 0},  // not catalogued: empty result
            {NeverLookedUpNumber(), 0},
            {927009034, 0},  // "ois shake" fits a string's inline buffer
            {927003020, 1},  // "camera load sensor moudle so fail" does not
    };
    for (const auto& c : cases) {
        size_t allocations;
        {
            AllocationCounter counter;
            const std::string text = CamDorvelUtils::GetDorvelEventNoContent(c.eventNo);
            allocations = counter.count();
        }
        EXPECT_EQ(allocations, c.allocations) << c.eventNo;
    }
}

}  // namespace
