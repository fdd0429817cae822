// SPDX-License-Identifier: Apache-2.0
// A program built against an installed libcamdorvel_utils: the version of
// the headers it found, and one call into each half of the library.
#include <CamDorvelUtils.h>
#include <CamDorvelUtilsVersion.h>
#include <vantor.h>

#include <cstdio>

int main() {
    std::string text = CamDorvelUtils::GetDorvelEventNoContent(927009035);
    char copy[32];
    if (memcpy_s(copy, sizeof(copy), text.c_str(), text.size() + 1) != RESULT_OK) {
        return 1;
    }
    std::printf("camdorvel_utils %s: %s\n", CAMDORVEL_UTILS_VERSION_STRING, copy);
    return 0;
}
