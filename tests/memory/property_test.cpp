// SPDX-License-Identifier: Apache-2.0
// Randomized checks of every copy, fill and string function against oracles
// written from the rules alone: with a fixed seed, pointers into one guarded
// arena (so overlaps, touching ranges and alignments vary) and sizes at the
// boundaries, each call's result and every arena byte are compared with the
// oracle's. A draw whose allowed effect would reach outside the usable arena
// (a reset of a declared size larger than the arena, a copy past its end) is
// drawn again, so no call is ever handed a buffer smaller than the rules let
// it touch.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "arena.h"
#include "vantor.h"

namespace {

constexpr size_t kUsable = 256;
constexpr int kCallsPerFunction = 100000;

// A pointer into the arena as an offset, or null.
struct Ptr {
    bool null;
    size_t offset;
};

// The oracle's verdict: the result, and the bytes of the usable arena it
// reads and writes. Writes are applied to the model by apply().
struct Verdict {
    int result = RESULT_OK;
    bool fits = true;  // every byte read or written lies in the usable arena
};

// An unsigned type twice as wide as size_t, so that the sum of two sizes
// never wraps: 64 bits where size_t has 32 (a 32-bit target has no 128-bit
// integer), 128 bits where it has 64.
#if SIZE_MAX <= UINT32_MAX
using WideSize = uint64_t;
#else
using WideSize = unsigned __int128;
#endif

// Half-open byte ranges [a, a + n) and [b, b + m) intersect.
bool Intersect(size_t a, WideSize n, size_t b, WideSize m) {
    WideSize lo = a > b ? a : b;
    WideSize hi_a = a + n, hi_b = b + m;
    return lo < (hi_a < hi_b ? hi_a : hi_b);
}

bool InArena(const Ptr& p, WideSize n) { return !p.null && p.offset + n <= kUsable; }

class Draw {
  public:
    explicit Draw(uint64_t seed) : rng_(seed) {}
    size_t Below(size_t n) { return static_cast<size_t>(rng_() % n); }
    bool OneIn(size_t n) { return Below(n) == 0; }

    // Counts near the inline limits, small and arena-sized counts, and the
    // huge values at the limits.
    size_t Count() {
        switch (Below(10)) {
            case 0:
                return 0;
            case 1:
                return 1 + Below(8);
            case 2:
                return 30 + Below(6);
            case 3:
                return 62 + Below(5);
            case 4:
                return Below(kUsable + 2);
            case 5:
                return MAX_MEM_LEN - 1 + Below(3);
            case 6:
                return SIZE_MAX - Below(2);
            default:
                return 1 + Below(40);
        }
    }

    // A destination size relative to count, small, arena-sized or huge.
    size_t DestSize(size_t count) {
        switch (Below(12)) {
            case 0:
                return 0;
            case 1:
                return 1;
            case 2:
                return count - 1;
            case 3:
            case 4:
                return count;
            case 5:
                return count + 1;
            case 6:
                return MAX_MEM_LEN;
            case 7:
                return MAX_MEM_LEN + 1;
            case 8:
                return SIZE_MAX;
            default:
                return Below(kUsable + 2);
        }
    }

    Ptr Dest() {
        if (OneIn(20)) return {true, 0};
        return {false, Below(kUsable)};
    }

    // Often at, next to or touching dest, so that overlaps of every kind come up.
    Ptr Source(const Ptr& dest, size_t count) {
        if (OneIn(20)) return {true, 0};
        if (dest.null || OneIn(3)) return {false, Below(kUsable)};
        long base = static_cast<long>(dest.offset);
        long small = static_cast<long>(count < kUsable ? count : Below(kUsable));
        long shifts[] = {0,
                         small,
                         -small,
                         small - 1,
                         -(small - 1),
                         1,
                         -1,
                         static_cast<long>(Below(64)) - 32};
        long offset = base + shifts[Below(8)];
        if (offset < 0 || offset >= static_cast<long>(kUsable)) return {false, Below(kUsable)};
        return {false, static_cast<size_t>(offset)};
    }

