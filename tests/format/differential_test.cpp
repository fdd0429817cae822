// SPDX-License-Identifier: Apache-2.0
// Generated formats from the grammar that this library shares with the C
// library, formatted by both: the C library's vsnprintf gives the full text,
// and each entry point must produce that text as its own truncation rules
// cut it, for several destination sizes around its length.
//
// VANTOR_FORMAT_DIFF_FORMATS sets how many formats are compared (default
// 100000), for slow lanes such as emulators and valgrind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "format_harness.h"

namespace format_test {
namespace {

// Builds random directives and checks four entry points of this library against the C library.
// FormatGenerator writes a format and its arguments in step, noting in a Directive what each piece
// means, and the exclusion table judges that record, not the text. The test runs the C library
// once for each accepted format, then derives what every tried destination size must hold by
// cutting that one text. Both random engines start from kSeed, so the same standard library
// repeats the same run, and the number of formats only decides where it stops.
constexpr std::uint64_t kSeed = 0x5EC0F0A7;
constexpr long kDefaultFormats = 100000;
constexpr std::size_t kOracleSize = 16384;

struct Directive {
    std::string flags;
    // precisionKind separates two cases that share precision -1: kNone for no '.' at all, and
    // kStar for ".*" with a negative argument. The %p rule depends on the difference.
    enum { kNone, kDigits, kStar } widthKind = kNone, precisionKind = kNone;
    int width = 0;
    int precision = -1;  // the effective value: -1 when none or negative
    std::string length;
    char conversion = 'd';
    bool nullValue = false;

    bool HasFlag(char flag) const { return flags.find(flag) != std::string::npos; }
    bool IsInteger() const { return std::string("diuoxX").find(conversion) != std::string::npos; }
    bool IsFloat() const { return std::string("eEfFgG").find(conversion) != std::string::npos; }
};

bool IsCharOrString(const Directive& d) { return d.conversion == 'c' || d.conversion == 's'; }

// Where this library differs from the C library on purpose, or where the C
// standard leaves the result undefined and the two need not agree. Formats
// that hit a rule are not compared; every other generated format is.
struct Exclusion {
    const char* why;
    // The rules run after the value is chosen, because nullValue is set only then.
    bool (*applies)(const Directive&);
};
// clang-format off
const Exclusion kExclusions[] = {
        {"%p ignores the precision here; the C library pads the digits to it", [](const Directive& d) {return d.conversion == 'p' && d.precisionKind != Directive::kNone;}},
        {"'+' and ' ' give a pointer a sign in the C library; %p is unsigned here", [](const Directive& d) {return d.conversion == 'p' && (d.HasFlag('+') || d.HasFlag(' '));}},
        {"'l' makes c/s wide: the width counts characters here, bytes there, and the " "multibyte form comes from this library's wctomb", [](const Directive& d) {return IsCharOrString(d) && d.length == "l";}},
        {"'ll', 'j', 'z' and 't' are undefined for c/s; the C library reads them as wide", [](const Directive& d) {return IsCharOrString(d) && !d.length.empty() && d.length != "h" && d.length != "hh" && d.length != "l";}},
        {"a null string is cut to the precision here; the C library prints nothing", [](const Directive& d) {return d.conversion == 's' && d.nullValue && d.precision >= 0 && d.precision < 6;}},
        {"integer precision is capped at the 512-byte work buffer", [](const Directive& d) {return d.IsInteger() && d.precision > 512;}},
        {"'0' with a negative '*' width: the C library may pad a floating value with zeros " "on the right; here '-' wins over '0' as it does for a '-' flag", [](const Directive& d) {return d.IsFloat() && d.HasFlag('0') && d.widthKind == Directive::kStar && d.width < 0;}},
        {"'ll' before a floating conversion makes the C library read a long double; this " "library reads a double", [](const Directive& d) {return d.IsFloat() && d.length == "ll";}},
        {"'j' before a floating conversion makes glibc read a long double where intmax_t is " "wider than long (32-bit targets); this library reads a double", [](const Directive& d) {return d.IsFloat() && d.length == "j" && sizeof(std::intmax_t) > sizeof(long);}},
};
// clang-format on

bool IsExcluded(const Directive& d) {
    // Rules may overlap, and the first match is enough: "%+.3p" meets both pointer rules.
    for (const Exclusion& rule : kExclusions) {
        if (rule.applies(d)) return true;
    }
    return false;
}

// All draws come from one engine, so adding, removing or reordering a draw changes every format
// after it.
class FormatGenerator {
  public:
    explicit FormatGenerator(std::uint64_t seed) : random_(seed) {}

