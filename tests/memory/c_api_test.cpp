// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

// No header declares these two, so the test does. Both come from c_api_calls.c, where C_API_ENTRY
// gives each language's build its own symbol name.
extern "C" int vantor_calls_from_c(int* first_failed_line);
extern "C" int vantor_calls_from_cxx(int* first_failed_line);

namespace {

TEST(VantorHeader, CallsFromC) {
    int line = 0;
    EXPECT_EQ(0, vantor_calls_from_c(&line)) << "first failed check at c_api_calls.c:" << line;
}

TEST(VantorHeader, CallsFromCxx) {
    int line = 0;
    EXPECT_EQ(0, vantor_calls_from_cxx(&line)) << "first failed check at c_api_calls.c:" << line;
}

}  // namespace
