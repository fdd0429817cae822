// SPDX-License-Identifier: Apache-2.0
// The engine's own rendering of e, E, f, F, g and G against the C library's:
// every text it renders must be the C library's to the byte, it must decline
// exactly what it cannot render exactly, and it must write nothing past the
// text it reports. The same directives written out as formats then go
// through snprintf_s, which picks the renderer or the C library for each.
//
// VANTOR_FLOAT_DIFF_VALUES sets how many values of each kind are compared per
// conversion (default 4000); without it, a VANTOR_FORMAT_DIFF_FORMATS below
// its default of 100000 (the slow lanes) scales the count down alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "float_directive.h"
#include "float_render.h"
#include "guarded_buffer.h"
#include "secvsnprintf_internal.h"
#include "vantor.h"

namespace {

constexpr long kDefaultValues = 4000;
constexpr std::uint64_t kSeed = 0xF10A7D1F;

struct Request {
    double value;
    char conversion;
    int flags;  // DF_*
    int width;
    int precision;
};

std::string FormatOf(const Request& r) {
    return vantor_test::FloatDirective(r.flags, r.width, r.precision, r.conversion,
                                       vantor_test::Sizes::kStarred);
}

std::string Describe(const Request& r) {
    char text[160];
    std::snprintf(text, sizeof text, "%s width %d precision %d value %a", FormatOf(r).c_str(),
                  r.width, r.precision, r.value);
    return text;
}

std::string CLibrary(const Request& r) {
    char text[FLOAT_RENDER_WIDTH_MAX + 64];
    int n = std::snprintf(text, sizeof text, FormatOf(r).c_str(), r.width, r.precision, r.value);
    return n < 0 ? std::string("<error>") : std::string(text, static_cast<std::size_t>(n));
}

// The rendered text, or false when declined; a write outside the reported
// length (or any write when declined) fails the test.
bool Render(const Request& r, std::string* text) {
    vantor_test::GuardedBuffer out(FLOAT_RENDER_WIDTH_MAX + 1);
    int n = SecRenderDouble(out.data(), r.value, static_cast<unsigned char>(r.conversion), r.flags,
                            r.width, r.precision);
    EXPECT_GE(n, -1) << Describe(r);
    EXPECT_LE(n, FLOAT_RENDER_WIDTH_MAX + 1) << Describe(r);
    std::size_t used = n > 0 ? static_cast<std::size_t>(n) : 0;
    const std::string contents = out.Contents();
    if (contents.compare(used, std::string::npos, out.Untouched(), used, std::string::npos) != 0 ||
        !out.GuardsIntact()) {
        ADD_FAILURE() << Describe(r) << ": a byte written outside the text";
    }
    if (n < 0) return false;
    text->assign(contents, 0, used);
    return true;
}

struct EdgeCase {
    const char* why;
    Request request;
    bool rendered;  // false: must be left to the C library
};

// Without 128-bit integers nothing is rendered here: every directive is the
// C library's, and snprintf_s must give the same text all the same.
constexpr bool kRenders = FLOAT_RENDER_EXACT != 0;

TEST(FloatRender, EdgeCasesMatchTheCLibraryOrAreDeclined) {
    const double tiniest = std::nextafter(0.0, 1.0);
    const std::vector<EdgeCase> cases = {
            {"default precision", {1.5, 'f', 0, 0, -1}, true},
            {"tie rounds to even, down", {2.5, 'f', 0, 0, 0}, true},
            {"tie rounds to even, up", {3.5, 'f', 0, 0, 0}, true},
            {"tie to even at zero", {0.5, 'f', 0, 0, 0}, true},
            {"tie in the fraction, down", {0.125, 'f', 0, 0, 2}, true},
            {"tie in the fraction, up", {0.375, 'f', 0, 0, 2}, true},
            {"just above a tie", {std::nextafter(0.125, 1.0), 'f', 0, 0, 2}, true},
            {"carry into the integer part", {9.9999999, 'f', 0, 0, 2}, true},
            {"carry into a new digit", {999.9996, 'f', 0, 0, 3}, true},
            {"tie of the single e digit", {9.5, 'e', 0, 0, 0}, true},
            {"carry into the exponent", {99.99, 'e', 0, 0, 1}, true},
            {"negative exponent", {0.000123456, 'e', 0, 0, -1}, true},
            {"upper-case exponent", {-12345.678, 'E', DF_PLUS, 0, 3}, true},
            {"three-digit exponent", {1e100, 'e', 0, 0, 17}, false},
            {"negative zero, f", {-0.0, 'f', 0, 0, 2}, true},
            {"negative zero, e", {-0.0, 'e', DF_ZERO, 12, 3}, true},
            {"negative zero, g", {-0.0, 'g', 0, 0, -1}, true},
            {"zero with '#', g", {0.0, 'g', DF_ALT, 0, -1}, true},
            {"zero with '#' and no digits, f", {0.0, 'f', DF_ALT, 0, 0}, true},
            {"negative rounding to zero", {-0.001, 'f', 0, 0, 2}, true},
            {"g picks e below 10^-4", {0.00001, 'g', 0, 0, -1}, true},
            {"g picks f at 10^-4", {0.0001, 'g', 0, 0, -1}, true},
            {"g picks e at its precision", {1234567.0, 'g', 0, 0, -1}, true},
            {"g keeps its digits", {123456.0, 'g', 0, 0, -1}, true},
            {"g drops zeros and the point", {100.0, 'G', 0, 0, 0}, true},
            {"g with '#' keeps zeros", {2.5, 'g', DF_ALT, 0, 4}, true},
            {"g with '#' and a fixed-style carry", {9.9999, 'g', DF_ALT, 0, 3}, true},
            {"g carry into e style, '#'", {99.99, 'g', DF_ALT, 0, 2}, false},
            {"g carry into e style", {99.99, 'g', 0, 0, 2}, true},
            {"g of a small value in f style", {0.00012345678, 'g', 0, 0, 17}, true},
            {"'#' keeps the point of e", {3.0, 'e', DF_ALT, 0, 0}, true},
            {"space flag", {1.0, 'f', DF_SPACE, 0, 1}, true},
            {"'+' wins over space", {1.0, 'f', DF_PLUS | DF_SPACE, 0, 1}, true},
            {"zero padding after the sign", {-17.25, 'f', DF_ZERO, 12, 4}, true},
            {"'-' wins over '0'", {-17.25, 'f', DF_LEFT | DF_ZERO, 12, 4}, true},
            {"right-justified in spaces", {3.14159265, 'f', 0, 10, 4}, true},
            {"'l' means nothing for a double", {23.456, 'f', DF_LONG, 0, 2}, true},
            {"widest field rendered", {1.0, 'e', 0, FLOAT_RENDER_WIDTH_MAX, 2}, true},
            {"a wider field is not", {1.0, 'e', 0, FLOAT_RENDER_WIDTH_MAX + 1, 2}, false},
            {"negative width is not", {1.0, 'e', 0, -3, 2}, false},
            {"largest precision rendered", {0.1, 'f', 0, 0, FLOAT_RENDER_PRECISION_MAX}, true},
            {"a larger one is not", {0.1, 'f', 0, 0, FLOAT_RENDER_PRECISION_MAX + 1}, false},
            {"other flag bits are not", {1.0, 'f', DF_LONG_DOUBLE, 0, 2}, false},
            {"other conversions are not", {1.0, 'a', 0, 0, 2}, false},
            {"largest f below 2^127", {std::ldexp(0x1.fffffffffffffp0, 126), 'f', 0, 0, 3}, true},
            {"2^127 is not", {std::ldexp(1.0, 127), 'f', 0, 0, 3}, false},
            {"integer-valued f", {1e22, 'f', 0, 0, 6}, true},
            {"large e", {1.2345e38, 'e', 0, 0, 4}, true},
            {"large g", {1.2345e38, 'g', 0, 0, 17}, true},
            {"largest double is not", {DBL_MAX, 'e', 0, 0, 6}, false},
            {"smallest normal, f", {DBL_MIN, 'f', 0, 0, 17}, true},
            {"smallest subnormal, f", {tiniest, 'f', 0, 0, 17}, true},
            {"smallest subnormal, e, is not", {tiniest, 'e', 0, 0, 6}, false},
            {"small e within reach", {1e-14, 'e', 0, 0, 17}, true},
            {"infinity is not", {INFINITY, 'f', 0, 0, 2}, false},
            {"negative infinity is not", {-INFINITY, 'e', 0, 0, 2}, false},
            {"NaN is not", {NAN, 'g', 0, 0, 2}, false},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.why);
        std::string text;
        bool rendered = Render(c.request, &text);
        EXPECT_EQ(rendered, c.rendered && kRenders) << Describe(c.request);
        if (rendered) {
            EXPECT_EQ(text, CLibrary(c.request)) << Describe(c.request);
        }
    }
}

