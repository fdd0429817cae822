/* SPDX-License-Identifier: Apache-2.0 */
/*
 * One source, built into three libraries that differ only in what they are
 * linked against; CALLERS_ENTRY names each library's entry point.
 */
/* The fortified headers may turn the calls into inline wrappers. */
#undef _FORTIFY_SOURCE

#include "callers.h"

#include <stdlib.h>

static int to_multibyte(char *s, wchar_t wc) { return wctomb(s, wc); }

static int to_wide(wchar_t *pwc, const char *s, size_t n) { return mbtowc(pwc, s, n); }

const struct conversion_callers *CALLERS_ENTRY(void) {
    static const struct conversion_callers callers = {to_multibyte, to_wide};
    return &callers;
}
