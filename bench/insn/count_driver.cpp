// SPDX-License-Identifier: Apache-2.0
// count_driver SIDE CASE CALLS
//
// Makes one checked call of SIDE on CASE, then CALLS more in a loop, and
// exits; run under an instruction counter at CALLS = N and at CALLS = 0, the
// difference over N is what one turn of the loop costs: the call, through a
// volatile function pointer on every side, and the loop's own few
// instructions. The first call is made in both runs, so lazy binding and
// first-use costs cancel out, and it is the one whose result is checked:
// exit status 3 when SIDE's output or result code is wrong (for a formatting
// side: differs from the C library's snprintf), 2 on a usage error.
//
// Cases and sides (count_driver --list prints every valid pair):
//   copy/SIZE/aligned|unaligned        memcpy memcpy_s memcpy_sOptAsm memcpy_sOptTc
//   fill/SIZE/aligned|unaligned/FILL   memset memset_s memset_sOptAsm memset_sOptTc
//   string/SIZE                        strnlen+memcpy strncpy_s
//   format/NAME                        snprintf snprintf_s stb fmt
//   call/empty                         empty (a function that returns at once)
// Unaligned moves the destination by 1 and the source by 3 bytes from 4 KiB
// boundaries; formatting writes into 512 bytes, snprintf_s with count 511.
// With COUNT_DRIVER_MAPS=FILE set, the driver copies its memory map
// (/proc/self/maps) there before it exits, for bench/insn/profile_arm64.sh.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "peers.h"
#include "vantor.h"

