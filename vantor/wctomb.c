/* SPDX-License-Identifier: Apache-2.0 */
/*
 * wctomb and mbtowc: thin wrappers of wcrtomb and mbrtowc with a null state
 * pointer, so the C library's internal conversion state is used. Exported
 * under the standard names, they reach only the callers that the dynamic
 * linker binds to this library's definitions, not every caller in a process;
 * vantor.h lists which, and the two visible differences from the C library's.
 */
/* The fortified headers define these two as inline wrappers; the definitions
 * below must be the only ones. */
#undef _FORTIFY_SOURCE

#include <stdlib.h>
#include <wchar.h>

#include "secvsnprintf_internal.h"
#include "vantor.h"

VANTOR_API int wctomb(char *s, wchar_t wc) { return SecWideToMultibyte(s, wc); }

VANTOR_API int mbtowc(wchar_t *pwc, const char *s, size_t n) {
    return (int)mbrtowc(pwc, s, n, NULL);
}
