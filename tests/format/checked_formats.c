/* SPDX-License-Identifier: Apache-2.0 */
/*
 * Compiled, never run: with VANTOR_CHECK_FORMATS the compiler checks the
 * formats handed to the four formatting functions.
 *   (default)       standard directives must build under -Wformat -Werror;
 *   MISMATCH        an argument of the wrong type must be diagnosed;
 *   ENGINE_EXTRAS   without the checks, the engine's own directives build.
 */
#ifndef ENGINE_EXTRAS
#define VANTOR_CHECK_FORMATS
#endif
#include <stdarg.h>
#include <stddef.h>

#include "vantor.h"

int FormatStandard(char *dest, size_t size, long long big, void *pointer) {
    int written = snprintf_s(dest, size, size - 1, "%d %-5s %5.2f %lld %zu %p %#x %c %%", 1, "a",
                             1.5, big, size, pointer, 255u, 'c');
    written +=
            snprintf_truncated_s(dest, size, "%.*s|%hhu|%Le", 2, "abc", (unsigned char)200, 1.0L);
#ifdef MISMATCH
    written += snprintf_s(dest, size, size - 1, "%d", "not an int");
#endif
#ifdef ENGINE_EXTRAS
    written += snprintf_s(dest, size, size - 1, "%I64d %5-d %C %S", big, 3, 'w', L"wide");
#endif
    return written;
}
