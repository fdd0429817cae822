// SPDX-License-Identifier: Apache-2.0
// Bounded memory copy, fill and string copy against a model of their rules.
//
// The input fills an arena and then describes a run of calls: which function,
// where dest and src point (an offset into the arena, or null) and which
// sizes, drawn around the interesting boundaries. Each call first runs on a
// model that knows, from the rules of each function alone, the result code,
// every byte the call writes and every byte it may read. A call whose model
// reaches outside the arena would be a caller's lie about its buffer, so it is
// not made. Otherwise the real function runs on the arena and the result and
// the whole arena must equal the model's.
#include <fuzzer/FuzzedDataProvider.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "vantor.h"

namespace {

constexpr size_t kArenaSize = 320;
constexpr size_t kMaxCalls = 24;

enum Function {
    kMemcpy,
    kMemcpyOptAsm,
    kMemcpyOptTc,
    kMemset,
    kMemsetOptAsm,
    kMemsetOptTc,
    kStrncpy,
    kStrncpyError,
    kFunctionCount
};

const char* const kFunctionNames[kFunctionCount] = {
        "memcpy_s",       "memcpy_sOptAsm", "memcpy_sOptTc", "memset_s",
        "memset_sOptAsm", "memset_sOptTc",  "strncpy_s",     "strncpy_error",
};

// A pointer of a call: null, or an offset into the arena.
struct Place {
    bool null;
    size_t offset;
};

struct Call {
    Function function;
    Place dest;
    Place src;
    size_t destSize;
    size_t count;
    int fill;
};

// What the rules say a call does. The arena image is the expected content
// after the call; reads are the arena bytes the call may look at.
struct Outcome {
    int result = RESULT_OK;
    std::vector<uint8_t> arena;
    bool outsideArena = false;
};

class Model {
  public:
    Model(const uint8_t* arena, const Call& call) : call_(call) {
        outcome_.arena.assign(arena, arena + kArenaSize);
    }

    Outcome Run() {
        switch (call_.function) {
            case kMemcpy:
            case kMemcpyOptAsm:
                Copy(/*limitDestSize=*/true);
                break;
            case kMemcpyOptTc:
                Copy(/*limitDestSize=*/false);
                break;
            case kMemset:
            case kMemsetOptAsm:
                Fill(/*limitDestSize=*/true);
                break;
            case kMemsetOptTc:
                Fill(/*limitDestSize=*/false);
                break;
            case kStrncpy:
                StringCopy();
                break;
            case kStrncpyError:
                StringCopyError();
                break;
            default:
                abort();
        }
        return outcome_;
    }

  private:
    static bool InRange(size_t size) { return size != 0 && size <= MAX_MEM_LEN; }

    // Marks [offset, offset + length) as touched; false when it leaves the
    // arena, in which case the call must not be made.
    bool Reach(size_t offset, size_t length) {
        if (offset > kArenaSize || length > kArenaSize - offset) {
            outcome_.outsideArena = true;
            return false;
        }
        return true;
    }

    void Set(size_t offset, size_t length, uint8_t value) {
        if (Reach(offset, length)) memset(&outcome_.arena[offset], value, length);
    }

    // Zeroes, or sets to the fill value, the whole declared destination.
    void Reset(uint8_t value) { Set(call_.dest.offset, call_.destSize, value); }

    void Copy(bool limitDestSize) {
        const Call& c = call_;
        const size_t d = c.dest.offset, s = c.src.offset, n = c.count;
        const bool disjoint = s < d ? n <= d - s : (d < s && n <= s - d);
        const bool accepted = n != 0 && (!limitDestSize || c.destSize <= MAX_MEM_LEN) &&
                              !c.src.null && !c.dest.null && n <= c.destSize && disjoint;
        if (accepted) {
            if (Reach(s, n) && Reach(d, n)) {
                memmove(&outcome_.arena[d], &outcome_.arena[s], n);
            }
            outcome_.result = RESULT_OK;
            return;
        }
        // The classification of a refused copy, size first.
        const bool overlap = (s < d && d - s < n) || (d < s && s - d < n);
        if (!InRange(c.destSize)) {
            outcome_.result = RESULT_RANGE;
        } else if (c.dest.null) {
            outcome_.result = RESULT_INVALID;
        } else if (c.src.null) {
            Reset(0);
            outcome_.result = RESULT_INVALID_CLEARED;
        } else if (n > c.destSize) {
            Reset(0);
            outcome_.result = RESULT_RANGE_CLEARED;
        } else if (overlap) {
            Reset(0);
            outcome_.result = RESULT_OVERLAP_CLEARED;
        } else {
            outcome_.result = RESULT_OK;
        }
    }

