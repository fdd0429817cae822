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

conversion_callers FoundByDlsym(void* handle) {
    conversion_callers callers{};
    callers.to_multibyte = reinterpret_cast<int (*)(char*, wchar_t)>(dlsym(handle, "wctomb"));
    callers.to_wide =
            reinterpret_cast<int (*)(wchar_t*, const char*, size_t)>(dlsym(handle, "mbtowc"));
    return callers;
}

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

struct CallerCase {
    const char* caller;
    conversion_callers callers;
    Owner reached;
    // A lookup through a handle starts at that object, not at the program.
    bool startsAtProgram;
};

class LoadedLater : public Utf8Test {
  protected:
    // Returns false when the wctomb checks of cases that start at the program
    // were left out.
    bool Expect(const char* stage, const std::vector<CallerCase>& cases) {
        const bool wctombTakenOver = ExecutableDefines("wctomb");
        for (const CallerCase& c : cases) {
            SCOPED_TRACE(std::string(stage) + ": " + c.caller);
            if (c.callers.to_wide == nullptr || c.callers.to_multibyte == nullptr) {
                ADD_FAILURE() << "not found";
                continue;
            }
            EXPECT_EQ(MbtowcOwner(c.callers.to_wide), c.reached)
                    << "mbtowc in " << ObjectOf(reinterpret_cast<void*>(c.callers.to_wide));
            if (!c.startsAtProgram || !wctombTakenOver) {
                EXPECT_EQ(WctombOwner(c.callers.to_multibyte), c.reached);
            }
        }
        return !wctombTakenOver;
    }
};

TEST_F(LoadedLater, ProgramKeepsTheCLibraryAndTheHandleGivesTheLibrary) {
    const conversion_callers program = {ProgramWctomb, ProgramMbtowc};
    bool wctombChecked = Expect(
            "before loading",
            {{"this program", program, Owner::kCLibrary, true},
             {"dlsym(RTLD_DEFAULT, ...)", FoundByDlsym(RTLD_DEFAULT), Owner::kCLibrary, true}});

    void* local = dlopen(CAMDORVEL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(local, nullptr) << dlerror();
    wctombChecked &= Expect(
            "loaded with RTLD_LOCAL",
            {{"this program", program, Owner::kCLibrary, true},
             {"dlsym(handle, ...)", FoundByDlsym(local), Owner::kLibrary, false},
             {"dlsym(RTLD_DEFAULT, ...)", FoundByDlsym(RTLD_DEFAULT), Owner::kCLibrary, true}});

    // The same object again, now in the global scope, behind the C library.
    void* global = dlopen(CAMDORVEL_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_EQ(global, local) << dlerror();
    wctombChecked &= Expect(
            "loaded with RTLD_GLOBAL",
            {{"this program", program, Owner::kCLibrary, true},
             {"dlsym(handle, ...)", FoundByDlsym(global), Owner::kLibrary, false},
             {"dlsym(RTLD_DEFAULT, ...)", FoundByDlsym(RTLD_DEFAULT), Owner::kCLibrary, true},
             {"a library linked to the library, loaded now",
              LoadCallers(CALLERS_VIA_LIBRARY, "interposition_callers_via_library"),
              Owner::kLibrary, true},
             {"a library built against libc alone, loaded now",
              LoadCallers(CALLERS_VIA_LIBC, "interposition_callers_via_libc"), Owner::kCLibrary,
              true},
             {"a library whose references carry no version, loaded now (libc comes first)",
              LoadCallers(CALLERS_UNVERSIONED, "interposition_callers_unversioned"),
              Owner::kCLibrary, true}});

    if (!wctombChecked) {
        GTEST_SKIP() << "wctomb checked through handles only: this executable defines wctomb "
                        "itself (in "
                     << ObjectOf(dlsym(RTLD_DEFAULT, "wctomb"))
                     << ", a sanitizer's interceptor), so every lookup that starts at the "
                        "program reaches that definition first, whatever version it names";
    }
}

}  // namespace
}  // namespace interposition
