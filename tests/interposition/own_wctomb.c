/* SPDX-License-Identifier: Apache-2.0 */
/*
 * A wctomb of the program's own, which every reference to the name that the
 * dynamic linker resolves from the program reaches: it writes '#' for any
 * character and counts its calls.
 */
#include "own_wctomb.h"

#include <stdlib.h>
#include <wchar.h>

static int calls;

int wctomb(char *s, wchar_t wc) {
    (void)wc;
    ++calls;
    if (s == NULL) return 0;
    s[0] = '#';
    return 1;
}

int OwnWctombCalls(void) { return calls; }
