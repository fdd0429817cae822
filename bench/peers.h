// SPDX-License-Identifier: Apache-2.0
// The peer libraries that the benchmark and the instruction-count driver set
// beside Vantor, each present when CMake found it (VANTOR_BENCH_HAVE_*).
// Only bench/ uses them.
#ifndef VANTOR_BENCH_PEERS_H
#define VANTOR_BENCH_PEERS_H

#include <cstddef>

#ifndef VANTOR_BENCH_HAVE_STB
#define VANTOR_BENCH_HAVE_STB 0
#endif
#ifndef VANTOR_BENCH_HAVE_SAFEC
#define VANTOR_BENCH_HAVE_SAFEC 0
#endif
#ifndef VANTOR_BENCH_HAVE_FMT
#define VANTOR_BENCH_HAVE_FMT 0
#endif

#if VANTOR_BENCH_HAVE_STB
extern "C" int stbsp_snprintf(char* buf, int count, const char* fmt, ...);
#endif

#if VANTOR_BENCH_HAVE_FMT
#include <fmt/format.h>

// {fmt} with a format string known only at run time, into kSize bytes and
// terminated as the others terminate. The printf format of the case, the
// third argument, is dropped. The other sides cannot see the format either:
// the library and stb_sprintf are compiled apart from the caller.
template <size_t kSize, typename... Args>
__attribute__((noinline)) int FmtFormat(char* dest, const char* format, const char*,
                                        const Args&... args) {
    // The format is opaque to the optimiser: as a constant it would be
    // propagated into this function and part of its parsing done at compile
    // time, which no format read at run time allows.
    __asm__("" : "+r"(format));
    auto result = fmt::format_to_n(dest, kSize - 1, fmt::runtime(format), args...);
    *result.out = '\0';
    return static_cast<int>(result.size);
}
#endif

#if VANTOR_BENCH_HAVE_SAFEC
// The Annex K library's own entry points. Its headers define memcpy_s,
// memset_s and snprintf_s as macros over these, which would collide with
// Vantor's functions of the same names, so they are declared here instead.
// The object sizes they take are passed as unknown: the checks that are left
// are the ones of the standard.
extern "C" {
int _memcpy_s_chk(void* dest, size_t dmax, const void* src, size_t slen, size_t destbos,
                  size_t srcbos);
int _memset_s_chk(void* dest, size_t dmax, int value, size_t n, size_t destbos);
int _snprintf_s_chk(char* dest, size_t dmax, size_t destbos, const char* fmt, ...);
}
constexpr size_t kSafecUnknownSize = static_cast<size_t>(-1);
#endif

#endif  // VANTOR_BENCH_PEERS_H