namespace {

constexpr size_t kDestSize = 512;

using CopyFn = int (*)(void*, size_t, const void*, size_t);
using FillFn = int (*)(void*, size_t, int, size_t);
using StringFn = int (*)(char*, size_t, const char*, size_t);

void* (*volatile floor_memcpy)(void*, const void*, size_t) = std::memcpy;
void* (*volatile floor_memset)(void*, int, size_t) = std::memset;
int (*volatile floor_snprintf)(char*, size_t, const char*, ...) = std::snprintf;
int (*volatile bounded_snprintf)(char*, size_t, size_t, const char*, ...) = snprintf_s;
#if VANTOR_BENCH_HAVE_STB
int (*volatile stb_snprintf)(char*, int, const char*, ...) = stbsp_snprintf;
#endif

__attribute__((noinline)) int Empty() {
    __asm__ volatile("");
    return 0;
}
int (*volatile empty_fn)() = Empty;

// The unchecked work that strncpy_s guards.
__attribute__((noinline)) int FloorStringCopy(char* dest, size_t, const char* src, size_t count) {
    size_t len = strnlen(src, count);
    std::memcpy(dest, src, len);
    dest[len] = '\0';
    return 0;
}

const void* const kPointer = reinterpret_cast<const void*>(std::uintptr_t{0x7ffd12345678});

// One side of one format case: one call, then `calls` more; returns the
// first call's result, written to text.
using FormatRun = int (*)(char* text, long calls);

struct FormatCase {
    const char* name;
    FormatRun floor, bounded, stb, fmt;
};

#define REPEAT(call)                                 \
    [](char* text, long calls) {                     \
        int first = call;                            \
        for (long i = 0; i < calls; i++) (void)call; \
        return first;                                \
    }
#if VANTOR_BENCH_HAVE_STB
#define STB_SIDE(...) REPEAT(stb_snprintf(text, static_cast<int>(kDestSize), __VA_ARGS__))
#else
#define STB_SIDE(...) nullptr
#endif
#if VANTOR_BENCH_HAVE_FMT
#define FMT_SIDE(fmt_format, ...) REPEAT(FmtFormat<kDestSize>(text, fmt_format, __VA_ARGS__))
#else
#define FMT_SIDE(fmt_format, ...) nullptr
#endif
// NAME, the case in {fmt}'s syntax, then the printf format and its values.
#define FORMAT_CASE(name, fmt_format, ...)                                             \
    {                                                                                  \
        name, REPEAT(floor_snprintf(text, kDestSize, __VA_ARGS__)),                    \
                REPEAT(bounded_snprintf(text, kDestSize, kDestSize - 1, __VA_ARGS__)), \
                STB_SIDE(__VA_ARGS__), FMT_SIDE(fmt_format, __VA_ARGS__)               \
    }

// Text at a fixed alignment: the C library's and the peers' string loops
// take a number of turns that depends on where the text starts, so every
// format and string argument starts on 16 bytes, wherever the linker put it.
#define TEXT(literal)                                      \
    ([]() -> const char* {                                 \
        alignas(16) static const char aligned[] = literal; \
        return aligned;                                    \
    }())

alignas(16) const char kLiteral200[] =
        "camera fault report: sensor module did not answer on the control bus within its "
        "deadline; the pipeline keeps the last good frame and retries after the next vsync "
        "interval, and reports it only once....";
static_assert(sizeof(kLiteral200) - 1 == 200, "the literal case is 200 bytes");

const FormatCase kFormats[] = {
        FORMAT_CASE("d", TEXT("{}"), TEXT("%d"), 123456),
        FORMAT_CASE("s", TEXT("{}"), TEXT("%s"), TEXT("camera-sensor-main")),
        FORMAT_CASE("p", TEXT("{}"), TEXT("%p"), kPointer),
        FORMAT_CASE("cam_d_s_0x", TEXT("cam {}: {} 0x{:x}"), TEXT("cam %d: %s 0x%x"), 3,
                    TEXT("actuator"), 0xdead),
        FORMAT_CASE("cam_d_s_err", TEXT("cam {}: {} err={:x}"), TEXT("cam %d: %s err=%x"), 3,
                    TEXT("actuator"), 0xdead),
        FORMAT_CASE("left_s_d_lx", TEXT("{:<20}|{:5}|{:#x}"), TEXT("%-20s|%5d|%#lx"), TEXT("tof"),
                    42, 0xfeedbeefUL),
        FORMAT_CASE("lld_llu", TEXT("{} {}"), TEXT("%lld %llu"), -1234567890123LL,
                    9876543210987ULL),
        FORMAT_CASE("literal200", kLiteral200, kLiteral200),
        FORMAT_CASE("literal1", TEXT("x"), TEXT("x")),
        FORMAT_CASE("08.3f", TEXT("{:08.3f}"), TEXT("%08.3f"), 3.14159265),
        FORMAT_CASE(".2f", TEXT("{:.2f}"), TEXT("%.2f"), 23.456),
        FORMAT_CASE("10.4f", TEXT("{:10.4f}"), TEXT("%10.4f"), -17.25),
        FORMAT_CASE("e", TEXT("{:e}"), TEXT("%e"), 0.000123456),
        FORMAT_CASE("g", TEXT("{:g}"), TEXT("%g"), 1234.5678),
};

#undef FORMAT_CASE
#undef TEXT
#undef FMT_SIDE
#undef STB_SIDE
#undef REPEAT

const struct {
    const char* name;
    CopyFn fn;
} kCopies[] = {{"memcpy_s", memcpy_s},
               {"memcpy_sOptAsm", memcpy_sOptAsm},
               {"memcpy_sOptTc", memcpy_sOptTc}};
const struct {
    const char* name;
    FillFn fn;
} kFills[] = {{"memset_s", memset_s},
              {"memset_sOptAsm", memset_sOptAsm},
              {"memset_sOptTc", memset_sOptTc}};

CopyFn volatile copy_fn;
FillFn volatile fill_fn;
StringFn volatile string_fn;

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s SIDE CASE CALLS (or --list)\n", program);
    return 2;
}

// Buffers at 4 KiB boundaries, the unaligned ones moved by 1 (destination)
// and 3 (source) bytes, with room for the largest size.
struct Buffers {
    unsigned char* storage;
    unsigned char* dest;
    unsigned char* src;
};