    // One format of one or two directives with literal text around them,
    // none excluded, and its arguments.
    void Next(std::string* format, std::vector<Arg>* args) {
        // A rejected format is dropped whole and drawn again from the advanced engine state, so
        // the caller's format numbers count accepted formats only.
        for (;;) {
            format->clear();
            args->clear();
            bool excluded = false;
            int directives = Chance(0.3) ? 2 : 1;
            AppendLiteral(format);
            for (int i = 0; i < directives; ++i) {
                Directive d;
                std::vector<Arg> taken;
                *format += MakeDirective(&d, &taken);
                if (IsExcluded(d)) excluded = true;
                // A directive takes at most three arguments, '*' width, '*' precision and value,
                // so two directives can need six; the check below holds the total to kMaxArgs.
                args->insert(args->end(), taken.begin(), taken.end());
                AppendLiteral(format);
            }
            if (!excluded && args->size() <= kMaxArgs) return;
        }
    }

  private:
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    // Both ends are included, so callers that index pass size - 1 and need a container that is not
    // empty.
    int Between(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random_);
    }
    // Returns a reference into the vector. A caller that passes a temporary must copy the element
    // within the same expression, as MakeValue does for its doubles. Repeated entries raise the
    // odds of a value.
    template <typename T>
    const T& Pick(const std::vector<T>& from) {
        return from[static_cast<std::size_t>(Between(0, static_cast<int>(from.size()) - 1))];
    }

    void AppendLiteral(std::string* format) {
        // There is no '%' here, so literal text cannot start a directive; "%%" is added
        // separately. Digits, '-' and '.' may follow a conversion directly and must stay text. The
        // last two bytes form one UTF-8 letter but are picked singly, so half of it can appear
        // alone.
        static const std::string alphabet = "ab XYZ-:=|.,0123\xC3\xA9";
        int length = Chance(0.4) ? 0 : Between(1, Chance(0.1) ? 40 : 6);
        for (int i = 0; i < length; ++i) {
            if (Chance(0.05)) {
                *format += "%%";
            } else {
                *format += alphabet[static_cast<std::size_t>(Between(0, alphabet.size() - 1))];
            }
        }
    }

    // The pieces are written in the order the grammar needs: flags, width, precision, length,
    // conversion. Arguments are pushed in the order printf reads them, with '*' values before the
    // converted one.
    std::string MakeDirective(Directive* d, std::vector<Arg>* args) {
        static const std::string conversions = "diuoxXcspeEfFgG";
        // Four of the eleven entries are empty, so a bit over a third of the picks have no length
        // modifier.
        static const std::vector<std::string> lengths = {"",  "",   "",  "",  "hh", "h",
                                                         "l", "ll", "z", "j", "t"};
        std::string text = "%";
        for (char flag : std::string("-+ #0")) {
            if (Chance(0.15)) d->flags += flag;
        }
        // Repeats a flag already chosen, so that "%--5d" and its like are tried too.
        if (!d->flags.empty() && Chance(0.1)) d->flags += d->flags[0];
        std::shuffle(d->flags.begin(), d->flags.end(), random_);
        text += d->flags;

        if (Chance(0.35)) {
            d->widthKind = Directive::kDigits;
            // Starts at 1 because a leading 0 would be read as the '0' flag, not as a width.
            d->width = Chance(0.05) ? Between(1, 120) : Between(1, 25);
            text += std::to_string(d->width);
        } else if (Chance(0.25)) {
            d->widthKind = Directive::kStar;
            // A negative argument means left alignment in a field of its magnitude: -8 acts as
            // "%-8". The sign stays in the record for the rule on '0' with a negative width.
            d->width = Between(-25, 25);
            args->push_back(Int(d->width));
            text += "*";
        }
        if (Chance(0.45)) {
            text += ".";
            if (Chance(0.15)) {
                // A '.' with no digits is a precision of zero, so nothing more is written.
                d->precisionKind = Directive::kDigits;
                d->precision = 0;
            } else if (Chance(0.7)) {
                d->precisionKind = Directive::kDigits;
                // The rare wide range passes the 512 cap. Integers above it are excluded, but
                // strings and floating values are still compared there.
                d->precision = Chance(0.04) ? Between(0, 600) : Between(0, 25);
                text += std::to_string(d->precision);
            } else {
                d->precisionKind = Directive::kStar;
                int precision = Between(-3, 25);
                args->push_back(Int(precision));
                // The argument keeps its raw negative value while the record says -1, so the rules
                // that test the precision's size treat it as absent.
                d->precision = precision < 0 ? -1 : precision;
                text += "*";
            }
        }
        d->conversion = conversions[static_cast<std::size_t>(Between(0, conversions.size() - 1))];
        // The conversion must be set first, since IsFloat reads it. 'L' is added for floating
        // conversions only.
        d->length = (d->IsFloat() && Chance(0.15)) ? "L" : Pick(lengths);
        text += d->length;
        text += d->conversion;
        args->push_back(MakeValue(d));
        return text;
    }

