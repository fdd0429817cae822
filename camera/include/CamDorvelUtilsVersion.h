/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The version of libcamdorvel_utils that these headers belong to. The build
 * refuses to configure when it differs from the project's version, so the
 * library, its package files and camdorvel --version all carry this one.
 *
 * Plain macros: this header compiles as C and as C++.
 */
#ifndef CAMDORVEL_UTILS_VERSION_H
#define CAMDORVEL_UTILS_VERSION_H

#define CAMDORVEL_UTILS_VERSION_MAJOR 1
#define CAMDORVEL_UTILS_VERSION_MINOR 0
#define CAMDORVEL_UTILS_VERSION_PATCH 0
#define CAMDORVEL_UTILS_VERSION_STRING "1.0.0"

#endif /* CAMDORVEL_UTILS_VERSION_H */
