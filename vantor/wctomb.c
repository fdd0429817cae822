/* SPDX-License-Identifier: Apache-2.0 */
/*
 * wctomb and mbtowc: thin wrappers of wcrtomb and mbrtowc with a null state
 * pointer, so the C library's internal conversion state is used. Exported
 * under the standard names, they stand in for the C library's own in every
 * process that loads this library (see vantor.h for the two visible
 * differences).
 */
/* The fortified headers define these two as inline wrappers; the definitions
 * below must be the only ones. */
#undef _FORTIFY_SOURCE

#include <stdlib.h>
#include <wchar.h>

#include "vantor.h"

VANTOR_API int wctomb(char *s, wchar_t wc) { return (int)wcrtomb(s, wc, NULL); }

VANTOR_API int mbtowc(wchar_t *pwc, const char *s, size_t n) {
    return (int)mbrtowc(pwc, s, n, NULL);
}
