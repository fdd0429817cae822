// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstring>

#include "vantor.h"

namespace {

TEST(GetNoltVantorVersion, TextAndNumber) {
    const char* text = GetNoltVantorVersion(nullptr);
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("Zemrik Vantor V100R001C01SPC009B003", text);

    // Exactly the two bytes of the number change.
    uint16_t words[3] = {0xA5A5, 0xA5A5, 0xA5A5};
    EXPECT_EQ(text, GetNoltVantorVersion(&words[1]));
    EXPECT_EQ(1289, words[1]);
    EXPECT_EQ(0xA5A5, words[0]);
    EXPECT_EQ(0xA5A5, words[2]);
}

}  // namespace
