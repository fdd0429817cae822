/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The engine compiled a second time, with literal text walked through the
 * parse table byte by byte as well, under names of its own so that it sits
 * beside the library's engine in one executable.
 */
#define VANTOR_FORMAT_TABLE_ONLY 1
#define SecVsnprintfImpl TableOnlyVsnprintf
#define SecFormatFloat TableOnlyFormatFloat
#define FORMAT_TABLES TABLE_ONLY_FORMAT_TABLES

#include "secvsnprintf.c"