    void Fill(bool limitDestSize) {
        const Call& c = call_;
        const uint8_t value = static_cast<uint8_t>(c.fill);
        if (!c.dest.null && (!limitDestSize || c.destSize <= MAX_MEM_LEN) &&
            c.count <= c.destSize) {
            Set(c.dest.offset, c.count, value);
            outcome_.result = RESULT_OK;
        } else if (!InRange(c.destSize)) {
            outcome_.result = RESULT_RANGE;
        } else if (c.dest.null) {
            outcome_.result = RESULT_INVALID;
        } else {
            Reset(value);
            outcome_.result = RESULT_RANGE_CLEARED;
        }
    }

    // Length of the source string as a bounded scan sees it: stops at the
    // first NUL or after bound characters. The scanned bytes are reads.
    size_t ScanLength(size_t bound) {
        const size_t s = call_.src.offset;
        size_t length = 0;
        while (length < bound) {
            if (!Reach(s + length, 1)) return length;
            if (outcome_.arena[s + length] == 0) break;
            ++length;
        }
        return length;
    }

    void EmptyDest() { Set(call_.dest.offset, 1, 0); }

    // strncpy_error's order; also what strncpy_s does with a call that fails
    // its own argument test.
    void StringCopyError() {
        const Call& c = call_;
        if (!InRange(c.destSize)) {
            outcome_.result = RESULT_RANGE;
        } else if (c.dest.null) {
            outcome_.result = RESULT_INVALID;
        } else if (c.src.null) {
            EmptyDest();
            outcome_.result = RESULT_INVALID_CLEARED;
        } else if (c.count > MAX_STR_LEN) {
            EmptyDest();
            outcome_.result = RESULT_RANGE_CLEARED;
        } else if (c.count == 0) {
            EmptyDest();
            outcome_.result = RESULT_OK;
        } else {
            const size_t bound = c.count < c.destSize ? c.count : c.destSize;
            const size_t length = ScanLength(bound);
            if (c.count >= c.destSize && length == c.destSize) {
                EmptyDest();
                outcome_.result = RESULT_RANGE_CLEARED;
            } else {
                outcome_.result = RESULT_OK;
            }
        }
    }

    void StringCopy() {
        const Call& c = call_;
        if (c.src.null || c.dest.null || !InRange(c.destSize) || c.count == 0 ||
            c.count > MAX_STR_LEN) {
            StringCopyError();
            return;
        }
        size_t length;
        if (c.count < c.destSize) {
            length = ScanLength(c.count);
        } else {
            length = ScanLength(c.destSize);
            if (length == c.destSize) {
                EmptyDest();
                outcome_.result = RESULT_RANGE_CLEARED;
                return;
            }
        }
        // Each side spans length + 1 bytes, so areas that only touch overlap.
        const size_t d = c.dest.offset, s = c.src.offset;
        const bool apart = (s < d && s + length < d) || d == s || (d < s && d + length < s);
        if (!apart) {
            EmptyDest();
            outcome_.result = RESULT_OVERLAP_CLEARED;
            return;
        }
        if (Reach(d, length + 1)) {
            memmove(&outcome_.arena[d], &outcome_.arena[s], length);
            outcome_.arena[d + length] = 0;
        }
        outcome_.result = RESULT_OK;
    }

