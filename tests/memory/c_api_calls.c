/* SPDX-License-Identifier: Apache-2.0 */
/*
 * Calls of the copy, fill and string functions through vantor.h, built as
 * C11 and, by c_api_cxx.cpp, as C++, both with -pedantic. Each check that
 * fails is counted and the first one's line kept, so the test can say which.
 */
#include <stdint.h>
#include <string.h>

/* The calls below include a dest_size beyond the buffer on purpose (the
 * unchecked size of memcpy_sOptTc); the fortified header would warn of it. */
#define VANTOR_NO_FORTIFY
#include "vantor.h"

#ifndef C_API_ENTRY
#define C_API_ENTRY vantor_calls_from_c
#endif

#ifdef __cplusplus
extern "C" {
#endif
int C_API_ENTRY(int *first_failed_line);
#ifdef __cplusplus
}
#endif

#define CHECK(cond)                                       \
    do {                                                  \
        if (!(cond)) {                                    \
            if (!failures) *first_failed_line = __LINE__; \
            failures++;                                   \
        }                                                 \
    } while (0)

int C_API_ENTRY(int *first_failed_line) {
    int failures = 0;
    uint16_t number = 0;
    unsigned char buf[16 + 2];
    char text[8 + 2];
    const char *version;

    *first_failed_line = 0;

    version = GetNoltVantorVersion(&number);
    CHECK(number == 1289);
    CHECK(strcmp(version, "Zemrik Vantor V100R001C01SPC009B003") == 0);

    memset(buf, 0xEE, sizeof buf);
    CHECK(memcpy_s(buf + 1, 16, "0123456789abcdef", 16) == RESULT_OK);
    CHECK(memcmp(buf + 1, "0123456789abcdef", 16) == 0 && buf[0] == 0xEE && buf[17] == 0xEE);
    CHECK(memcpy_sOptAsm(buf + 1, 16, "xyz", 3) == RESULT_OK && memcmp(buf + 1, "xyz3", 4) == 0);
    CHECK(memcpy_sOptTc(buf + 1, (size_t)MAX_MEM_LEN + 1, "uv", 2) == RESULT_OK);
    CHECK(memcpy_s(buf + 1, 16, buf + 2, 4) == RESULT_OVERLAP_CLEARED && buf[16] == 0 &&
          buf[17] == 0xEE);
    CHECK(memcpy_s(NULL, 16, "a", 1) == RESULT_INVALID);

    memset(buf, 0xEE, sizeof buf);
    CHECK(memset_s(buf + 1, 16, 'q', 17) == RESULT_RANGE_CLEARED && buf[16] == 'q' &&
          buf[17] == 0xEE);
    CHECK(memset_sOptAsm(buf + 1, 16, 0, 16) == RESULT_OK && buf[1] == 0 && buf[16] == 0);
    CHECK(memset_sOptTc(buf + 1, 0, 0, 0) == RESULT_OK);
    CHECK(buf[0] == 0xEE && buf[17] == 0xEE);

    memset(text, 'z', sizeof text);
    CHECK(strncpy_s(text + 1, 8, "vantor", 8) == RESULT_OK && strcmp(text + 1, "vantor") == 0);
    CHECK(text[8] == 'z' && text[0] == 'z');
    CHECK(strncpy_s(text + 1, 4, "vantor", 8) == RESULT_RANGE_CLEARED && text[1] == '\0');
    CHECK(strncpy_error(text + 1, 8, "ok", 2) == RESULT_OK);
    return failures;
}
