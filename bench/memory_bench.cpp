// Bounded copy, fill and string copy against the unchecked work they guard:
// memcpy, memset, and strnlen + memcpy + terminator. Every side is called
// through a volatile function pointer, so each iteration is one indirect call
// against one indirect call.
#include <benchmark/benchmark.h>
#include <string.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vantor.h"

namespace {

using CopyFn = int (*)(void*, size_t, const void*, size_t);
using FillFn = int (*)(void*, size_t, int, size_t);
using StringCopyFn = int (*)(char*, size_t, const char*, size_t);

void* (*volatile floor_memcpy)(void*, const void*, size_t) = memcpy;
void* (*volatile floor_memset)(void*, int, size_t) = memset;

int FloorStringCopy(char* dest, size_t, const char* src, size_t count) {
    size_t len = strnlen(src, count);
    memcpy(dest, src, len);
    dest[len] = '\0';
    return 0;
}

template <typename Fn>
struct Impl {
    const char* name;
    Fn volatile fn;
};

Impl<CopyFn> copy_impls[] = {{"memcpy_s", memcpy_s},
                             {"memcpy_sOptAsm", memcpy_sOptAsm},
                             {"memcpy_sOptTc", memcpy_sOptTc}};
Impl<FillFn> fill_impls[] = {{"memset_s", memset_s},
                             {"memset_sOptAsm", memset_sOptAsm},
                             {"memset_sOptTc", memset_sOptTc}};
Impl<StringCopyFn> string_impls[] = {{"floor", FloorStringCopy}, {"strncpy_s", strncpy_s}};

std::string SizeName(size_t size) {
    if (size >= (1u << 20) && size % (1u << 20) == 0) return std::to_string(size >> 20) + "MiB";
    if (size >= 1024 && size % 1024 == 0) return std::to_string(size >> 10) + "KiB";
    return std::to_string(size);
}

std::string Name(const char* group, const char* impl, const std::string& kase) {
    return std::string(group) + "/" + impl + "/" + kase;
}

// One pair of buffers per size, shared by every impl of a case, so that all
// of them see the same addresses. The source starts on a page; the
// destination lies 2 KiB + 64 bytes past a page boundary after it, which
// keeps the two from aliasing in the low address bits. Unaligned cases move
// the destination by 1 and the source by 3 bytes.
struct Buffers {
    Buffers(size_t size, bool aligned) {
        size_t pages = (size + 4095) / 4096 + 1;
        size_t gap = pages * 4096 + 2048 + 64;
        storage = static_cast<unsigned char*>(std::aligned_alloc(4096, (gap + pages * 4096)));
        std::memset(storage, 'v', gap + pages * 4096);
        source = storage + (aligned ? 0 : 3);
        dest = storage + gap + (aligned ? 0 : 1);
    }
    ~Buffers() { std::free(storage); }
    unsigned char* storage;
    unsigned char* dest;
    const unsigned char* source;
};

void RegisterCopies() {
    const size_t sizes[] = {1, 7, 16, 31, 64, 65, 256, 4096, 1 << 20};
    for (bool aligned : {true, false}) {
        for (size_t size : sizes) {
            std::string kase = SizeName(size) + (aligned ? "/aligned" : "/unaligned");
            benchmark::RegisterBenchmark(
                    Name("memcpy", "floor", kase).c_str(), [=](benchmark::State& state) {
                        Buffers b(size, aligned);
                        for (auto _ : state) {
                            benchmark::DoNotOptimize(floor_memcpy(b.dest, b.source, size));
                            benchmark::ClobberMemory();
                        }
                        state.SetBytesProcessed(state.iterations() * size);
                    });
            for (const Impl<CopyFn>& impl : copy_impls) {
                const Impl<CopyFn>* p = &impl;
                benchmark::RegisterBenchmark(
                        Name("memcpy", impl.name, kase).c_str(), [=](benchmark::State& state) {
                            Buffers b(size, aligned);
                            for (auto _ : state) {
                                benchmark::DoNotOptimize(p->fn(b.dest, size, b.source, size));
                                benchmark::ClobberMemory();
                            }
                            state.SetBytesProcessed(state.iterations() * size);
                        });
            }
        }
    }
}

// Aligned fills use the value 0, which the variants store with wide moves;
// unaligned ones take their byte path.
void RegisterFills() {
    const size_t sizes[] = {1, 8, 13, 32, 33, 256, 4096};
    for (bool aligned : {true, false}) {
        for (size_t size : sizes) {
            std::string kase = SizeName(size) + (aligned ? "/aligned" : "/unaligned");
            benchmark::RegisterBenchmark(
                    Name("memset", "floor", kase).c_str(), [=](benchmark::State& state) {
                        Buffers b(size, aligned);
                        for (auto _ : state) {
                            benchmark::DoNotOptimize(floor_memset(b.dest, 0, size));
                            benchmark::ClobberMemory();
                        }
                        state.SetBytesProcessed(state.iterations() * size);
                    });
            for (const Impl<FillFn>& impl : fill_impls) {
                const Impl<FillFn>* p = &impl;
                benchmark::RegisterBenchmark(
                        Name("memset", impl.name, kase).c_str(), [=](benchmark::State& state) {
                            Buffers b(size, aligned);
                            for (auto _ : state) {
                                benchmark::DoNotOptimize(p->fn(b.dest, size, 0, size));
                                benchmark::ClobberMemory();
                            }
                            state.SetBytesProcessed(state.iterations() * size);
                        });
            }
        }
    }
}

// A source of length characters copied whole into a destination with room
// for its terminator; count equals length.
void RegisterStringCopies() {
    for (size_t length : {8, 64, 1024}) {
        for (const Impl<StringCopyFn>& impl : string_impls) {
            const Impl<StringCopyFn>* p = &impl;
            benchmark::RegisterBenchmark(
                    Name("strncpy", impl.name, SizeName(length)).c_str(),
                    [=](benchmark::State& state) {
                        std::string src(length, 's');
                        std::vector<char> dst(length + 1);
                        for (auto _ : state) {
                            benchmark::DoNotOptimize(
                                    p->fn(dst.data(), dst.size(), src.c_str(), length));
                            benchmark::ClobberMemory();
                        }
                        state.SetBytesProcessed(state.iterations() * length);
                    });
        }
    }
}

const bool registered = (RegisterCopies(), RegisterFills(), RegisterStringCopies(), true);

}  // namespace
