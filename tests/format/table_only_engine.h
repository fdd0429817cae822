/* SPDX-License-Identifier: Apache-2.0 */
/* The engine of table_only_engine.c and its copy of the parse tables. */
#ifndef VANTOR_TESTS_FORMAT_TABLE_ONLY_ENGINE_H
#define VANTOR_TESTS_FORMAT_TABLE_ONLY_ENGINE_H

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

int TableOnlyVsnprintf(char *dest, size_t capacity, const char *format, va_list args);
extern const unsigned char TABLE_ONLY_FORMAT_TABLES[];

#ifdef __cplusplus
}
#endif

#endif
