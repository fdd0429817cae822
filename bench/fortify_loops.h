// SPDX-License-Identifier: Apache-2.0
// The fortify group's loops, built twice into vantor_bench: by
// fortify_bench.cpp under _FORTIFY_SOURCE (impl "fortified") and by
// fortify_floor.cpp with the fortified header off (impl "floor"), so the two
// sides differ in the header alone. The calls are direct, as in a caller's
// code: a call through a function pointer is never fortified.
//
// Cases: "unknown", a destination whose object the compiler cannot see;
// "known", a local array with a dest_size read at run time; "constant", the
// same array with its sizeof. Each iteration reads the run-time size and
// destination again, so that a check cannot be hoisted out of the loop.
#ifndef VANTOR_BENCH_FORTIFY_LOOPS_H
#define VANTOR_BENCH_FORTIFY_LOOPS_H

#include <benchmark/benchmark.h>

#include <string>

#include "vantor.h"

namespace {

char unknown_object[64];
char* volatile unknown_destination = unknown_object;
volatile size_t run_time_size = 64;
const char source[64] = "camera-sensor-main, camera-sensor-wide, camera-sensor-tele";

void CopyUnknown(benchmark::State& state) {
    for (auto _ : state) {
        int rc = memcpy_s(unknown_destination, run_time_size, source, 16);
        benchmark::DoNotOptimize(rc);
    }
}

void CopyKnown(benchmark::State& state) {
    char object[64];
    for (auto _ : state) {
        int rc = memcpy_s(object, run_time_size, source, 16);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(object);
}

void CopyConstant(benchmark::State& state) {
    char object[64];
    for (auto _ : state) {
        int rc = memcpy_s(object, sizeof object, source, 16);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(object);
}

void FormatUnknown(benchmark::State& state) {
    for (auto _ : state) {
        int rc = snprintf_s(unknown_destination, run_time_size, 63, "%d", 123456);
        benchmark::DoNotOptimize(rc);
    }
}

void FormatKnown(benchmark::State& state) {
    char object[64];
    for (auto _ : state) {
        int rc = snprintf_s(object, run_time_size, 63, "%d", 123456);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(object);
}

void FormatConstant(benchmark::State& state) {
    char object[64];
    for (auto _ : state) {
        int rc = snprintf_s(object, sizeof object, 63, "%d", 123456);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(object);
}

void RegisterFortifyLoops(const char* impl) {
    const struct {
        const char* kase;
        void (*loop)(benchmark::State&);
    } loops[] = {
            {"memcpy_s-unknown", CopyUnknown},   {"memcpy_s-known", CopyKnown},
            {"memcpy_s-constant", CopyConstant}, {"snprintf_s-unknown", FormatUnknown},
            {"snprintf_s-known", FormatKnown},   {"snprintf_s-constant", FormatConstant},
    };
    for (const auto& loop : loops)
        benchmark::RegisterBenchmark((std::string("fortify/") + impl + "/" + loop.kase).c_str(),
                                     loop.loop);
}

}  // namespace

#endif  // VANTOR_BENCH_FORTIFY_LOOPS_H
