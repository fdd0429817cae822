// A program built against an installed libcamdorvel_utils: one call into each
// half of the library.
#include <CamDorvelUtils.h>
#include <vantor.h>

#include <cstdio>

int main() {
    std::string text = CamDorvelUtils::GetDorvelEventNoContent(927009035);
    char copy[32];
    if (memcpy_s(copy, sizeof(copy), text.c_str(), text.size() + 1) != RESULT_OK) {
        return 1;
    }
    std::printf("%s\n", copy);
    return 0;
}
