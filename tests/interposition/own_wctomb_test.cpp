// SPDX-License-Identifier: Apache-2.0
// A program that defines wctomb itself (own_wctomb.c). Its own calls reach
// that definition, but the engine's wide output converts inside the library
// and writes the characters themselves, whatever the program defines.
#include "own_wctomb.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "vantor.h"

namespace {

// The program's own call, to show that its definition is the one the name
// reaches from here.
int ProgramWctomb(char* s, wchar_t wc) { return std::wctomb(s, wc); }

struct WideCase {
    const char* format;
    const wchar_t* text;  // for %ls; its first character for %lc
    const char* expected;
};

TEST(OwnWctomb, EngineWideOutputDoesNotReachTheProgramsDefinition) {
    char probe[8] = {};
    const int before = OwnWctombCalls();
    ASSERT_EQ(ProgramWctomb(probe, L'A'), 1);
    ASSERT_EQ(probe[0], '#') << "the program's wctomb is not the one its calls reach";
    ASSERT_EQ(OwnWctombCalls(), before + 1);

    const std::vector<WideCase> cases = {
            {"[%lc]", L"A", "[A]"},
            {"[%3lc|%-3lc]", L"z", "[  z|z  ]"},
            {"[%ls]", L"sensor", "[sensor]"},
            {"[%.2ls|%S]", L"ab", "[ab|ab]"},
    };
    const int calls = OwnWctombCalls();
    for (const WideCase& c : cases) {
        SCOPED_TRACE(c.format);
        char out[32];
        std::memset(out, 0x5a, sizeof out);
        int length;
        if (std::strstr(c.format, "lc") != nullptr) {
            length = snprintf_s(out, sizeof out, sizeof out - 1, c.format,
                                static_cast<wint_t>(c.text[0]), static_cast<wint_t>(c.text[0]));
        } else {
            length = snprintf_s(out, sizeof out, sizeof out - 1, c.format, c.text, c.text);
        }
        EXPECT_EQ(length, static_cast<int>(std::strlen(c.expected)));
        EXPECT_STREQ(out, c.expected);
    }
    EXPECT_EQ(OwnWctombCalls(), calls) << "the engine called the program's wctomb";
}

// In a UTF-8 locale a character beyond ASCII takes its multibyte form, as the
// C library converts it.
TEST(OwnWctomb, EngineConvertsInTheCurrentLocale) {
    const char* saved = std::setlocale(LC_CTYPE, nullptr);
    const std::string restore = saved != nullptr ? saved : "C";
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr &&
        std::setlocale(LC_CTYPE, "en_US.UTF-8") == nullptr) {
        GTEST_SKIP() << "no UTF-8 locale is installed";
    }
    char out[16];
    int length = snprintf_s(out, sizeof out, sizeof out - 1, "[%lc]", static_cast<wint_t>(0xe9));
    std::setlocale(LC_CTYPE, restore.c_str());
    EXPECT_EQ(length, 4);
    EXPECT_STREQ(out, "[\xc3\xa9]");
}

}  // namespace