// Another rounding mode or another decimal point is the C library's: it
// rounds and spells them itself.
TEST(FloatRender, DeclinesAnotherRoundingMode) {
    const Request request = {2.5, 'f', 0, 0, 0};
    std::string text;
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        bool rendered = Render(request, &text);
        std::fesetround(FE_TONEAREST);
        EXPECT_FALSE(rendered) << "mode " << mode;
    }
    EXPECT_EQ(Render(request, &text), kRenders);
}

TEST(FloatRender, DeclinesAnotherDecimalPoint) {
    const Request request = {2.5, 'f', 0, 0, 1};
    std::string text;
    const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = numeric != nullptr ? numeric : "C";
    const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    bool switched = false;
    for (const char* name : commaLocales) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            switched = true;
            break;
        }
    }
    bool rendered = switched && Render(request, &text);
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!switched) GTEST_SKIP() << "no locale with a decimal comma is installed";
    EXPECT_FALSE(rendered);
}

long ValuesToCompare() {
    if (const char* text = std::getenv("VANTOR_FLOAT_DIFF_VALUES"); text != nullptr && *text) {
        return std::strtol(text, nullptr, 10);
    }
    if (const char* text = std::getenv("VANTOR_FORMAT_DIFF_FORMATS"); text != nullptr && *text) {
        long formats = std::strtol(text, nullptr, 10);
        if (formats < 100000) return std::max(1L, kDefaultValues * formats / 100000);
    }
    return kDefaultValues;
}