    const Call& call_;
    Outcome outcome_;
};

int Invoke(uint8_t* arena, const Call& call) {
    void* dest = call.dest.null ? nullptr : arena + call.dest.offset;
    void* src = call.src.null ? nullptr : arena + call.src.offset;
    switch (call.function) {
        case kMemcpy:
            return memcpy_s(dest, call.destSize, src, call.count);
        case kMemcpyOptAsm:
            return memcpy_sOptAsm(dest, call.destSize, src, call.count);
        case kMemcpyOptTc:
            return memcpy_sOptTc(dest, call.destSize, src, call.count);
        case kMemset:
            return memset_s(dest, call.destSize, call.fill, call.count);
        case kMemsetOptAsm:
            return memset_sOptAsm(dest, call.destSize, call.fill, call.count);
        case kMemsetOptTc:
            return memset_sOptTc(dest, call.destSize, call.fill, call.count);
        case kStrncpy:
            return strncpy_s(static_cast<char*>(dest), call.destSize, static_cast<const char*>(src),
                             call.count);
        case kStrncpyError:
            return strncpy_error(static_cast<char*>(dest), call.destSize,
                                 static_cast<const char*>(src), call.count);
        default:
            abort();
    }
}

Place PickPlace(FuzzedDataProvider& input) {
    if (input.ConsumeIntegralInRange<int>(0, 15) == 0) return {true, 0};
    return {false, input.ConsumeIntegralInRange<size_t>(0, kArenaSize - 1)};
}

// A size near one of the boundaries that the rules turn on.
size_t PickSize(FuzzedDataProvider& input, size_t room, size_t other) {
    const size_t near[] = {0,           1,
                           room,        other,
                           MAX_MEM_LEN, MAX_MEM_LEN + 1,
                           SIZE_MAX,    static_cast<size_t>(1) << 32,
                           8,           16,
                           32,          33,
                           64,          65};
    const size_t base = near[input.ConsumeIntegralInRange<size_t>(0, std::size(near) - 1)];
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            return base - 1;
        case 1:
            return base + 1;
        case 2:
            return input.ConsumeIntegralInRange<size_t>(0, kArenaSize);
        default:
            return base;
    }
}

[[noreturn]] void Report(const Call& call, int result, const Outcome& expected,
                         const uint8_t* arena) {
    fprintf(stderr,
            "fuzz_memory: %s(dest=%s%zu, dest_size=%zu, src=%s%zu, count=%zu, fill=%d)"
            " returned %d, expected %d\n",
            kFunctionNames[call.function], call.dest.null ? "null/" : "arena+", call.dest.offset,
            call.destSize, call.src.null ? "null/" : "arena+", call.src.offset, call.count,
            call.fill, result, expected.result);
    for (size_t i = 0; i < kArenaSize; ++i) {
        if (arena[i] != expected.arena[i]) {
            fprintf(stderr, "  arena[%zu] = 0x%02x, expected 0x%02x\n", i, arena[i],
                    expected.arena[i]);
        }
    }
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // The arena is its own allocation of exactly its size, so that a read or
    // write past either end is caught by the address checker as well.
    std::vector<uint8_t> content = input.ConsumeBytes<uint8_t>(kArenaSize);
    content.resize(kArenaSize, 0);
    uint8_t* arena = static_cast<uint8_t*>(malloc(kArenaSize));
    memcpy(arena, content.data(), kArenaSize);

    for (size_t made = 0; made < kMaxCalls && input.remaining_bytes() > 0; ++made) {
        Call call;
        call.function =
                static_cast<Function>(input.ConsumeIntegralInRange<int>(0, kFunctionCount - 1));
        call.dest = PickPlace(input);
        call.src = PickPlace(input);
        const size_t destRoom = kArenaSize - call.dest.offset;
        const size_t srcRoom = kArenaSize - call.src.offset;
        call.destSize = PickSize(input, destRoom, srcRoom);
        call.count = PickSize(input, call.destSize, srcRoom);
        call.fill = input.ConsumeIntegral<int>();

        const Outcome expected = Model(arena, call).Run();
        if (expected.outsideArena) continue;
        const int result = Invoke(arena, call);
        if (result != expected.result || memcmp(arena, expected.arena.data(), kArenaSize) != 0) {
            Report(call, result, expected, arena);
        }
    }
    free(arena);
    return 0;
}
