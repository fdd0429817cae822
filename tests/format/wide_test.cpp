// SPDX-License-Identifier: Apache-2.0
// Wide characters and strings go out through the engine's own conversion
// (wcrtomb, as this library's wctomb does); this program, linked against the
// library, reaches the library's wctomb and mbtowc in place of the C library's.
#include <gtest/gtest.h>
#include <locale.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "format_harness.h"
#include "vantor.h"

namespace format_test {
namespace {

using namespace std::string_literals;

// Runs each test under a UTF-8 locale on this thread only.
class WideFormat : public testing::Test {
  protected:
    void SetUp() override {
        utf8_ = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
        ASSERT_NE(utf8_, static_cast<locale_t>(0)) << "C.UTF-8 locale not available";
        previous_ = uselocale(utf8_);
    }
    void TearDown() override {
        if (utf8_ == static_cast<locale_t>(0)) return;
        uselocale(previous_);
        freelocale(utf8_);
    }

  private:
    locale_t utf8_ = static_cast<locale_t>(0);
    locale_t previous_ = static_cast<locale_t>(0);
};

constexpr std::size_t kRoomy = 64;
const wchar_t kEAcute = 0xE9;  // two bytes in UTF-8
// Beyond Unicode, so no C library has a multibyte form for it: glibc and
// bionic both refuse it. (A lone surrogate such as 0xD800 is refused by
// glibc, but bionic's wcrtomb encodes it in three bytes.)
const wchar_t kUnconvertible = static_cast<wchar_t>(-1);

TEST_F(WideFormat, CharactersAndStrings) {
    static const wchar_t hello[] = L"h\u00e9llo";
    const std::vector<FormatCase> cases = {
            {"%lc", {Int(kEAcute)}, kRoomy, "\xC3\xA9", 2},
            {"%C", {Int(kEAcute)}, kRoomy, "\xC3\xA9", 2},
            {"%wc", {Int(kEAcute)}, kRoomy, "\xC3\xA9", 2},
            {"%lc", {Int(0)}, kRoomy, "\0"s, 1},
            {"%ls", {Ptr(hello)}, kRoomy, "h\xC3\xA9llo", 6},
            {"%S", {Ptr(hello)}, kRoomy, "h\xC3\xA9llo", 6},
            {"%ws", {Ptr(hello)}, kRoomy, "h\xC3\xA9llo", 6},
            {"%ls", {Ptr(nullptr)}, kRoomy, "(null)", 6},
            {"%.3S", {Ptr(nullptr)}, kRoomy, "(nu", 3},
            {"%.2ls", {Ptr(hello)}, kRoomy, "h\xC3\xA9", 3},
            {"%.0ls", {Ptr(hello)}, kRoomy, "", 0},
            // Width counts characters, not bytes.
            {"%5ls", {Ptr(L"\u00e9")}, kRoomy, "    \xC3\xA9", 6},
            {"%-3lc|", {Int(kEAcute)}, kRoomy, "\xC3\xA9  |", 5},
            {"%05lc", {Int('a')}, kRoomy, "    a", 5},
            // Cut inside a multibyte sequence.
            {"%lc", {Int(kEAcute)}, 2, "\xC3", FORMAT_TRUNCATED},
            {"a%ls", {Ptr(hello)}, 4, "ah\xC3", FORMAT_TRUNCATED},
    };
    ExpectCases(Target::kEngine, cases);
}

TEST_F(WideFormat, UnconvertibleCharacterIsAFailureNotAFullDestination) {
    static const wchar_t bad[] = {L'a', kUnconvertible, L'b', 0};
    const std::vector<FormatCase> cases = {
            {"%lc", {Int(kUnconvertible)}, kRoomy, "", FORMAT_FAILED},
            {"ab%lc", {Int(kUnconvertible)}, 3, "", FORMAT_FAILED},
            {"%ls", {Ptr(bad)}, kRoomy, "", FORMAT_FAILED},
            {"%5ls", {Ptr(bad)}, kRoomy, "", FORMAT_FAILED},
            {"abc%lc", {Int(kUnconvertible)}, 3, "", FORMAT_FAILED},
            // Once a byte has found no room the bad character is never reached.
            {"abcd%lc", {Int(kUnconvertible)}, 3, "ab", FORMAT_TRUNCATED},
    };
    ExpectCases(Target::kEngine, cases);
    const std::vector<FormatCase> truncatedCases = {{"ab%lc", {Int(kUnconvertible)}, 8, "", -1}};
    ExpectCases(Target::kTruncated, truncatedCases);
}

TEST_F(WideFormat, WctombWrapsWcrtomb) {
    char out[MB_LEN_MAX] = {};
    EXPECT_EQ(wctomb(out, L'A'), 1);
    EXPECT_EQ(out[0], 'A');
    EXPECT_EQ(wctomb(out, kEAcute), 2);
    EXPECT_EQ(std::string(out, 2), "\xC3\xA9");
    EXPECT_EQ(wctomb(out, kUnconvertible), -1);
    // wcrtomb's answer for a null buffer, not the standard's statefulness.
    EXPECT_EQ(wctomb(nullptr, L'A'), 1);
}

TEST_F(WideFormat, MbtowcWrapsMbrtowc) {
    wchar_t wc = 0;
    EXPECT_EQ(mbtowc(&wc, "\xC3\xA9z", 3), 2);
    EXPECT_EQ(wc, kEAcute);
    EXPECT_EQ(mbtowc(&wc, "A", 1), 1);
    EXPECT_EQ(wc, L'A');
    EXPECT_EQ(mbtowc(&wc, "", 1), 0);
    EXPECT_EQ(mbtowc(&wc, "\xFF", 1), -1);
    mbtowc(nullptr, nullptr, 0);  // an invalid sequence leaves the shared state undefined
    // An incomplete sequence answers -2 and keeps its first byte in the
    // shared state, so the rest completes it.
    EXPECT_EQ(mbtowc(&wc, "\xC3", 1), -2);
    EXPECT_EQ(mbtowc(&wc, "\xA9", 1), 1);
    EXPECT_EQ(wc, kEAcute);
}

}  // namespace
}  // namespace format_test
