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

#include "callers.h"

namespace interposition {

enum class Owner { kLibrary, kCLibrary, kNeither };

std::ostream& operator<<(std::ostream& out, Owner owner);

// wctomb(NULL, wc): this library's answers 1, the C library's 0 (UTF-8
// keeps no shift state).
Owner WctombOwner(int (*toMultibyte)(char*, wchar_t));

// mbtowc on the first byte of a two-byte sequence: this library's answers
// -2 (incomplete), the C library's -1.
Owner MbtowcOwner(int (*toWide)(wchar_t*, const char*, size_t));

// True when the executable itself defines the name, as a sanitizer's
// interceptor does: every lookup that starts at the program reaches it first.
bool ExecutableDefines(const char* name);

// The file a code address lies in, for messages.
std::string ObjectOf(const void* address);

// Both probes need a UTF-8 locale, set here for the test's thread only.
class Utf8Test : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

  private:
    locale_t utf8_ = static_cast<locale_t>(0);
    locale_t previous_ = static_cast<locale_t>(0);
};

}  // namespace interposition

#endif  // INTERPOSITION_CONVERSION_PROBE_H