bool MakeBuffers(size_t size, bool aligned, Buffers* b) {
    size_t span = (size + 4096 + 4095) / 4096 * 4096;
    b->storage = static_cast<unsigned char*>(std::aligned_alloc(4096, 2 * span));
    if (b->storage == nullptr) return false;
    for (size_t i = 0; i < 2 * span; i++) b->storage[i] = static_cast<unsigned char>(i * 7 + 1);
    b->src = b->storage + (aligned ? 0 : 3);
    b->dest = b->storage + span + (aligned ? 0 : 1);
    return true;
}

int RunCopy(const std::string& side, size_t size, bool aligned, long calls) {
    Buffers b;
    if (!MakeBuffers(size, aligned, &b)) return 1;
    bool ok;
    if (side == "memcpy") {
        ok = floor_memcpy(b.dest, b.src, size) == b.dest;
        for (long i = 0; i < calls; i++) floor_memcpy(b.dest, b.src, size);
    } else {
        for (const auto& c : kCopies)
            if (side == c.name) copy_fn = c.fn;
        if (copy_fn == nullptr) return 2;
        ok = copy_fn(b.dest, size, b.src, size) == RESULT_OK;
        for (long i = 0; i < calls; i++) copy_fn(b.dest, size, b.src, size);
    }
    ok = ok && std::memcmp(b.dest, b.src, size) == 0;
    std::free(b.storage);
    return ok ? 0 : 3;
}

int RunFill(const std::string& side, size_t size, bool aligned, int value, long calls) {
    Buffers b;
    if (!MakeBuffers(size, aligned, &b)) return 1;
    bool ok;
    if (side == "memset") {
        ok = floor_memset(b.dest, value, size) == b.dest;
        for (long i = 0; i < calls; i++) floor_memset(b.dest, value, size);
    } else {
        for (const auto& c : kFills)
            if (side == c.name) fill_fn = c.fn;
        if (fill_fn == nullptr) return 2;
        ok = fill_fn(b.dest, size, value, size) == RESULT_OK;
        for (long i = 0; i < calls; i++) fill_fn(b.dest, size, value, size);
    }
    for (size_t i = 0; i < size; i++) ok = ok && b.dest[i] == static_cast<unsigned char>(value);
    std::free(b.storage);
    return ok ? 0 : 3;
}

int RunString(const std::string& side, size_t size, long calls) {
    if (side == "strnlen+memcpy")
        string_fn = FloorStringCopy;
    else if (side == "strncpy_s")
        string_fn = strncpy_s;
    else
        return 2;
    Buffers b;
    if (!MakeBuffers(size + 1, true, &b)) return 1;
    char* dest = reinterpret_cast<char*>(b.dest);
    const char* src = reinterpret_cast<const char*>(b.src);
    for (size_t i = 0; i < size; i++) b.src[i] = static_cast<unsigned char>('a' + i % 26);
    b.src[size] = '\0';
    bool ok = string_fn(dest, size + 1, src, size) == RESULT_OK;
    for (long i = 0; i < calls; i++) string_fn(dest, size + 1, src, size);
    ok = ok && std::strcmp(dest, src) == 0;
    std::free(b.storage);
    return ok ? 0 : 3;
}

int RunFormat(const std::string& side, const std::string& name, long calls) {
    for (const FormatCase& c : kFormats) {
        if (name != c.name) continue;
        FormatRun run = side == "snprintf"     ? c.floor
                        : side == "snprintf_s" ? c.bounded
                        : side == "stb"        ? c.stb
                        : side == "fmt"        ? c.fmt
                                               : nullptr;
        if (run == nullptr) return 2;
        char want[kDestSize], got[kDestSize];
        std::memset(got, 0x7f, sizeof got);
        int want_len = c.floor(want, 0);
        int got_len = run(got, calls);
        bool same = got_len == want_len && std::memchr(got, '\0', sizeof got) != nullptr &&
                    std::strcmp(got, want) == 0;
        if (!same) {
            got[kDestSize - 1] = '\0';
            std::fprintf(stderr, "count_driver: %s writes \"%s\" (%d) for \"%s\" (%d) on %s\n",
                         side.c_str(), got, got_len, want, want_len, c.name);
        }
        return same ? 0 : 3;
    }
    return 2;
}