double FromBits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

using Generator = double (*)(std::mt19937_64&);

struct ValueKind {
    const char* name;
    Generator next;
    // Every value of the kind lies in the exact range, so each request is
    // rendered unless it is one that is left to the C library on purpose.
    bool allInRange;
};

// Any bit pattern: most exponents are outside the range and declined.
double RandomBits(std::mt19937_64& random) { return FromBits(random()); }

// |value| from 2^-30 to 2^50.
double Moderate(std::mt19937_64& random) {
    std::uint64_t bits = random();
    std::uint64_t exponent = 1023 - 30 + random() % 80;
    return FromBits((bits & 0x800fffffffffffffu) | (exponent << 52));
}

// 10^n and its neighbours one and a few units of the last place away.
double NearPowerOfTen(std::mt19937_64& random) {
    int n = static_cast<int>(random() % 40) - 15;
    char text[16];
    std::snprintf(text, sizeof text, "1e%d", n);
    double value = std::strtod(text, nullptr);
    for (int steps = static_cast<int>(random() % 4); steps > 0; --steps) {
        value = std::nextafter(value, (random() & 1) != 0 ? INFINITY : 0.0);
    }
    return (random() & 1) != 0 ? -value : value;
}

// Odd multiples of powers of two: exact ties at some precision, the more so
// the fewer bits the odd factor has.
double ExactTie(std::mt19937_64& random) {
    int bits = 1 + static_cast<int>(random() % 53);
    std::uint64_t odd = (random() >> (64 - bits)) | 1;
    int power = static_cast<int>(random() % 70) - 60;
    return std::ldexp(static_cast<double>(odd), power);
}

// Subnormal bit patterns: f renders them, e and g leave them.
double Subnormal(std::mt19937_64& random) { return FromBits(random() & 0x800fffffffffffffu); }

// Decimal values with few digits, as code writes them ("23.456").
double ShortDecimal(std::mt19937_64& random) {
    double value = static_cast<double>(random() % 1000000) /
                   std::pow(10.0, static_cast<double>(random() % 7));
    return (random() & 1) != 0 ? -value : value;
}

