/* SPDX-License-Identifier: Apache-2.0 */
/*
 * Callers of wctomb and mbtowc that live in libraries of their own: how each
 * library is linked decides which definitions its references bind to.
 */
#ifndef INTERPOSITION_CALLERS_H
#define INTERPOSITION_CALLERS_H

#include <stddef.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

struct conversion_callers {
    int (*to_multibyte)(char *s, wchar_t wc);              /* calls wctomb */
    int (*to_wide)(wchar_t *pwc, const char *s, size_t n); /* calls mbtowc */
};

/* Linked against libcamdorvel_utils, which comes ahead of libc. */
const struct conversion_callers *interposition_callers_via_library(void);
/* Linked against libc alone: references versioned to the C library. */
const struct conversion_callers *interposition_callers_via_libc(void);
/* Linked against no C library: references without a version. */
const struct conversion_callers *interposition_callers_unversioned(void);

#ifdef __cplusplus
}
#endif

#endif /* INTERPOSITION_CALLERS_H */