void List() {
    static const char* const kAlign[] = {"aligned", "unaligned"};
    for (const char* align : kAlign) {
        for (size_t size : {1, 3, 7, 8, 16, 31, 32, 64, 65, 256, 4096, 65536})
            for (const char* side : {"memcpy", "memcpy_s", "memcpy_sOptAsm", "memcpy_sOptTc"})
                std::printf("%s copy/%zu/%s\n", side, size, align);
        for (const char* fill : {"0", "0x5a"})
            for (size_t size : {1, 3, 8, 13, 32, 33, 256, 4096, 65536})
                for (const char* side : {"memset", "memset_s", "memset_sOptAsm", "memset_sOptTc"})
                    std::printf("%s fill/%zu/%s/%s\n", side, size, align, fill);
    }
    for (size_t size : {8, 64, 1024})
        for (const char* side : {"strnlen+memcpy", "strncpy_s"})
            std::printf("%s string/%zu\n", side, size);
    for (const FormatCase& c : kFormats) {
        std::printf("snprintf format/%s\nsnprintf_s format/%s\n", c.name, c.name);
        if (c.stb != nullptr) std::printf("stb format/%s\n", c.name);
        if (c.fmt != nullptr) std::printf("fmt format/%s\n", c.name);
    }
    std::printf("empty call/empty\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        List();
        return 0;
    }
    if (argc != 4) return Usage(argv[0]);
    const std::string side = argv[1];
    std::string kase = argv[2];
    char* end;
    long calls = std::strtol(argv[3], &end, 10);
    if (*end != '\0' || calls < 0) return Usage(argv[0]);

    // Split CASE at its slashes: kind, then up to three fields.
    std::string field[4];
    int fields = 0;
    for (size_t start = 0; fields < 4; fields++) {
        size_t slash = kase.find('/', start);
        field[fields] = kase.substr(start, slash - start);
        if (slash == std::string::npos) {
            fields++;
            break;
        }
        start = slash + 1;
    }
    const std::string& kind = field[0];
    size_t size = std::strtoul(field[1].c_str(), nullptr, 10);
    bool aligned = field[2] == "aligned";
    if ((kind == "copy" || kind == "fill") && !aligned && field[2] != "unaligned")
        return Usage(argv[0]);
    int status = 2;
    if (kind == "copy" && fields == 3)
        status = RunCopy(side, size, aligned, calls);
    else if (kind == "fill" && fields == 4)
        status = RunFill(side, size, aligned,
                         static_cast<int>(std::strtol(field[3].c_str(), nullptr, 0)), calls);
    else if (kind == "string" && fields == 2)
        status = RunString(side, size, calls);
    else if (kind == "format" && fields == 2)
        status = RunFormat(side, field[1], calls);
    else if (kind == "call" && side == "empty" && fields == 2) {
        status = empty_fn();
        for (long i = 0; i < calls; i++) empty_fn();
    }
    if (const char* maps = std::getenv("COUNT_DRIVER_MAPS")) {
        FILE* in = std::fopen("/proc/self/maps", "r");
        FILE* out = std::fopen(maps, "w");
        char line[512];
        while (in != nullptr && out != nullptr && std::fgets(line, sizeof line, in) != nullptr)
            std::fputs(line, out);
        if (in != nullptr) std::fclose(in);
        if (out != nullptr) std::fclose(out);
    }
    if (status == 2)
        std::fprintf(stderr, "count_driver: no side %s for case %s\n", side.c_str(), argv[2]);
    return status;
}
