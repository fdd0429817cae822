// SPDX-License-Identifier: Apache-2.0
// A program not linked to libcamdorvel_utils loads it with dlopen: its own
// calls keep the C library's wctomb and mbtowc, the library's definitions are
// reached through the handle, and libraries loaded later get the definition
// that their references name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "callers.h"
#include "conversion_probe.h"

namespace interposition {
namespace {

int ProgramWctomb(char* s, wchar_t wc) { return wctomb(s, wc); }
int ProgramMbtowc(wchar_t* pwc, const char* s, size_t n) { return mbtowc(pwc, s, n); }

conversion_callers LoadCallers(const char* path, const char* entry) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        ADD_FAILURE() << dlerror();
        return {};
    }
    using Entry = const conversion_callers* (*)();
    const Entry get = reinterpret_cast<Entry>(dlsym(handle, entry));
    if (get == nullptr) {
        ADD_FAILURE() << path << ": no " << entry;
        return {};
    }
    return *get();
}

class LoadedLater : public ConversionTest {};

// The stages build on each other and hold again when repeated in the same
// process: once loaded, the library stays loaded and global.
TEST_P(LoadedLater, ProgramKeepsTheCLibraryAndTheHandleGivesTheLibrary) {
    const conversion_callers program = {ProgramWctomb, ProgramMbtowc};
    ExpectReached("before loading", {{"this program", program, Owner::kCLibrary, true},
                                     {"dlsym(RTLD_DEFAULT, ...)", FoundByDlsym(RTLD_DEFAULT),
                                      Owner::kCLibrary, true}});

    void* local = dlopen(CAMDORVEL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(local, nullptr) << dlerror();
    ExpectReached(
            "loaded with RTLD_LOCAL",
            {{"this program", program, Owner::kCLibrary, true},
             {"dlsym(handle, ...)", FoundByDlsym(local), Owner::kLibrary, false},
             {"dlsym(RTLD_DEFAULT, ...)", FoundByDlsym(RTLD_DEFAULT), Owner::kCLibrary, true}});

    // The same object again, now in the global scope, behind the C library.
    void* global = dlopen(CAMDORVEL_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_EQ(global, local) << dlerror();
    ExpectReached("loaded with RTLD_GLOBAL",
                  {{"this program", program, Owner::kCLibrary, true},
                   {"dlsym(handle, ...)", FoundByDlsym(global), Owner::kLibrary, false},
                   {"dlsym(RTLD_DEFAULT, ...)", FoundByDlsym(RTLD_DEFAULT), Owner::kCLibrary, true},
                   {"a library linked to the library, loaded now",
                    LoadCallers(CALLERS_VIA_LIBRARY, "interposition_callers_via_library"),
                    Owner::kLibrary, true},
                   {"a library built against libc alone, loaded now",
                    LoadCallers(CALLERS_VIA_LIBC, "interposition_callers_via_libc"),
                    Owner::kCLibrary, true},
                   {"a library whose references carry no version, loaded now (libc comes first)",
                    LoadCallers(CALLERS_UNVERSIONED, "interposition_callers_unversioned"),
                    Owner::kCLibrary, true}});
    SkipWhereTakenOver();
}

INSTANTIATE_TEST_SUITE_P(Conversions, LoadedLater,
                         testing::Values(Conversion::kWctomb, Conversion::kMbtowc), ConversionName);

}  // namespace
}  // namespace interposition
