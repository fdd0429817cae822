// Bounded formatting against the C library's snprintf, both called through a
// volatile function pointer, on the same format, values and 512-byte
// destination. snprintf_s is given count = dest_size - 1, so every case runs
// the counted path with the output fitting.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "vantor.h"

namespace {

int (*volatile floor_snprintf)(char*, size_t, const char*, ...) = std::snprintf;
int (*volatile bounded_snprintf_s)(char*, size_t, size_t, const char*, ...) = snprintf_s;

constexpr size_t kDestSize = 512;

const char kLiteral200[] =
        "camera fault report: sensor module did not answer on the control bus within its "
        "deadline; the pipeline keeps the last good frame and retries after the next vsync "
        "interval, and reports it only once....";
static_assert(sizeof(kLiteral200) - 1 == 200, "the literal case is 200 bytes");

const void* const kPointer = reinterpret_cast<const void*>(std::uintptr_t{0x7ffd12345678});

// Each case formats the same values for both sides.
struct FormatCase {
    const char* name;
    int (*floor)(char* dest);
    int (*bounded)(char* dest);
};

#define FORMAT_CASE(name, ...)                                                              \
    {                                                                                       \
        name, [](char* dest) { return floor_snprintf(dest, kDestSize, __VA_ARGS__); },      \
                [](char* dest) {                                                            \
                    return bounded_snprintf_s(dest, kDestSize, kDestSize - 1, __VA_ARGS__); \
                }                                                                           \
    }

const FormatCase kCases[] = {
        FORMAT_CASE("d", "%d", 123456),
        FORMAT_CASE("s", "%s", "camera-sensor-main"),
        FORMAT_CASE("cam_d_s_x", "cam %d: %s err=%x", 3, "actuator", 0xdead),
        FORMAT_CASE("left_s_d_lx", "%-20s|%5d|%#lx", "tof", 42, 0xfeedbeefUL),
        FORMAT_CASE("lld_llu", "%lld %llu", -1234567890123LL, 9876543210987ULL),
        FORMAT_CASE("p", "%p", kPointer),
        FORMAT_CASE("08.3f", "%08.3f", 3.14159),
        FORMAT_CASE("literal200", kLiteral200),
};

#undef FORMAT_CASE

void RegisterFormats() {
    for (const FormatCase& c : kCases) {
        const FormatCase* p = &c;
        benchmark::RegisterBenchmark((std::string("snprintf/floor/") + c.name).c_str(),
                                     [=](benchmark::State& state) {
                                         char dest[kDestSize];
                                         for (auto _ : state) {
                                             benchmark::DoNotOptimize(p->floor(dest));
                                             benchmark::ClobberMemory();
                                         }
                                     });
        benchmark::RegisterBenchmark((std::string("snprintf/snprintf_s/") + c.name).c_str(),
                                     [=](benchmark::State& state) {
                                         char dest[kDestSize];
                                         for (auto _ : state) {
                                             benchmark::DoNotOptimize(p->bounded(dest));
                                             benchmark::ClobberMemory();
                                         }
                                     });
    }
}

const int kRegistered = (RegisterFormats(), 0);

}  // namespace