    int Fill() {
        const int special[] = {0, 255, -1, 0x1FF, 256, 0x41};
        if (OneIn(2)) return special[Below(6)];
        return static_cast<int>(rng_());
    }

    uint32_t Seed() { return static_cast<uint32_t>(rng_()); }

  private:
    std::mt19937_64 rng_;
};

unsigned char* At(Arena& arena, const Ptr& p) { return p.null ? nullptr : arena.at(p.offset); }

// --- memory copy -----------------------------------------------------------

// Accepted: count > 0, dest_size within the limit (unless the variant has
// none), both pointers given, count <= dest_size, ranges disjoint. Refused:
// size, dest, src, count, overlap, in that order; the resets zero dest_size
// bytes.
Verdict CopyOracle(bool limited, Ptr dest, size_t dest_size, Ptr src, size_t count, Arena& arena) {
    Verdict v;
    bool overlap = !dest.null && !src.null && Intersect(dest.offset, count, src.offset, count);
    bool accepted = count > 0 && (!limited || dest_size <= MAX_MEM_LEN) && !src.null &&
                    !dest.null && count <= dest_size && !overlap;
    if (accepted) {
        v.fits = InArena(dest, count) && InArena(src, count);
        if (v.fits) {
            std::vector<unsigned char> bytes(arena.model_at(src.offset),
                                             arena.model_at(src.offset) + count);
            std::memcpy(arena.model_at(dest.offset), bytes.data(), count);
        }
        return v;
    }
    bool cleared = true;
    if (dest_size == 0 || dest_size > MAX_MEM_LEN) {
        v.result = RESULT_RANGE, cleared = false;
    } else if (dest.null) {
        v.result = RESULT_INVALID, cleared = false;
    } else if (src.null) {
        v.result = RESULT_INVALID_CLEARED;
    } else if (count > dest_size) {
        v.result = RESULT_RANGE_CLEARED;
    } else if (dest.offset != src.offset && overlap) {
        v.result = RESULT_OVERLAP_CLEARED;
    } else {
        v.result = RESULT_OK, cleared = false;
    }
    if (cleared) {
        v.fits = InArena(dest, dest_size);
        if (v.fits) std::memset(arena.model_at(dest.offset), 0, dest_size);
    }
    return v;
}

// --- memory fill -----------------------------------------------------------

// Success: dest given, dest_size within the limit (unless the variant has
// none), count <= dest_size; count bytes of the fill. Refused: size, dest;
// else all dest_size bytes get the fill.
Verdict FillOracle(bool limited, Ptr dest, size_t dest_size, int fill, size_t count, Arena& arena) {
    Verdict v;
    unsigned char byte = static_cast<unsigned char>(fill & 0xFF);
    size_t written = 0;
    if (!dest.null && (!limited || dest_size <= MAX_MEM_LEN) && count <= dest_size) {
        written = count;
    } else if (dest_size == 0 || dest_size > MAX_MEM_LEN) {
        v.result = RESULT_RANGE;
    } else if (dest.null) {
        v.result = RESULT_INVALID;
    } else {
        v.result = RESULT_RANGE_CLEARED;
        written = dest_size;
    }
    if (written > 0) {
        v.fits = InArena(dest, written);
        if (v.fits) std::memset(arena.model_at(dest.offset), byte, written);
    }
    return v;
}

// --- string copy -----------------------------------------------------------

// Characters of the model before a NUL, looking at no more than bound of
// them; *readable is false when that look would leave the usable arena.
size_t ScanModel(Arena& arena, const Ptr& src, size_t bound, bool* readable) {
    size_t n = 0;
    while (n < bound) {
        if (src.offset + n >= kUsable) {
            *readable = false;
            return n;
        }
        if (*arena.model_at(src.offset + n) == 0) break;
        ++n;
    }
    return n;
}

// Refusals in order: size, dest, src (empty string), count above the limit
// (empty string), count 0 (empty string, success); with valid arguments, a
// string that cannot fit gives the empty string and a range result.
Verdict ClassifierOracle(Ptr dest, size_t dest_size, Ptr src, size_t count, Arena& arena) {
    Verdict v;
    bool empty_string = true;
    if (dest_size == 0 || dest_size > MAX_STR_LEN) {
        v.result = RESULT_RANGE, empty_string = false;
    } else if (dest.null) {
        v.result = RESULT_INVALID, empty_string = false;
    } else if (src.null) {
        v.result = RESULT_INVALID_CLEARED;
    } else if (count > MAX_STR_LEN) {
        v.result = RESULT_RANGE_CLEARED;
    } else if (count == 0) {
        v.result = RESULT_OK;
    } else {
        bool readable = true;
        size_t bound = count < dest_size ? count : dest_size;
        size_t len = ScanModel(arena, src, bound, &readable);
        if (!readable) v.fits = false;
        if (count >= dest_size && len == dest_size) {
            v.result = RESULT_RANGE_CLEARED;
        } else {
            v.result = RESULT_OK, empty_string = false;
        }
    }
    if (empty_string && v.fits) *arena.model_at(dest.offset) = 0;
    return v;
}

// Valid arguments: the source up to its NUL, at most count characters; it
// must fit dest_size with its terminator, and the len + 1 bytes of each side
// may not meet unless dest is src.
Verdict StringCopyOracle(Ptr dest, size_t dest_size, Ptr src, size_t count, Arena& arena) {
    if (src.null || dest.null || dest_size == 0 || dest_size > MAX_STR_LEN || count == 0 ||
        count > MAX_STR_LEN)
        return ClassifierOracle(dest, dest_size, src, count, arena);
    Verdict v;
    bool readable = true;
    size_t len = ScanModel(arena, src, count < dest_size ? count : dest_size, &readable);
    if (!readable) {
        v.fits = false;
        return v;
    }
    if (count >= dest_size && len == dest_size) {
        v.result = RESULT_RANGE_CLEARED;
        *arena.model_at(dest.offset) = 0;
        return v;
    }
    if (dest.offset != src.offset &&
        Intersect(dest.offset, WideSize(len) + 1, src.offset, WideSize(len) + 1)) {
        v.result = RESULT_OVERLAP_CLEARED;
        *arena.model_at(dest.offset) = 0;
        return v;
    }
    v.fits = InArena(dest, WideSize(len) + 1);
    if (v.fits) {
        std::vector<unsigned char> chars(arena.model_at(src.offset),
                                         arena.model_at(src.offset) + len);
        for (size_t i = 0; i < len; ++i) *arena.model_at(dest.offset + i) = chars[i];
        *arena.model_at(dest.offset + len) = 0;
    }
    return v;
}

// Runs draws until the function has made kCallsPerFunction calls. A draw is
// run only if its oracle says every byte touched lies in the arena; the
// arena is refilled before each draw.
template <typename Body>
void RunCalls(const char* name, uint64_t seed, Body body) {
    SCOPED_TRACE(name);
    Draw draw(seed);
    Arena arena(kUsable);
    int calls = 0, draws = 0;
    while (calls < kCallsPerFunction) {
        ++draws;
        arena.Fill(draw.Seed());
        if (!body(draw, arena, calls)) continue;
        ++calls;
        if (::testing::Test::HasFailure()) return;
    }
    // Most draws must be usable, or the boundaries would go unexercised.
    EXPECT_LT(draws, 3 * kCallsPerFunction);
}

struct CopyFunction {
    const char* name;
    int (*fn)(void*, size_t, const void*, size_t);
    bool limited;
};

TEST(MemoryProperty, CopiesMatchTheOracle) {
    const CopyFunction functions[] = {{"memcpy_s", memcpy_s, true},
                                      {"memcpy_sOptAsm", memcpy_sOptAsm, true},
                                      {"memcpy_sOptTc", memcpy_sOptTc, false}};
    uint64_t seed = 0x5eed0001;
    for (const CopyFunction& f : functions) {
        RunCalls(f.name, seed++, [&](Draw& draw, Arena& arena, int call) {
            size_t count = draw.Count();
            size_t dest_size = draw.DestSize(count);
            Ptr dest = draw.Dest(), src = draw.Source(dest, count);
            Verdict v = CopyOracle(f.limited, dest, dest_size, src, count, arena);
            if (!v.fits) return false;
            int result = f.fn(At(arena, dest), dest_size, At(arena, src), count);
            EXPECT_EQ(v.result, result)
                    << "call " << call << " dest " << dest.offset << (dest.null ? " (null)" : "")
                    << " dest_size " << dest_size << " src " << src.offset
                    << (src.null ? " (null)" : "") << " count " << count;
            EXPECT_ARENA_MATCHES(arena) << "call " << call;
            return true;
        });
    }
}

struct FillFunction {
    const char* name;
    int (*fn)(void*, size_t, int, size_t);
    bool limited;
};

TEST(MemoryProperty, FillsMatchTheOracle) {
    const FillFunction functions[] = {{"memset_s", memset_s, true},
                                      {"memset_sOptAsm", memset_sOptAsm, true},
                                      {"memset_sOptTc", memset_sOptTc, false}};
    uint64_t seed = 0x5eed0101;
    for (const FillFunction& f : functions) {
        RunCalls(f.name, seed++, [&](Draw& draw, Arena& arena, int call) {
            size_t count = draw.Count();
            size_t dest_size = draw.DestSize(count);
            Ptr dest = draw.Dest();
            int fill = draw.Fill();
            Verdict v = FillOracle(f.limited, dest, dest_size, fill, count, arena);
            if (!v.fits) return false;
            int result = f.fn(At(arena, dest), dest_size, fill, count);
            EXPECT_EQ(v.result, result)
                    << "call " << call << " dest " << dest.offset << (dest.null ? " (null)" : "")
                    << " dest_size " << dest_size << " fill " << fill << " count " << count;
            EXPECT_ARENA_MATCHES(arena) << "call " << call;
            return true;
        });
    }
}

// Strings: NULs sprinkled at a density drawn per call, so that lengths land
// below, at and above the bounds.
void SprinkleTerminators(Draw& draw, Arena& arena) {
    const size_t densities[] = {3, 16, 64, 1000};
    size_t one_in = densities[draw.Below(4)];
    for (size_t i = 0; i < kUsable; ++i) {
        if (draw.OneIn(one_in)) {
            unsigned char nul = 0;
            arena.Put(i, &nul, 1);
        }
    }
}

struct StringFunction {
    const char* name;
    int (*fn)(char*, size_t, const char*, size_t);
    Verdict (*oracle)(Ptr, size_t, Ptr, size_t, Arena&);
};

TEST(MemoryProperty, StringCopiesMatchTheOracle) {
    const StringFunction functions[] = {{"strncpy_s", strncpy_s, StringCopyOracle},
                                        {"strncpy_error", strncpy_error, ClassifierOracle}};
    uint64_t seed = 0x5eed0201;
    for (const StringFunction& f : functions) {
        RunCalls(f.name, seed++, [&](Draw& draw, Arena& arena, int call) {
            SprinkleTerminators(draw, arena);
            size_t count = draw.Count();
            size_t dest_size = draw.DestSize(count);
            Ptr dest = draw.Dest(), src = draw.Source(dest, count);
            Verdict v = f.oracle(dest, dest_size, src, count, arena);
            if (!v.fits) return false;
            int result = f.fn(reinterpret_cast<char*>(At(arena, dest)), dest_size,
                              reinterpret_cast<const char*>(At(arena, src)), count);
            EXPECT_EQ(v.result, result)
                    << "call " << call << " dest " << dest.offset << (dest.null ? " (null)" : "")
                    << " dest_size " << dest_size << " src " << src.offset
                    << (src.null ? " (null)" : "") << " count " << count;
            EXPECT_ARENA_MATCHES(arena) << "call " << call;
            return true;
        });
    }
}

}  // namespace
