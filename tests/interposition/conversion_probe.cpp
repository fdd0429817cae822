#include "conversion_probe.h"

#include <dlfcn.h>

#include <climits>
#include <cstring>

namespace interposition {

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

Owner WctombOwner(int (*toMultibyte)(char*, wchar_t)) {
    char out[MB_LEN_MAX] = {};
    // Both convert a character alike; a pointer that does not is no wctomb.
    if (toMultibyte(out, 0xE9) != 2 || std::memcmp(out, "\xC3\xA9", 2) != 0) {
        return Owner::kNeither;
    }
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
    if (toWide(&wc, "\xC3\xA9", 2) != 2 || wc != 0xE9) return Owner::kNeither;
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

bool ExecutableDefines(const char* name) {
    void* definition = dlsym(RTLD_DEFAULT, name);
    Dl_info self{};
    Dl_info found{};
    return definition != nullptr &&
           dladdr(reinterpret_cast<void*>(&ExecutableDefines), &self) != 0 &&
           dladdr(definition, &found) != 0 && self.dli_fbase == found.dli_fbase;
}

std::string ObjectOf(const void* address) {
    Dl_info info{};
    if (address == nullptr) return "(null)";
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "(unknown object)";
    return info.dli_fname;
}

void Utf8Test::SetUp() {
    utf8_ = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
    ASSERT_NE(utf8_, static_cast<locale_t>(0)) << "C.UTF-8 locale not available";
    previous_ = uselocale(utf8_);
}

void Utf8Test::TearDown() {
    if (utf8_ == static_cast<locale_t>(0)) return;
    uselocale(previous_);
    freelocale(utf8_);
}

}  // namespace interposition
