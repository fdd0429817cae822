// SPDX-License-Identifier: Apache-2.0
// Bounded copy, fill and string copy against the unchecked work they guard:
// memcpy, memset, and strnlen + memcpy + terminator. Every side is called
// through a volatile function pointer, so each iteration is one indirect call
// against one indirect call. The Annex K library's memcpy_s and memset_s sit
// beside them where CMake found it ("safec"). Every side's result is checked
// against the floor's before anything is timed; a side that differs is
// reported on stderr and left out of that case.
#include <benchmark/benchmark.h>
#include <string.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "peers.h"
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

#if VANTOR_BENCH_HAVE_SAFEC
int SafecCopy(void* dest, size_t dest_size, const void* src, size_t count) {
    return _memcpy_s_chk(dest, dest_size, src, count, kSafecUnknownSize, kSafecUnknownSize);
}
int SafecFill(void* dest, size_t dest_size, int fill, size_t count) {
    return _memset_s_chk(dest, dest_size, fill, count, kSafecUnknownSize);
}
#endif

Impl<CopyFn> copy_impls[] = {
        {"memcpy_s", memcpy_s},
        {"memcpy_sOptAsm", memcpy_sOptAsm},
        {"memcpy_sOptTc", memcpy_sOptTc},
#if VANTOR_BENCH_HAVE_SAFEC
        {"safec", SafecCopy},
#endif
};
Impl<FillFn> fill_impls[] = {
        {"memset_s", memset_s},
        {"memset_sOptAsm", memset_sOptAsm},
        {"memset_sOptTc", memset_sOptTc},
#if VANTOR_BENCH_HAVE_SAFEC
        {"safec", SafecFill},
#endif
};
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
        total = gap + pages * 4096;
        storage = static_cast<unsigned char*>(std::aligned_alloc(4096, total));
        std::memset(storage, 'v', total);
        source = storage + (aligned ? 0 : 3);
        dest = storage + gap + (aligned ? 0 : 1);
    }
    ~Buffers() { std::free(storage); }
    size_t total;
    unsigned char* storage;
    unsigned char* dest;
    const unsigned char* source;
};

// The source holds a counting pattern, the destination a sentinel; after one
// call the whole storage must read as after the floor's call.
bool CopiesLikeFloor(const Impl<CopyFn>& impl, size_t size, bool aligned) {
    Buffers want(size, aligned), got(size, aligned);
    for (size_t i = 0; i < size; ++i)
        const_cast<unsigned char*>(want.source)[i] = const_cast<unsigned char*>(got.source)[i] =
                static_cast<unsigned char>(i * 7 + 1);
    floor_memcpy(want.dest, want.source, size);
    int result = impl.fn(got.dest, size, got.source, size);
    if (result == 0 && std::memcmp(want.storage, got.storage, want.total) == 0) return true;
    std::fprintf(stderr, "vantor_bench: %s differs from memcpy on %zu bytes (%s); left out\n",
                 impl.name, size, aligned ? "aligned" : "unaligned");
    return false;
}

bool FillsLikeFloor(const Impl<FillFn>& impl, size_t size, bool aligned, int fill) {
    Buffers want(size, aligned), got(size, aligned);
    floor_memset(want.dest, fill, size);
    int result = impl.fn(got.dest, size, fill, size);
    if (result == 0 && std::memcmp(want.storage, got.storage, want.total) == 0) return true;
    std::fprintf(stderr,
                 "vantor_bench: %s differs from memset on %zu bytes of %#x (%s); left out\n",
                 impl.name, size, fill, aligned ? "aligned" : "unaligned");
    return false;
}

void RegisterCopies() {
    const size_t sizes[] = {1, 3, 7, 8, 12, 16, 24, 31, 32, 48, 64, 65, 256, 4096, 1 << 20};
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
                if (!CopiesLikeFloor(impl, size, aligned)) continue;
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

// Fills of 0 and of 0x5a, at an 8-byte aligned destination and one byte
// off it; the case names carry the value when it is not 0.
void RegisterFills() {
    const size_t sizes[] = {1, 3, 7, 8, 13, 16, 24, 31, 32, 33, 256, 4096};
    for (int fill : {0, 0x5a})
        for (bool aligned : {true, false}) {
            for (size_t size : sizes) {
                std::string kase = SizeName(size) + (aligned ? "/aligned" : "/unaligned") +
                                   (fill ? "/x5a" : "");
                benchmark::RegisterBenchmark(
                        Name("memset", "floor", kase).c_str(), [=](benchmark::State& state) {
                            Buffers b(size, aligned);
                            for (auto _ : state) {
                                benchmark::DoNotOptimize(floor_memset(b.dest, fill, size));
                                benchmark::ClobberMemory();
                            }
                            state.SetBytesProcessed(state.iterations() * size);
                        });
                for (const Impl<FillFn>& impl : fill_impls) {
                    const Impl<FillFn>* p = &impl;
                    if (!FillsLikeFloor(impl, size, aligned, fill)) continue;
                    benchmark::RegisterBenchmark(
                            Name("memset", impl.name, kase).c_str(), [=](benchmark::State& state) {
                                Buffers b(size, aligned);
                                for (auto _ : state) {
                                    benchmark::DoNotOptimize(p->fn(b.dest, size, fill, size));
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
