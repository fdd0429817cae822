/* SPDX-License-Identifier: Apache-2.0 */
/*
 * Counting memcpy and memset: call_counting.c defines both in the test
 * executable, where the dynamic linker prefers them to the C library's for
 * every library's calls too; they count while counting is on and forward to
 * the C library's own. Under AddressSanitizer the runtime owns the two and
 * the instrumented library calls the runtime's versions directly, so the
 * hooks are left out and the tests that need them are skipped.
 */
#ifndef TESTS_MEMORY_CALL_COUNTING_H
#define TESTS_MEMORY_CALL_COUNTING_H

#include <stddef.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CALL_COUNTING_UNAVAILABLE 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CALL_COUNTING_UNAVAILABLE 1
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct library_calls {
    size_t memcpy_calls;
    size_t memset_calls;
};

void start_counting(void);
struct library_calls stop_counting(void);

#ifdef __cplusplus
}
#endif

#endif