    // The kind of Arg returned must match the type both libraries will read for this length and
    // conversion; a wrong width would shift every argument after it.
    Arg MakeValue(Directive* d) {
        static const std::vector<const char*> strings = {"",
                                                         "a",
                                                         "hello",
                                                         "with spaces",
                                                         "0123456789abcdefghijklmnopqrstuvwxyz",
                                                         "\xC3\xA9t\xC3\xA9"};
        // Values on both sides of the 8, 16, 32 and 64-bit limits, so that narrowing and sign
        // handling show.
        static const std::vector<long long> edges = {
                0,       1,        -1,        127,       128,       255,
                256,     32767,    32768,     65535,     65536,     INT_MAX,
                INT_MIN, UINT_MAX, LLONG_MAX, LLONG_MIN, 1LL << 32, -(1LL << 32)};
        const char c = d->conversion;
        if (c == 's') {
            d->nullValue = Chance(0.05);
            return Ptr(d->nullValue ? nullptr : Pick(strings));
        }
        // Zero is possible, so the full text may hold a null byte and is handled by length, not as
        // a C string.
        if (c == 'c') return Int(Between(0, 255));
        if (c == 'p') {
            if (Chance(0.1)) return Ptr(nullptr);
            // The shift varies the digit count: by 0 keeps 64 bits, by 60 leaves one hexadecimal
            // digit. The cast then drops what a narrower uintptr_t cannot hold.
            std::uint64_t bits = random_() >> Between(0, 60);
            return Ptr(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(bits)));
        }
        if (d->IsFloat()) {
            double value;
            switch (Between(0, 5)) {
                case 0:
                    value = Pick(std::vector<double>{0.0, -0.0, 1.5, -2.5, 0.5, 9.9999995, INFINITY,
                                                     -INFINITY, NAN, 1e300, 1e-300,
                                                     std::numeric_limits<double>::max(),
                                                     std::numeric_limits<double>::denorm_min()});
                    break;
                case 1:
                    value = Between(-1000000, 1000000) / 1000.0;
                    break;
                default:
                    value = std::uniform_real_distribution<double>(-1, 1)(random_) *
                            std::pow(10.0, Between(-30, 30));
                    break;
            }
            // Dividing by 3 in long double gives most values digits beyond a double's precision
            // where the type is wider.
            if (d->length == "L") return LongDouble(static_cast<long double>(value) / 3);
            return Double(value);
        }
        long long value;
        switch (Between(0, 3)) {
            case 0:
                value = Pick(edges);
                break;
            case 1:
                value = Between(-300, 300);
                break;
            default:
                value = static_cast<long long>(random_());
                break;
        }
        // long, size_t and ptrdiff_t have as many bits as an int on a
        // 32-bit target, as many as a long long on a 64-bit one.
        const bool longIsWide = sizeof(long) == sizeof(long long);
        const bool wide =
                d->length == "ll" || d->length == "j" ||
                (longIsWide && (d->length == "l" || d->length == "z" || d->length == "t"));
        if (wide) return LongLong(value);
        // Keeps the low 32 bits, so 1LL << 32 arrives as 0. 'h' and 'hh' values come this way too,
        // as variadic calls promote them to int.
        return Int(static_cast<int>(value));
    }

    std::mt19937_64 random_;
};

long FormatsToCompare() {
    const char* text = std::getenv("VANTOR_FORMAT_DIFF_FORMATS");
    if (text == nullptr || *text == '\0') return kDefaultFormats;
    return std::strtol(text, nullptr, 10);
}

