// SPDX-License-Identifier: Apache-2.0
// Tells by behaviour whose wctomb or mbtowc a function pointer reaches: this
// library's wrappers of wcrtomb and mbrtowc answer differently from the C
// library's functions in two cases.
#ifndef INTERPOSITION_CONVERSION_PROBE_H
#define INTERPOSITION_CONVERSION_PROBE_H

#include <gtest/gtest.h>
#include <locale.h>

#include <cstddef>
#include <cwchar>
#include <ostream>
#include <string>
#include <vector>

#include "callers.h"

namespace interposition {

enum class Owner { kLibrary, kCLibrary, kNeither };

std::ostream& operator<<(std::ostream& out, Owner owner);

enum class Conversion { kWctomb, kMbtowc };

const char* NameOf(Conversion conversion);
void PrintTo(Conversion conversion, std::ostream* out);

// wctomb(NULL, wc): this library's answers 1, the C library's 0 (UTF-8
// keeps no shift state).
Owner WctombOwner(int (*toMultibyte)(char*, wchar_t));

// mbtowc on the first byte of a two-byte sequence: this library's answers
// -2 (incomplete), the C library's -1.
Owner MbtowcOwner(int (*toWide)(wchar_t*, const char*, size_t));

// The pair as found by dlsym on a handle, or on RTLD_DEFAULT.
conversion_callers FoundByDlsym(void* handle);

struct CallerCase {
    const char* caller;
    conversion_callers callers;
    Owner reached;
    // A lookup through a handle starts at that object, not at the program.
    bool startsAtProgram;
};

// True when the executable itself defines the name, as a sanitizer's
// interceptor does: every lookup that starts at the program reaches it first,
// whatever version it names.
bool ExecutableDefines(const char* name);

// Runs each test with one of the two conversions under a UTF-8 locale, set
// for the test's thread only (both probes need it).
class ConversionTest : public testing::TestWithParam<Conversion> {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Checks which definition each case reaches. Where the executable defines
    // the function itself, only the cases looked up through a handle are
    // checked, and the test is then marked skipped with the reason.
    void ExpectReached(const char* stage, const std::vector<CallerCase>& cases);
    void SkipWhereTakenOver();

  private:
    locale_t utf8_ = static_cast<locale_t>(0);
    locale_t previous_ = static_cast<locale_t>(0);
};

std::string ConversionName(const testing::TestParamInfo<Conversion>& info);

}  // namespace interposition

#endif  // INTERPOSITION_CONVERSION_PROBE_H
