// SPDX-License-Identifier: Apache-2.0
// Floating-point directives of a double, against the C library.
//
// Every 16 bytes of input are one directive: 8 bytes of value bits, the
// conversion, flags, width, precision and whether 'l' is given. Each is
// rendered three ways: by the C library's snprintf (the expected text), by
// the engine's own renderer SecRenderDouble (which may decline, and must then
// write nothing; it writes the magnitude alone, compared with the C library's
// text of the magnitude with '#' as the only flag and no width), and through
// snprintf_s with the directive written out as a format, which takes
// whichever path the engine picks and lays out the field. All must agree to
// the byte; a difference aborts.
//
// With VANTOR_FLOAT_SWEEP=N in the environment the target does not fuzz: it
// compares N generated doubles for each conversion named in
// VANTOR_FLOAT_SWEEP_CONVERSIONS (default "eEfFgG"), from the seed in
// VANTOR_FLOAT_SWEEP_SEED, prints the counts and exits, 1 on any difference.
// The values mix raw bit patterns, magnitudes in the common range, powers of
// ten and their neighbours, exact ties and subnormals.
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>

#include "../vantor/float_render.h"
#include "../vantor/secvsnprintf_internal.h"
#include "float_directive.h"
#include "vantor.h"

namespace {

constexpr char kSentinel = '\x5a';
constexpr size_t kDestSize = 600;
constexpr int kWidthMax = 511;

struct Request {
    double value;
    char conversion;
    int flags;  // DF_* of the flags and 'l'
    int width;
    int precision;  // -1: none written
};

std::string FormatOf(const Request& r) {
    return vantor_test::FloatDirective(r.flags, r.width, r.precision, r.conversion,
                                       vantor_test::Sizes::kDigits);
}

[[noreturn]] void Differ(const Request& r, const char* side, const char* expected,
                         int expectedLength, const char* got, int gotLength) {
    fprintf(stderr,
            "%s differs for \"%s\" of %a:\n  C library: \"%.*s\" (%d)\n  got:       \"%.*s\" "
            "(%d)\n",
            side, FormatOf(r).c_str(), r.value, expectedLength < 0 ? 0 : expectedLength, expected,
            expectedLength, gotLength < 0 ? 0 : gotLength, got, gotLength);
    abort();
}

struct Counts {
    long compared = 0;
    long rendered = 0;
};

void Check(const Request& r, Counts* counts) {
    const std::string format = FormatOf(r);
    char expected[kDestSize];
    int expectedLength = snprintf(expected, sizeof expected, format.c_str(), r.value);
    if (expectedLength < 0 || expectedLength >= static_cast<int>(sizeof expected)) abort();

    Request magnitude = r;
    magnitude.value = fabs(r.value);
    magnitude.flags = r.flags & DF_ALT;
    magnitude.width = 0;
    char number[kDestSize];
    int numberLength =
            snprintf(number, sizeof number, FormatOf(magnitude).c_str(), magnitude.value);
    if (numberLength < 0 || numberLength >= static_cast<int>(sizeof number)) abort();

    char rendered[FLOAT_RENDER_TEXT_MAX + 16];
    memset(rendered, kSentinel, sizeof rendered);
    char* end = rendered + FLOAT_RENDER_TEXT_MAX;
    const char* start = SecRenderDouble(end, r.value, static_cast<unsigned char>(r.conversion),
                                        (r.flags & DF_ALT) != 0, r.precision);
    size_t unused = sizeof rendered;
    if (start != nullptr) {
        ++counts->rendered;
        const int length = static_cast<int>(end - start);
        if (start < rendered || length != numberLength ||
            memcmp(start, number, (size_t)length) != 0) {
            Differ(magnitude, "SecRenderDouble", number, numberLength, start, length);
        }
        unused = (size_t)(start - rendered);
    }
    for (size_t i = 0; i < sizeof rendered; ++i) {
        const bool text = i >= unused && rendered + i < end;
        if (!text && rendered[i] != kSentinel)
            Differ(magnitude, "SecRenderDouble (outside its text)", number, numberLength, rendered,
                   (int)i + 1);
    }

    char bounded[kDestSize];
    int boundedLength =
            snprintf_s(bounded, sizeof bounded, sizeof bounded - 1, format.c_str(), r.value);
    if (boundedLength != expectedLength || strcmp(bounded, expected) != 0) {
        Differ(r, "snprintf_s", expected, expectedLength, bounded, boundedLength);
    }
    ++counts->compared;
}

double FromBits(uint64_t bits) {
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// One generated value of a kind chosen from the low bits of the first draw.
double GeneratedValue(std::mt19937_64& random) {
    uint64_t draw = random();
    switch (draw % 6) {
        case 0:
            return FromBits(random());
        case 1: {
            uint64_t exponent = 1023 - 30 + random() % 80;
            return FromBits((random() & 0x800fffffffffffffu) | (exponent << 52));
        }
        case 2: {
            char text[16];
            snprintf(text, sizeof text, "1e%d", static_cast<int>(random() % 60) - 25);
            double value = strtod(text, nullptr);
            for (int steps = static_cast<int>(random() % 4); steps > 0; --steps) {
                value = nextafter(value, (random() & 1) != 0 ? INFINITY : 0.0);
            }
            return (random() & 1) != 0 ? -value : value;
        }
        case 3: {
            int bits = 1 + static_cast<int>(random() % 53);
            uint64_t odd = (random() >> (64 - bits)) | 1;
            return ldexp(static_cast<double>(odd), static_cast<int>(random() % 80) - 64);
        }
        case 4:
            return FromBits(random() & 0x800fffffffffffffu);
        default:
            return static_cast<double>(random() % 10000000) /
                   pow(10.0, static_cast<double>(random() % 8));
    }
}

Request GeneratedRequest(std::mt19937_64& random, char conversion) {
    static const int kFlags[] = {DF_LEFT, DF_PLUS, DF_SPACE, DF_ALT, DF_ZERO, DF_LONG};
    Request r = {GeneratedValue(random), conversion, 0, 0, -1};
    for (int flag : kFlags) {
        if (random() % 4 == 0) r.flags |= flag;
    }
    switch (random() % 4) {
        case 0:
            r.width = static_cast<int>(random() % 30);
            break;
        case 1:
            r.width = static_cast<int>(random() % (kWidthMax + 1));
            break;
    }
    r.precision = static_cast<int>(random() % (FLOAT_RENDER_PRECISION_MAX + 2)) - 1;
    return r;
}

void Sweep(long count) {
    const char* conversions = getenv("VANTOR_FLOAT_SWEEP_CONVERSIONS");
    if (conversions == nullptr || *conversions == '\0') conversions = "eEfFgG";
    const char* seedText = getenv("VANTOR_FLOAT_SWEEP_SEED");
    std::mt19937_64 random(seedText != nullptr ? strtoull(seedText, nullptr, 0) : 0xF10A7u);
    for (const char* c = conversions; *c != '\0'; ++c) {
        if (strchr("eEfFgG", *c) == nullptr) continue;
        Counts counts;
        for (long i = 0; i < count; ++i) Check(GeneratedRequest(random, *c), &counts);
        printf("%%%c: %ld doubles compared, %ld rendered by the engine itself, 0 differences\n", *c,
               counts.compared, counts.rendered);
        fflush(stdout);
    }
    exit(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* sweep = getenv("VANTOR_FLOAT_SWEEP");
    if (sweep != nullptr && *sweep != '\0') Sweep(strtol(sweep, nullptr, 10));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char kConversions[] = "eEfFgG";
    static const int kFlagBits[] = {DF_LEFT, DF_PLUS, DF_SPACE, DF_ALT, DF_ZERO, DF_LONG};
    Counts counts;
    for (; size >= 16; data += 16, size -= 16) {
        uint64_t bits;
        memcpy(&bits, data, sizeof bits);
        Request r = {FromBits(bits), kConversions[data[8] % 6], 0, 0, -1};
        for (int i = 0; i < 6; ++i) {
            if (data[9] & (1u << i)) r.flags |= kFlagBits[i];
        }
        int width = data[10] | (data[11] & 1) << 8;  // 0 to 511: one past the engine's fields
        r.width = width;
        r.precision = data[12] % (FLOAT_RENDER_PRECISION_MAX + 3) - 1;  // none, 0 to 18
        Check(r, &counts);
    }
    return 0;
}
