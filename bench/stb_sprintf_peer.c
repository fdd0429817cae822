/* SPDX-License-Identifier: Apache-2.0 */
/* stb_sprintf's implementation, compiled once for the benchmark. */
#define STB_SPRINTF_IMPLEMENTATION
#include <stb_sprintf.h>