// What a counted entry point must leave, derived from the full text.
void ExpectCounted(const Outcome& outcome, const std::string& full, std::size_t destSize,
                   std::size_t count) {
    const std::size_t n = full.size();
    // Here count is the limit: size 10 and count 4 turn "abcdef" into "abcd" with result -1.
    if (count < destSize) {
        if (n <= count) return ExpectOutcome(outcome, full, static_cast<int>(n));
        return ExpectOutcome(outcome, full.substr(0, count), -1);
    }
    // Here count gives no protection, so the whole text and its terminator must fit.
    if (n < destSize) return ExpectOutcome(outcome, full, static_cast<int>(n));
    // Refused: the engine's cut text stays behind an emptied first byte.
    EXPECT_TRUE(outcome.guardsIntact);
    EXPECT_EQ(outcome.result, -1);
    // For size 5 and "abcdefg" the cut text is "abcd", and emptying its first byte leaves a null,
    // "bcd" and a null. Size 1 is apart because destSize - 2 would wrap.
    std::string expected =
            destSize == 1 ? std::string(1, '\0') : '\0' + full.substr(1, destSize - 2) + '\0';
    EXPECT_EQ(outcome.dest, expected);
}

// On a cut the result is the number of characters kept, not the full length: size 5 and "abcdefg"
// give "abcd" and 4. destSize must be at least 1.
void ExpectTruncated(const Outcome& outcome, const std::string& full, std::size_t destSize) {
    if (full.size() < destSize) return ExpectOutcome(outcome, full, static_cast<int>(full.size()));
    ExpectOutcome(outcome, full.substr(0, destSize - 1), static_cast<int>(destSize - 1));
}

TEST(FormatDifferential, AgreesWithTheCLibrary) {
#ifndef __GLIBC__
    GTEST_SKIP() << "glibc's printf is the oracle: the exclusions above are where glibc differs";
#endif
    const long formats = FormatsToCompare();
    FormatGenerator generator(kSeed);
    // A separate engine, so changing how sizes are drawn leaves the sequence of formats as it was.
    std::mt19937 sizes(kSeed);
    std::string format;
    std::vector<Arg> args;
    // Stop after a screenful of mismatches; one is enough to fail.
    auto mismatches = [] {
        return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    };
    // The limit is tested between formats, so one format with several mismatches can take the
    // total past 40.
    for (long i = 0; i < formats && mismatches() < 40; ++i) {
        generator.Next(&format, &args);
        // Room for any long double (valgrind, which emulates it, may render
        // values far beyond a double's range).
        Outcome reference = RunFormat(Target::kCLibrary, kOracleSize, 0, format.c_str(), args);
        // The result is used as a length below; a negative one would become a huge size, and a cut
        // reference would make the derived expectations wrong.
        ASSERT_GE(reference.result, 0) << format;
        ASSERT_LT(reference.result, static_cast<int>(kOracleSize)) << format;
        const std::string full =
                reference.dest.substr(0, static_cast<std::size_t>(reference.result));
        const std::size_t n = full.size();

        // For n = 10 these are 1, 6, 10, 11, 12 and 19: 10 lacks only the terminator's byte and 11
        // fits exactly.
        std::vector<std::size_t> destSizes = {1, n / 2 + 1, n, n + 1, n + 2, n + 9};
        for (std::size_t destSize : destSizes) {
            // Empty output makes the entry n zero, and the cuts above need at least one byte.
            if (destSize == 0) continue;
            // The first count is the largest below the destination size and the second is at or
            // above it, so both branches of ExpectCounted are reached. The others lie at or below
            // the text's length, with a guard against wrapping when it is 0.
            const std::size_t counts[] = {destSize - 1, destSize + sizes() % 4, n > 0 ? n - 1 : 0,
                                          n, sizes() % (n + 1)};
            const std::size_t count = counts[sizes() % 5];
            const bool viaList = (sizes() & 1) != 0;
            {
                SCOPED_TRACE(testing::Message()
                             << "format #" << i << " \"" << format << "\" dest_size " << destSize
                             << " count " << count << (viaList ? " via va_list" : ""));
                ExpectCounted(RunFormat(viaList ? Target::kVsnprintfS : Target::kSnprintfS,
                                        destSize, count, format.c_str(), args),
                              full, destSize, count);
                ExpectTruncated(RunFormat(viaList ? Target::kVTruncated : Target::kTruncated,
                                          destSize, 0, format.c_str(), args),
                                full, destSize);
            }
        }
    }
}

}  // namespace
}  // namespace format_test
