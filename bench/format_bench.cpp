// SPDX-License-Identifier: Apache-2.0
// Bounded formatting against the C library's snprintf, every side called
// through a volatile function pointer, on the same format, values and 512-byte
// destination. snprintf_s is given count = dest_size - 1, so every case runs
// the counted path with the output fitting.
//
// The peers that CMake found sit beside it: stb_sprintf's stbsp_snprintf, the
// Annex K library's snprintf_s and {fmt}'s format_to_n (terminated here, as
// the others terminate). Each side's output is checked against snprintf's
// before anything is timed; a side that differs on a case is reported on
// stderr and left out of that case.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "peers.h"
#include "vantor.h"

namespace {

int (*volatile floor_snprintf)(char*, size_t, const char*, ...) = std::snprintf;
int (*volatile bounded_snprintf_s)(char*, size_t, size_t, const char*, ...) = snprintf_s;
#if VANTOR_BENCH_HAVE_STB
int (*volatile stb_snprintf)(char*, int, const char*, ...) = stbsp_snprintf;
#endif
#if VANTOR_BENCH_HAVE_SAFEC
int (*volatile safec_snprintf_s)(char*, size_t, size_t, const char*, ...) = _snprintf_s_chk;
#endif

constexpr size_t kDestSize = 512;

const char kLiteral200[] =
        "camera fault report: sensor module did not answer on the control bus within its "
        "deadline; the pipeline keeps the last good frame and retries after the next vsync "
        "interval, and reports it only once....";
static_assert(sizeof(kLiteral200) - 1 == 200, "the literal case is 200 bytes");

const void* const kPointer = reinterpret_cast<const void*>(std::uintptr_t{0x7ffd12345678});

using FormatFn = int (*)(char* dest);

// Each case formats the same values for every side. fmt_format is the case
// in {fmt}'s syntax, or nullptr where it has none.
struct FormatCase {
    const char* name;
    FormatFn floor;
    FormatFn bounded;
    FormatFn stb;
    FormatFn safec;
    FormatFn fmt;
};

#if VANTOR_BENCH_HAVE_STB
#define STB_SIDE(...) \
    [](char* dest) { return stb_snprintf(dest, static_cast<int>(kDestSize), __VA_ARGS__); }
#else
#define STB_SIDE(...) nullptr
#endif
#if VANTOR_BENCH_HAVE_SAFEC
#define SAFEC_SIDE(...) \
    [](char* dest) { return safec_snprintf_s(dest, kDestSize, kSafecUnknownSize, __VA_ARGS__); }
#else
#define SAFEC_SIDE(...) nullptr
#endif
#if VANTOR_BENCH_HAVE_FMT
#define FMT_SIDE(fmt_format, ...) \
    [](char* dest) { return FmtFormat<kDestSize>(dest, fmt_format, __VA_ARGS__); }
#else
#define FMT_SIDE(fmt_format, ...) nullptr
#endif

#define FORMAT_CASE(name, fmt_format, ...)                                                        \
    {                                                                                             \
        name, [](char* dest) { return floor_snprintf(dest, kDestSize, __VA_ARGS__); },            \
                [](char* dest) {                                                                  \
                    return bounded_snprintf_s(dest, kDestSize, kDestSize - 1, __VA_ARGS__);       \
                },                                                                                \
                STB_SIDE(__VA_ARGS__), SAFEC_SIDE(__VA_ARGS__), FMT_SIDE(fmt_format, __VA_ARGS__) \
    }

const FormatCase kCases[] = {
        FORMAT_CASE("d", "{}", "%d", 123456),
        FORMAT_CASE("s", "{}", "%s", "camera-sensor-main"),
        FORMAT_CASE("cam_d_s_x", "cam {}: {} err={:x}", "cam %d: %s err=%x", 3, "actuator", 0xdead),
        FORMAT_CASE("left_s_d_lx", "{:<20}|{:5}|{:#x}", "%-20s|%5d|%#lx", "tof", 42, 0xfeedbeefUL),
        FORMAT_CASE("lld_llu", "{} {}", "%lld %llu", -1234567890123LL, 9876543210987ULL),
        FORMAT_CASE("p", "{}", "%p", kPointer),
        FORMAT_CASE("08.3f", "{:08.3f}", "%08.3f", 3.14159265),
        FORMAT_CASE(".2f", "{:.2f}", "%.2f", 23.456),
        FORMAT_CASE("10.4f", "{:10.4f}", "%10.4f", -17.25),
        FORMAT_CASE("e", "{:e}", "%e", 0.000123456),
        FORMAT_CASE("g", "{:g}", "%g", 1234.5678),
        FORMAT_CASE("literal200", kLiteral200, kLiteral200),
};

#undef FORMAT_CASE
#undef STB_SIDE
#undef SAFEC_SIDE
#undef FMT_SIDE

// True when side writes what snprintf writes and returns its length; a
// difference is reported once here.
bool SameAsFloor(const FormatCase& c, const char* impl, FormatFn side) {
    char want[kDestSize], got[kDestSize];
    std::memset(got, 0x7f, sizeof got);
    int want_len = c.floor(want);
    int got_len = side(got);
    if (got_len == want_len && std::memchr(got, '\0', sizeof got) != nullptr &&
        std::strcmp(got, want) == 0)
        return true;
    got[kDestSize - 1] = '\0';
    std::fprintf(stderr,
                 "vantor_bench: %s differs from snprintf on %s: \"%s\" (%d) for \"%s\" (%d); "
                 "left out\n",
                 impl, c.name, got, got_len, want, want_len);
    return false;
}

void Register(const FormatCase& c, const char* impl, FormatFn side) {
    if (side == nullptr) return;
    if (side != c.floor && !SameAsFloor(c, impl, side)) return;
    benchmark::RegisterBenchmark((std::string("snprintf/") + impl + "/" + c.name).c_str(),
                                 [=](benchmark::State& state) {
                                     char dest[kDestSize];
                                     for (auto _ : state) {
                                         benchmark::DoNotOptimize(side(dest));
                                         benchmark::ClobberMemory();
                                     }
                                 });
}

void RegisterFormats() {
    for (const FormatCase& c : kCases) {
        Register(c, "floor", c.floor);
        Register(c, "snprintf_s", c.bounded);
        Register(c, "stb", c.stb);
        Register(c, "safec", c.safec);
        Register(c, "fmt", c.fmt);
    }
}

const int kRegistered = (RegisterFormats(), 0);

}  // namespace