Request RandomRequest(std::mt19937_64& random, double value, char conversion) {
    static const int kFlags[] = {DF_LEFT, DF_PLUS, DF_SPACE, DF_ALT, DF_ZERO, DF_LONG};
    int flags = 0;
    for (int flag : kFlags) {
        if (random() % 4 == 0) flags |= flag;
    }
    int width = 0;
    switch (random() % 4) {
        case 0:
            width = static_cast<int>(random() % 30);
            break;
        case 1:
            width = static_cast<int>(random() % (FLOAT_RENDER_WIDTH_MAX + 1));
            break;
    }
    int precision = static_cast<int>(random() % (FLOAT_RENDER_PRECISION_MAX + 2)) - 1;
    return {value, conversion, flags, width, precision};
}

TEST(FloatRender, RandomValuesMatchTheCLibrary) {
    const ValueKind kinds[] = {
            {"random bits", RandomBits, false},   {"moderate", Moderate, true},
            {"near 10^n", NearPowerOfTen, false}, {"exact ties", ExactTie, false},
            {"subnormal", Subnormal, false},      {"short decimals", ShortDecimal, true},
    };
    const long count = ValuesToCompare();
    std::mt19937_64 random(kSeed);
    for (const ValueKind& kind : kinds) {
        for (char conversion : std::string("eEfFgG")) {
            long rendered = 0;
            long mismatches = 0;
            for (long i = 0; i < count; ++i) {
                Request r = RandomRequest(random, kind.next(random), conversion);
                std::string text;
                if (!Render(r, &text)) {
                    bool onPurpose = (r.flags & DF_ALT) != 0 && (conversion | 0x20) == 'g';
                    if (kind.allInRange && !onPurpose && kRenders) {
                        ADD_FAILURE() << kind.name << ": declined " << Describe(r);
                    }
                    continue;
                }
                ++rendered;
                std::string expected = CLibrary(r);
                if (text != expected && ++mismatches <= 5) {
                    ADD_FAILURE() << kind.name << ": " << Describe(r) << "\n  C library: \""
                                  << expected << "\"\n  rendered:  \"" << text << "\"";
                }
            }
            EXPECT_EQ(mismatches, 0) << kind.name << " " << conversion;
            // A kind that is never rendered would pass without comparing.
            if (kRenders && (kind.next != Subnormal || (conversion | 0x20) == 'f')) {
                EXPECT_GT(rendered, 0) << kind.name << " " << conversion;
            }
        }
    }
}

// The directive as a format of digits, the way code writes it, and a value
// after it that must still be read as its own argument.
std::string DigitsFormatOf(const Request& r) {
    return vantor_test::FloatDirective(r.flags, r.width, r.precision, r.conversion,
                                       vantor_test::Sizes::kDigits) +
           "|%d";
}

TEST(FloatRender, DirectivesThroughSnprintfSMatchTheCLibrary) {
    const long count = ValuesToCompare();
    std::mt19937_64 random(kSeed + 1);
    const Generator generators[] = {RandomBits, Moderate,  NearPowerOfTen,
                                    ExactTie,   Subnormal, ShortDecimal};
    long mismatches = 0;
    for (Generator next : generators) {
        for (char conversion : std::string("eEfFgG")) {
            for (long i = 0; i < count / 4 + 1; ++i) {
                Request r = RandomRequest(random, next(random), conversion);
                const std::string format = DigitsFormatOf(r);
                char expected[FLOAT_RENDER_WIDTH_MAX + 64];
                int expectedLength =
                        std::snprintf(expected, sizeof expected, format.c_str(), r.value, 37);
                char got[FLOAT_RENDER_WIDTH_MAX + 64];
                int gotLength =
                        snprintf_s(got, sizeof got, sizeof got - 1, format.c_str(), r.value, 37);
                if ((gotLength != expectedLength || std::strcmp(got, expected) != 0) &&
                    ++mismatches <= 5) {
                    ADD_FAILURE() << "\"" << format << "\" of " << r.value << " (" << Describe(r)
                                  << ")\n  C library: \"" << expected << "\"\n  snprintf_s: \""
                                  << got << "\"";
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
