// SPDX-License-Identifier: Apache-2.0
#include "conversion_probe.h"

#include <dlfcn.h>

#include <climits>
#include <cstring>

namespace interposition {

// Lets gtest print an Owner as words when the EXPECT_EQ in ExpectReached fails.
std::ostream& operator<<(std::ostream& out, Owner owner) {
    switch (owner) {
        case Owner::kLibrary:
            return out << "libcamdorvel_utils";
        case Owner::kCLibrary:
            return out << "the C library";
        case Owner::kNeither:
            break;
    }
    return out << "neither";
}

const char* NameOf(Conversion conversion) {
    return conversion == Conversion::kWctomb ? "wctomb" : "mbtowc";
}

// gtest finds this by argument-dependent lookup and shows the test parameter by name instead of as
// raw bytes.
void PrintTo(Conversion conversion, std::ostream* out) { *out << NameOf(conversion); }

Owner WctombOwner(int (*toMultibyte)(char*, wchar_t)) {
    char out[MB_LEN_MAX] = {};
    // Both convert a character alike; a pointer that does not is no wctomb.
    if (toMultibyte(out, 0xE9) != 2 || std::memcmp(out, "\xC3\xA9", 2) != 0) {
        return Owner::kNeither;
    }
    // Asked only after the conversion has passed, because the null answer alone proves little: a
    // wctomb that writes '#' and returns 1 has already been turned away as kNeither.
    switch (toMultibyte(nullptr, L'A')) {
        case 1:
            return Owner::kLibrary;
        case 0:
            return Owner::kCLibrary;
        default:
            return Owner::kNeither;
    }
}

Owner MbtowcOwner(int (*toWide)(wchar_t*, const char*, size_t)) {
    wchar_t wc = 0;
    // U+00E9 is C3 A9 in UTF-8, so a working mbtowc consumes 2 bytes here and ends with no partial
    // character pending.
    if (toWide(&wc, "\xC3\xA9", 2) != 2 || wc != 0xE9) return Owner::kNeither;
    // The answer is held, not judged yet: returning now would leave C3 pending in the function's
    // hidden state and spoil the next conversion made through it.
    const int incomplete = toWide(&wc, "\xC3", 1);
    // Both keep the first byte, so the second completes the character and
    // leaves the state as it was. A null text would not do for this one:
    // mbrtowc reads it as a NUL byte, which does not complete the sequence.
    if (toWide(&wc, "\xA9", 1) != 1 || wc != 0xE9) return Owner::kNeither;
    switch (incomplete) {
        case -2:
            return Owner::kLibrary;
        case -1:
            return Owner::kCLibrary;
        default:
            return Owner::kNeither;
    }
}

// A name that dlsym does not find leaves a null member, which ExpectReached reports as "not
// found".
conversion_callers FoundByDlsym(void* handle) {
    conversion_callers callers{};
    callers.to_multibyte = reinterpret_cast<int (*)(char*, wchar_t)>(dlsym(handle, "wctomb"));
    callers.to_wide =
            reinterpret_cast<int (*)(wchar_t*, const char*, size_t)>(dlsym(handle, "mbtowc"));
    return callers;
}

// Two addresses belong to the same loaded object when dladdr gives them the same base, so this
// function's own address stands for the executable it is linked into. A name not found, or a
// failed dladdr, gives false.
bool ExecutableDefines(const char* name) {
    void* definition = dlsym(RTLD_DEFAULT, name);
    Dl_info self{};
    Dl_info found{};
    return definition != nullptr &&
           dladdr(reinterpret_cast<void*>(&ExecutableDefines), &self) != 0 &&
           dladdr(definition, &found) != 0 && self.dli_fbase == found.dli_fbase;
}

namespace {

// The file a code address lies in, for messages.
std::string ObjectOf(const void* address) {
    Dl_info info{};
    if (address == nullptr) return "(null)";
    // A std::string must not be built from a null dli_fname.
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "(unknown object)";
    return info.dli_fname;
}

}  // namespace

void ConversionTest::SetUp() {
#ifndef __GLIBC__
    // Skipping returns from SetUp with utf8_ still zero; gtest runs TearDown even so, which is why
    // that checks utf8_ first.
    GTEST_SKIP() << "the rows are glibc's: its loader, and references versioned GLIBC_*";
#endif
    utf8_ = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
    ASSERT_NE(utf8_, static_cast<locale_t>(0)) << "C.UTF-8 locale not available";
    previous_ = uselocale(utf8_);
}

void ConversionTest::TearDown() {
    if (utf8_ == static_cast<locale_t>(0)) return;
    // The thread must leave the locale before it is freed.
    uselocale(previous_);
    freelocale(utf8_);
}

void ConversionTest::ExpectReached(const char* stage, const std::vector<CallerCase>& cases) {
    const Conversion conversion = GetParam();
    const bool takenOver = ExecutableDefines(NameOf(conversion));
    for (const CallerCase& c : cases) {
        if (c.startsAtProgram && takenOver) continue;
        const void* function = conversion == Conversion::kWctomb
                                       ? reinterpret_cast<const void*>(c.callers.to_multibyte)
                                       : reinterpret_cast<const void*>(c.callers.to_wide);
        // Calling a null pointer would crash the test, so the case fails here and the remaining
        // ones still run.
        if (function == nullptr) {
            ADD_FAILURE() << stage << ": " << c.caller << ": not found";
            continue;
        }
        const Owner reached = conversion == Conversion::kWctomb
                                      ? WctombOwner(c.callers.to_multibyte)
                                      : MbtowcOwner(c.callers.to_wide);
        EXPECT_EQ(reached, c.reached)
                << stage << ": " << c.caller << " (calls into " << ObjectOf(function) << ")";
    }
}

// GTEST_SKIP returns from this helper only, not from the test that calls it, so tests call it
// last, after ExpectReached has checked the handle cases.
void ConversionTest::SkipWhereTakenOver() {
    const char* name = NameOf(GetParam());
    if (!ExecutableDefines(name)) return;
    GTEST_SKIP() << name << " checked through handles only: this executable defines " << name
                 << " itself (in " << ObjectOf(dlsym(RTLD_DEFAULT, name))
                 << ", a sanitizer's interceptor), so every lookup that starts at the program "
                    "reaches that definition first, whatever version it names";
}

// Becomes the last part of the test name, as in Conversions/LinkedProgram.<test>/wctomb, so it
// must differ between parameters.
std::string ConversionName(const testing::TestParamInfo<Conversion>& info) {
    return NameOf(info.param);
}

}  // namespace interposition
