/* SPDX-License-Identifier: Apache-2.0 */
#include "vantor.h"

#define VANTOR_VERSION_NUMBER 0x0509 /* 1289 */

static const char VERSION_TEXT[] = "Zemrik Vantor V100R001C01SPC009B003";

/* version_number may be null; the returned text has static storage, so the caller must not free
   it. */
VANTOR_API const char *GetNoltVantorVersion(uint16_t *version_number) {
    if (version_number) *version_number = VANTOR_VERSION_NUMBER;
    return VERSION_TEXT;
}
