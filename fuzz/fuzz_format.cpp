// SPDX-License-Identifier: Apache-2.0
// The formatting engine and its four entry points.
//
// Most inputs build a format from pieces: literal bytes, "%%", and directives
// with flags, widths and precisions (digits or '*'), length modifiers and
// conversions, each with an argument of the type it takes. For every piece the
// fuzzer also writes the directive the C library understands to mean the same
// (the two agree on the shared grammar; where this engine defines more, such
// as "%I64d", "%C", flags after a width or "(null)" under a precision, the
// piece says which standard directive gives the same text), so the expected
// output is what the C library's snprintf writes, piece by piece. A format may
// end in an invalid directive; the expected output is then the text before it.
//
// The format then runs through SecVsnprintfImpl and all four entry points,
// at destination sizes and counts around the output length, into a buffer
// with guard bytes on both sides. Each result, and every byte of the
// destination, must follow from the expected output by the entry points'
// rules: what is kept, where the terminator goes, -1 or the count, and that
// nothing past the capacity is touched.
//
// Other inputs are raw format bytes, checked for the same rules against the
// engine's own output at a large capacity (see CheckRawFormat).
#include <fuzzer/FuzzedDataProvider.h>
#include <limits.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <deque>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "guarded_buffer.h"
#include "vantor.h"

namespace {

using vantor_test::GuardedBuffer;
using vantor_test::Printable;

// Values handed to the engine, in the order the format asks for them. A
// 64-bit integer goes as long long whatever its modifier (they share one
// representation here); every '*' takes an int.
enum class ArgType { kInt, kLongLong, kDouble, kLongDouble, kString, kWideString };

struct Arg {
    ArgType type;
    int i = 0;
    long long ll = 0;
    double d = 0;
    long double ld = 0;
    const char* s = nullptr;
    const wchar_t* ws = nullptr;
};

// Arguments of one format. The template dispatch below instantiates a call
// for every sequence of types up to this length.
constexpr size_t kMaxArgs = 3;
constexpr size_t kMaxPieces = 10;
constexpr unsigned char kUntouchedByte = GuardedBuffer::kUntouchedByte;

struct Case {
    std::string format;
    std::vector<Arg> args;
    // The whole output of a valid format; for one that ends in an invalid
    // directive, the output written before it.
    std::string expected;
    bool invalidTail = false;
    // Storage of the strings that args point into.
    std::deque<std::string> strings;
    std::deque<std::wstring> wideStrings;
};

std::string CFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string CFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0) {
        fprintf(stderr, "fuzz_format: the C library refused its own directive '%s'\n", format);
        abort();
    }
    std::string text(static_cast<size_t>(length) + 1, '\0');
    vsnprintf(&text[0], text.size(), format, again);
    va_end(again);
    text.resize(static_cast<size_t>(length));
    return text;
}

// --- the pieces -------------------------------------------------------------

enum class Kind { kSigned, kUnsigned, kChar, kString, kPointer, kFloat };

struct Conversion {
    char letter;
    Kind kind;
};

const Conversion kConversions[] = {
        {'d', Kind::kSigned},   {'i', Kind::kSigned},   {'u', Kind::kUnsigned},
        {'o', Kind::kUnsigned}, {'x', Kind::kUnsigned}, {'X', Kind::kUnsigned},
        {'c', Kind::kChar},     {'C', Kind::kChar},     {'s', Kind::kString},
        {'S', Kind::kString},   {'p', Kind::kPointer},  {'e', Kind::kFloat},
        {'E', Kind::kFloat},    {'f', Kind::kFloat},    {'F', Kind::kFloat},
        {'g', Kind::kFloat},    {'G', Kind::kFloat},
};

// Length modifiers of integer conversions, as the engine reads them.
const char* const kIntegerLengths[] = {
        "",    "hh", "h",   "l",   "ll", "j",    "z",      "t",      "L",    "q",
        "Z",   "N",  "w",   "lh",  "hl", "hhl",  "lhh",    "hll",    "jh",   "zh",
        "hhh", "tl", "I64", "I32", "I",  "lI32", "I64I32", "I32I64", "hI64",
};

// Length modifiers of character and string conversions.
const char* const kTextLengths[] = {"", "l", "w", "h", "hh", "ll", "lh", "hl", "wh", "L"};

// Length modifiers before a floating-point conversion: only 'L' and 'q' make
// it a long double; the others change nothing ("I" alone is no modifier here:
// it drops the directive).
const char* const kFloatLengths[] = {"",  "l", "L", "q", "ll", "h",   "hh",  "j",  "z",
                                     "Z", "t", "N", "w", "lL", "I64", "I32", "hq", "Lh"};

// Directive flags of the engine for length modifiers and integer sizes.
enum : unsigned {
    kShort = 1u << 0,
    kLong = 1u << 1,
    kLongLong = 1u << 2,
    kChar = 1u << 3,
    kInt64 = 1u << 4,
    kWide = 1u << 5,
    kIntMax = 1u << 6,   // j
    kSizeT = 1u << 7,    // z, Z
    kPtrDiff = 1u << 8,  // t
    kLongDouble = 1u << 9,
};

// Reads a length modifier the way the engine's parser does: "hh" and "ll"
// are one modifier each, "I64" and "I32" are read whole, and an "I32" takes
// away the 64-bit size that 'I' gives. The string must end where
// the conversion byte follows.
unsigned ReadLength(const std::string& length) {
    unsigned flags = 0;
    for (size_t i = 0; i < length.size(); ++i) {
        const char c = length[i];
        const char next = i + 1 < length.size() ? length[i + 1] : '\0';
        switch (c) {
            case 'h':
                if (next == 'h') {
                    flags |= kChar;
                    ++i;
                } else {
                    flags |= kShort;
                }
                break;
            case 'l':
                if (next == 'l') {
                    flags |= kLongLong;
                    ++i;
                } else {
                    flags |= kLong;
                }
                break;
            case 'L':
            case 'q':
                flags |= kLongDouble | kLongLong;
                break;
            case 'j':
                flags |= kIntMax;
                break;
            case 'z':
            case 'Z':
                flags |= kSizeT;
                break;
            case 't':
                flags |= kPtrDiff;
                break;
            case 'w':
                flags |= kWide;
                break;
            case 'N':
                break;
            case 'I': {
                const unsigned before = flags;
                flags |= kInt64;
                // "I32" removes DF_INT64, also one that an earlier "I64" set.
                if (length.compare(i + 1, 2, "32") == 0) flags = before & ~kInt64;
                if (length.compare(i + 1, 2, "64") == 0 || length.compare(i + 1, 2, "32") == 0) {
                    i += 2;
                }
                break;
            }
            default:
                abort();
        }
    }
    return flags;
}

template <typename T>
constexpr int kBits = static_cast<int>(sizeof(T)) * CHAR_BIT;

// The bits of an integer argument: the first rule that matches decides. long,
// size_t and ptrdiff_t have as many as on the target, 32 or 64.
int IntegerBits(unsigned flags) {
    if (flags & (kLongLong | kInt64)) return 64;
    if (flags & kLong) return kBits<long>;
    if (flags & kChar) return 8;
    if (flags & kShort) return 16;
    if (flags & kIntMax) return kBits<intmax_t>;
    if (flags & kSizeT) return kBits<size_t>;
    if (flags & kPtrDiff) return kBits<ptrdiff_t>;
    return 32;
}

const char* CModifier(int bits) {
    switch (bits) {
        case 8:
            return "hh";
        case 16:
            return "h";
        case 64:
            return "ll";
        default:
            return "";
    }
}

std::string Keep(const std::string& flags, const char* allowed) {
    std::string kept;
    for (char flag : flags) {
        if (strchr(allowed, flag) != nullptr) kept += flag;
    }
    return kept;
}

class CaseBuilder {
  public:
    explicit CaseBuilder(FuzzedDataProvider& input) : input_(input) {}

    Case Build() {
        const size_t pieces = input_.ConsumeIntegralInRange<size_t>(0, kMaxPieces);
        for (size_t n = 0; n < pieces && input_.remaining_bytes() > 0; ++n) {
            switch (input_.ConsumeIntegralInRange<int>(0, 9)) {
                case 0:
                case 1:
                    AddLiteral();
                    break;
                case 2:
                    Add("%%", "%");
                    break;
                case 3:
                    AddDroppedIDirective();
                    break;
                case 4:
                    AddSkippedFloat();
                    break;
                default:
                    AddDirective();
                    break;
            }
        }
        if (input_.ConsumeBool()) AddInvalidTail();
        return std::move(case_);
    }

  private:
    void Add(const std::string& format, const std::string& text) {
        case_.format += format;
        case_.expected += text;
    }

    bool HasRoomFor(size_t args) const { return case_.args.size() + args <= kMaxArgs; }

    void Push(Arg arg) { case_.args.push_back(arg); }

    void PushInt(int value) {
        Arg arg{ArgType::kInt};
        arg.i = value;
        Push(arg);
    }

    void AddLiteral() {
        std::string bytes = input_.ConsumeBytesAsString(input_.ConsumeIntegralInRange(1, 8));
        for (char& c : bytes) {
            if (c == '%' || c == '\0') c = '#';
        }
        Add(bytes, bytes);
    }

    std::string Flags() {
        static const char kFlags[] = "-+ #0";
        std::string flags;
        const int count = input_.ConsumeIntegralInRange(0, 4);
        for (int i = 0; i < count; ++i) flags += kFlags[input_.ConsumeIntegralInRange(0, 4)];
        return flags;
    }

    // '%', flags and a width, then 'I' and bytes that make no "I64", "I32" or
    // integer conversion: the engine drops the directive and writes the 'I'
    // and what follows as text.
    void AddDroppedIDirective() {
        static const char* const kAfter[] = {"3d", "6d", "s", "f", "c", "p", "-", "!"};
        std::string format = "%" + Flags();
        if (input_.ConsumeBool()) format += std::to_string(input_.ConsumeIntegralInRange(1, 99));
        const std::string after =
                kAfter[input_.ConsumeIntegralInRange<size_t>(0, std::size(kAfter) - 1)];
        Add(format + "I" + after, "I" + after);
    }

    // A precision above the limit of its floating-point type makes the engine
    // skip the directive; it writes nothing but still takes its value.
    void AddSkippedFloat() {
        if (!HasRoomFor(1)) {
            AddLiteral();
            return;
        }
        const bool longDouble = input_.ConsumeBool();
        const int limit = longDouble ? 214743388 : 214748011;
        const int precision = input_.ConsumeIntegralInRange(limit + 1, 214748369);
        Arg arg{longDouble ? ArgType::kLongDouble : ArgType::kDouble};
        arg.d = 1.5;
        arg.ld = 1.5L;
        Push(arg);
        Add("%" + Flags() + "." + std::to_string(precision) + (longDouble ? "Lf" : "f"), "");
    }

    void AddDirective() {
        const Conversion conversion =
                kConversions[input_.ConsumeIntegralInRange<size_t>(0, std::size(kConversions) - 1)];
        Directive d;
        d.conversion = conversion.letter;
        d.kind = conversion.kind;
        d.flags = Flags();
        ChooseWidth(d);
        ChoosePrecision(d);
        ChooseLength(d);
        if (!HasRoomFor(d.starArgs.size() + 1)) {
            // No room for its values: a literal piece instead.
            AddLiteral();
            return;
        }
        for (int value : d.starArgs) PushInt(value);
        std::string format = "%" + d.flags + d.width + d.lateFlags + d.lateWidth + d.precision +
                             d.length + d.conversion;
        Add(format, Render(d));
    }

    struct Directive {
        char conversion;
        Kind kind;
        std::string flags;
        std::string width;  // digits or "*"
        int widthValue = 0;
        // Flags after the width, and optionally a width that starts anew.
        std::string lateFlags;
        std::string lateWidth;
        std::string precision;  // "", ".", ".digits" or ".*"
        int precisionValue = -1;
        std::string length;
        std::vector<int> starArgs;
        // The same field for the C library: digits, or "*" with the value in
        // widthValue / precisionValue, and a '-' that a negative '*' width
        // gives when digits follow it.
        std::string cWidth;
        std::string cPrecision;
        std::string cFlags;
    };

    void ChooseWidth(Directive& d) {
        switch (input_.ConsumeIntegralInRange(0, 3)) {
            case 0:
                return;
            case 1:
                d.widthValue = input_.ConsumeIntegralInRange(1, 320);
                d.width = d.cWidth = std::to_string(d.widthValue);
                break;
            case 2: {
                // Digits after a '*' width are appended to its magnitude; a
                // negative value still left-justifies.
                const int value = input_.ConsumeIntegralInRange(-30, 30);
                const int digits = input_.ConsumeIntegralInRange(0, 99);
                d.starArgs.push_back(value);
                d.width = "*" + std::to_string(digits);
                const int magnitude = value < 0 ? -value : value;
                d.cWidth = std::to_string(magnitude * (digits < 10 ? 10 : 100) + digits);
                if (value < 0) d.cFlags = "-";
                break;
            }
            default:
                d.width = d.cWidth = "*";
                d.widthValue = input_.ConsumeIntegralInRange(-320, 320);
                d.starArgs.push_back(d.widthValue);
                break;
        }
        // Flags may follow a width; digits after them start a new width.
        if (d.width[0] != '*' && input_.ConsumeIntegralInRange(0, 5) == 0) {
            d.lateFlags = input_.ConsumeBool() ? "-" : " ";
            if (input_.ConsumeBool()) d.lateFlags += '0';
            if (input_.ConsumeBool()) {
                d.lateWidth = d.cWidth = std::to_string(input_.ConsumeIntegralInRange(1, 40));
            }
        }
    }

    void ChoosePrecision(Directive& d) {
        const int largest = d.kind == Kind::kFloat ? 400 : d.kind == Kind::kString ? 48 : 600;
        switch (input_.ConsumeIntegralInRange(0, 4)) {
            case 0:
            case 1:
                return;
            case 2:
                d.precision = d.cPrecision = ".";
                d.precisionValue = 0;
                break;
            case 3:
                d.precisionValue = input_.ConsumeIntegralInRange(0, largest);
                d.precision = d.cPrecision = "." + std::to_string(d.precisionValue);
                break;
            default:
                d.precision = d.cPrecision = ".*";
                d.precisionValue = input_.ConsumeIntegralInRange(-8, largest);
                d.starArgs.push_back(d.precisionValue);
                if (d.precisionValue >= 0 && d.precisionValue <= 4 && input_.ConsumeBool()) {
                    // Digits after a '*' precision are appended to its value.
                    const int digits = input_.ConsumeIntegralInRange(0, 9);
                    d.precision += std::to_string(digits);
                    d.precisionValue = d.precisionValue * 10 + digits;
                    d.cPrecision = "." + std::to_string(d.precisionValue);
                } else if (d.precisionValue < 0 && input_.ConsumeBool()) {
                    // A negative '*' precision is none, whatever digits
                    // follow it, also runs that would pass INT_MIN if they
                    // were appended.
                    if (input_.ConsumeBool()) {
                        d.starArgs.back() = input_.ConsumeIntegralInRange(INT_MIN, -1);
                    }
                    const int digits = input_.ConsumeIntegralInRange(1, 14);
                    for (int i = 0; i < digits; ++i) {
                        d.precision += static_cast<char>('0' + input_.ConsumeIntegralInRange(0, 9));
                    }
                    d.cPrecision.clear();
                    d.precisionValue = -1;
                }
                break;
        }
    }

    void ChooseLength(Directive& d) {
        switch (d.kind) {
            case Kind::kSigned:
            case Kind::kUnsigned:
                d.length = kIntegerLengths[input_.ConsumeIntegralInRange<size_t>(
                        0, std::size(kIntegerLengths) - 1)];
                break;
            case Kind::kChar:
            case Kind::kString:
                d.length = kTextLengths[input_.ConsumeIntegralInRange<size_t>(
                        0, std::size(kTextLengths) - 1)];
                break;
            case Kind::kFloat:
                d.length = kFloatLengths[input_.ConsumeIntegralInRange<size_t>(
                        0, std::size(kFloatLengths) - 1)];
                break;
            case Kind::kPointer:
                break;
        }
    }

    // The flags and widths as the engine ends up with them, in the C
    // library's order: flags, then the width.
    std::string Field(const Directive& d, const char* allowedFlags) const {
        return Keep(d.flags + d.lateFlags + d.cFlags, allowedFlags) + d.cWidth;
    }

    // A precision as the C library should see it: for integers the engine
    // builds at most 512 digits.
    std::string Precision(const Directive& d, int cap) const {
        if (d.cPrecision.empty() || d.cPrecision == "." || d.cPrecision == ".*")
            return d.cPrecision;
        return "." + std::to_string(d.precisionValue > cap ? cap : d.precisionValue);
    }

    // The expected text of one directive, from the C library.
    std::string Render(const Directive& d) {
        const bool starWidth = d.cWidth == "*";
        const bool starPrecision = d.cPrecision == ".*";
        const int width = d.widthValue;
        int precision = d.precisionValue;
        switch (d.kind) {
            case Kind::kSigned:
            case Kind::kUnsigned: {
                if (starPrecision && precision > 512) precision = 512;
                const int bits = IntegerBits(ReadLength(d.length));
                const char* allowed = d.kind == Kind::kSigned ? "-+ 0"
                                      : d.conversion == 'u'   ? "-0"
                                                              : "-#0";
                const std::string format = "%" + Field(d, allowed) + Precision(d, 512) +
                                           CModifier(bits) + d.conversion;
                Arg arg{bits == 64 ? ArgType::kLongLong : ArgType::kInt};
                arg.ll = input_.ConsumeIntegral<long long>();
                arg.i = static_cast<int>(arg.ll);
                Push(arg);
                const bool isSigned = d.kind == Kind::kSigned;
                if (bits == 64 && isSigned) {
                    return Star(format, starWidth, width, starPrecision, precision, arg.ll);
                }
                if (bits == 64) {
                    return Star(format, starWidth, width, starPrecision, precision,
                                static_cast<unsigned long long>(arg.ll));
                }
                if (isSigned)
                    return Star(format, starWidth, width, starPrecision, precision, arg.i);
                return Star(format, starWidth, width, starPrecision, precision,
                            static_cast<unsigned>(arg.i));
            }
            case Kind::kChar: {
                const unsigned flags = ReadLength(d.length);
                const bool wide = (flags & (kWide | kLong)) != 0 ||
                                  (d.conversion == 'C' && (flags & (kWide | kShort | kLong)) == 0);
                Arg arg{ArgType::kInt};
                // A wide character must be one the C locale can convert.
                arg.i = wide ? input_.ConsumeIntegralInRange(0, 127)
                             : input_.ConsumeIntegral<int>();
                Push(arg);
                const std::string format = "%" + Field(d, "-") + (wide ? "lc" : "c");
                if (wide) {
                    return StarWidth(format, starWidth, width, static_cast<wint_t>(arg.i));
                }
                return StarWidth(format, starWidth, width, static_cast<unsigned char>(arg.i));
            }
            case Kind::kString: {
                const unsigned flags = ReadLength(d.length);
                const bool wide = (flags & (kWide | kLong)) != 0 ||
                                  (d.conversion == 'S' && (flags & (kWide | kShort | kLong)) == 0);
                const bool null = input_.ConsumeIntegralInRange(0, 9) == 0;
                std::string text =
                        input_.ConsumeBytesAsString(input_.ConsumeIntegralInRange(0, 40));
                for (char& c : text) {
                    if (c == '\0') c = 'z';
                    if (wide)
                        c = static_cast<char>(c & 0x7F) == 0 ? 'w' : static_cast<char>(c & 0x7F);
                }
                Arg arg{wide ? ArgType::kWideString : ArgType::kString};
                if (!null && wide) {
                    case_.wideStrings.emplace_back(text.begin(), text.end());
                    arg.ws = case_.wideStrings.back().c_str();
                } else if (!null) {
                    case_.strings.push_back(text);
                    arg.s = case_.strings.back().c_str();
                }
                Push(arg);
                // A null pointer is written as "(null)", cut by the precision
                // like any string. ASCII text has one byte per wide character,
                // so the narrow directive gives the same text as the wide one.
                const std::string format = "%" + Field(d, "-") + Precision(d, INT32_MAX) + "s";
                return Star(format, starWidth, width, starPrecision, precision,
                            null ? "(null)" : text.c_str());
            }
            case Kind::kPointer: {
                Arg arg{ArgType::kString};
                const uintptr_t value =
                        input_.ConsumeBool() ? 0 : input_.ConsumeIntegral<uintptr_t>();
                arg.s = reinterpret_cast<const char*>(value);
                Push(arg);
                // Precision and sign flags play no part; "0x" and zeros as
                // "%#llx" writes them; a null pointer is "(nil)", padded with
                // spaces.
                if (value == 0) {
                    return StarWidth("%" + Field(d, "-") + "s", starWidth, width, "(nil)");
                }
                const std::string format = "%#" + Field(d, "-0") + "llx";
                return StarWidth(format, starWidth, width, static_cast<unsigned long long>(value));
            }
            case Kind::kFloat: {
                const bool longDouble = (ReadLength(d.length) & kLongDouble) != 0;
                const std::string format = "%" + Field(d, "-+ #0") + Precision(d, INT32_MAX) +
                                           (longDouble ? "L" : "") + d.conversion;
                double value;
                const uint64_t bits = input_.ConsumeIntegral<uint64_t>();
                memcpy(&value, &bits, sizeof value);
                if (input_.ConsumeBool())
                    value = static_cast<double>(static_cast<int32_t>(bits)) / 8;
                Arg arg{longDouble ? ArgType::kLongDouble : ArgType::kDouble};
                arg.d = value;
                arg.ld = static_cast<long double>(value) * (input_.ConsumeBool() ? 3.0L : 1.0L);
                Push(arg);
                if (longDouble)
                    return Star(format, starWidth, width, starPrecision, precision, arg.ld);
                return Star(format, starWidth, width, starPrecision, precision, arg.d);
            }
        }
        abort();
    }

    template <typename Value>
    std::string Star(const std::string& format, bool starWidth, int width, bool starPrecision,
                     int precision, Value value) {
        const char* f = format.c_str();
        if (starWidth && starPrecision) return CFormat(f, width, precision, value);
        if (starWidth) return CFormat(f, width, value);
        if (starPrecision) return CFormat(f, precision, value);
        return CFormat(f, value);
    }

    template <typename Value>
    std::string StarWidth(const std::string& format, bool starWidth, int width, Value value) {
        return Star(format, starWidth, width, false, 0, value);
    }

    // An invalid directive, or a wide character that the C locale cannot
    // convert, at the end of the format. Arguments it takes come last.
    void AddInvalidTail() {
        struct Tail {
            const char* format;
            bool takesInt;
            int value;
        };
        static const Tail kTails[] = {
                {"%", false, 0},           {"%5", false, 0},           {"%-", false, 0},
                {"%l", false, 0},          {"%.", false, 0},           {"%.5", false, 0},
                {"%hh", false, 0},         {"%n", false, 0},           {"%a", false, 0},
                {"%A", false, 0},          {"%D", false, 0},           {"%y", false, 0},
                {"%5%", false, 0},         {"%-%", false, 0},          {"%l%", false, 0},
                {"%l5d", false, 0},        {"%l-d", false, 0},         {"%.5.3d", false, 0},
                {"%..d", false, 0},        {"%l.d", false, 0},         {"%.-d", false, 0},
                {"%5*d", false, 0},        {"%.5*d", false, 0},        {"%l*d", false, 0},
                {"%\200d", false, 0},      {"%\001d", false, 0},       {"%\xff", false, 0},
                {"%214748370d", false, 0}, {"%2147483648d", false, 0}, {"%.214748370d", false, 0},
                {"%**d", true, 3},         {"%.**d", true, 3},         {"%*", true, 3},
                {"%.*", true, 3},          {"%*d", true, -214748361},  {"%.*d", true, 214748361},
                {"%5 %", false, 0},        {"%lc", true, 0x100},       {"%C", true, 0xFF},
        };
        const Tail& tail = kTails[input_.ConsumeIntegralInRange<size_t>(0, std::size(kTails) - 1)];
        if (tail.takesInt) {
            if (!HasRoomFor(1)) return;
            PushInt(tail.value);
        }
        case_.format += tail.format;
        case_.invalidTail = true;
    }

    FuzzedDataProvider& input_;
    Case case_;
};

// --- calling with the case's arguments ---------------------------------------

enum class Entry { kEngine, kSnprintf, kVsnprintf, kTruncated, kVtruncated };

int Engine(char* dest, size_t capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = SecVsnprintfImpl(dest, capacity, format, args);
    va_end(args);
    return result;
}

int Vsnprintf(char* dest, size_t destSize, size_t count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = vsnprintf_s(dest, destSize, count, format, args);
    va_end(args);
    return result;
}

int Vtruncated(char* dest, size_t destSize, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = vsnprintf_truncated_s(dest, destSize, format, args);
    va_end(args);
    return result;
}

// One call of an entry point with fixed arguments; the values come bound.
class Caller {
  public:
    virtual int Call(Entry entry, char* dest, size_t destSize, size_t count,
                     const char* format) const = 0;

  protected:
    ~Caller() = default;
};

template <typename... Values>
class BoundCaller final : public Caller {
  public:
    explicit BoundCaller(Values... values) : values_(values...) {}

    int Call(Entry entry, char* dest, size_t destSize, size_t count,
             const char* format) const override {
        return std::apply(
                [&](auto... values) {
                    switch (entry) {
                        case Entry::kEngine:
                            return Engine(dest, destSize, format, values...);
                        case Entry::kSnprintf:
                            return snprintf_s(dest, destSize, count, format, values...);
                        case Entry::kVsnprintf:
                            return Vsnprintf(dest, destSize, count, format, values...);
                        case Entry::kTruncated:
                            return snprintf_truncated_s(dest, destSize, format, values...);
                        case Entry::kVtruncated:
                            return Vtruncated(dest, destSize, format, values...);
                    }
                    abort();
                },
                values_);
    }

  private:
    std::tuple<Values...> values_;
};

void CheckCase(const Case& c, const Caller& caller, FuzzedDataProvider& input);

template <typename... Values>
void Dispatch(const Case& c, FuzzedDataProvider& input, size_t next, Values... values) {
    if constexpr (sizeof...(Values) < kMaxArgs) {
        if (next < c.args.size()) {
            const Arg& arg = c.args[next];
            switch (arg.type) {
                case ArgType::kInt:
                    return Dispatch(c, input, next + 1, values..., arg.i);
                case ArgType::kLongLong:
                    return Dispatch(c, input, next + 1, values..., arg.ll);
                case ArgType::kDouble:
                    return Dispatch(c, input, next + 1, values..., arg.d);
                case ArgType::kLongDouble:
                    return Dispatch(c, input, next + 1, values..., arg.ld);
                case ArgType::kString:
                    return Dispatch(c, input, next + 1, values..., arg.s);
                case ArgType::kWideString:
                    return Dispatch(c, input, next + 1, values..., arg.ws);
            }
        }
    }
    CheckCase(c, BoundCaller<Values...>(values...), input);
}

// --- the rules ----------------------------------------------------------------

struct Expected {
    int result;
    std::string bytes;
};

// What the engine does at a capacity: returns its result and writes its
// effect over image (capacity <= image size).
int EngineEffect(const Case& c, size_t capacity, std::string& image) {
    const std::string& out = c.expected;
    const size_t length = out.size();
    if (!c.invalidTail && length < capacity) {
        image.replace(0, length, out);
        image[length] = '\0';
        return static_cast<int>(length);
    }
    // A full destination: the first capacity - 1 bytes and a terminator. For a
    // format with an invalid tail the destination is full only when a byte
    // before the tail found no room.
    if (!c.invalidTail || length > capacity) {
        image.replace(0, capacity - 1, out, 0, capacity - 1);
        image[capacity - 1] = '\0';
        return FORMAT_TRUNCATED;
    }
    // The error is seen: the bytes written stay, behind a NUL in dest[0].
    image.replace(0, length, out);
    image[0] = '\0';
    return FORMAT_FAILED;
}

Expected Expect(const Case& c, Entry entry, size_t destSize, size_t count) {
    Expected e{0, std::string(destSize, static_cast<char>(kUntouchedByte))};
    switch (entry) {
        case Entry::kEngine:
            e.result = EngineEffect(c, destSize, e.bytes);
            break;
        case Entry::kTruncated:
        case Entry::kVtruncated:
            e.result = EngineEffect(c, destSize, e.bytes);
            if (e.result == FORMAT_TRUNCATED) e.result = static_cast<int>(destSize - 1);
            break;
        case Entry::kSnprintf:
        case Entry::kVsnprintf:
            if (count < destSize) {
                // count sets the tighter limit; a cut output stays cut.
                e.result = EngineEffect(c, count + 1, e.bytes);
                if (e.result < 0) e.result = -1;
            } else {
                e.result = EngineEffect(c, destSize, e.bytes);
                if (e.result < 0) {
                    e.bytes[0] = '\0';
                    e.result = -1;
                }
            }
            break;
    }
    return e;
}

const char* const kEntryNames[] = {"SecVsnprintfImpl", "snprintf_s", "vsnprintf_s",
                                   "snprintf_truncated_s", "vsnprintf_truncated_s"};

[[noreturn]] void Fail(const Case& c, Entry entry, size_t destSize, size_t count, int result,
                       const Expected& expected, const GuardedBuffer& dest, const char* what) {
    fprintf(stderr,
            "fuzz_format: %s: %s(dest_size=%zu, count=%zu, format=\"%s\") returned %d, "
            "expected %d\n  destination \"%s\"\n  expected    \"%s\"\n  guards %s\n",
            what, kEntryNames[static_cast<int>(entry)], destSize, count,
            Printable(c.format).c_str(), result, expected.result,
            Printable(dest.Contents()).c_str(), Printable(expected.bytes).c_str(),
            dest.GuardsIntact() ? "intact" : "WRITTEN");
    abort();
}

void Check(const Case& c, const Caller& caller, Entry entry, size_t destSize, size_t count) {
    GuardedBuffer dest(destSize);
    const int result = caller.Call(entry, dest.data(), destSize, count, c.format.c_str());
    const Expected expected = Expect(c, entry, destSize, count);
    if (!dest.GuardsIntact())
        Fail(c, entry, destSize, count, result, expected, dest, "guard bytes written");
    if (result != expected.result || dest.Contents() != expected.bytes) {
        Fail(c, entry, destSize, count, result, expected, dest, "wrong result");
    }
}

// Calls that the entry points refuse before formatting: nothing is written
// past dest[0], which becomes NUL when the destination itself is usable.
void CheckRefusals(const Case& c, const Caller& caller) {
    struct Refusal {
        Entry entry;
        size_t destSize;  // declared; the real buffer has 8 bytes
        size_t count;
        bool nullFormat;
        bool usable;
    };
    static const Refusal kRefusals[] = {
            {Entry::kSnprintf, 0, 4, false, false},
            {Entry::kSnprintf, MAX_STR_LEN + 1, 4, false, false},
            {Entry::kVsnprintf, SIZE_MAX, 4, false, false},
            {Entry::kSnprintf, 8, MAX_STR_LEN, false, true},
            {Entry::kVsnprintf, 8, SIZE_MAX, false, true},
            {Entry::kSnprintf, 8, 4, true, true},
            {Entry::kTruncated, 0, 0, false, false},
            {Entry::kVtruncated, MAX_STR_LEN + 1, 0, false, false},
            {Entry::kTruncated, 8, 0, true, true},
    };
    for (const Refusal& r : kRefusals) {
        GuardedBuffer dest(8);
        const int result = caller.Call(r.entry, dest.data(), r.destSize, r.count,
                                       r.nullFormat ? nullptr : c.format.c_str());
        Expected expected{-1, dest.Untouched()};
        if (r.usable) expected.bytes[0] = '\0';
        if (result != -1 || dest.Contents() != expected.bytes || !dest.GuardsIntact()) {
            Fail(c, r.entry, r.destSize, r.count, result, expected, dest, "refusal");
        }
    }
    if (caller.Call(Entry::kSnprintf, nullptr, 8, 4, c.format.c_str()) != -1 ||
        caller.Call(Entry::kTruncated, nullptr, 8, 0, c.format.c_str()) != -1) {
        fprintf(stderr, "fuzz_format: a null destination was not refused\n");
        abort();
    }
}

size_t PickSize(FuzzedDataProvider& input, size_t length, size_t smallest) {
    const size_t near[] = {1, 2, length - 1, length, length + 1, length + 2, length + 9, 600};
    size_t size = near[input.ConsumeIntegralInRange<size_t>(0, std::size(near) - 1)];
    if (input.ConsumeIntegralInRange(0, 3) == 0)
        size = input.ConsumeIntegralInRange<size_t>(1, length + 16);
    return size < smallest || size > length + 700 ? smallest : size;
}

void CheckCase(const Case& c, const Caller& caller, FuzzedDataProvider& input) {
    const size_t length = c.expected.size();
    for (int round = 0; round < 3; ++round) {
        const size_t destSize = PickSize(input, length, 1);
        const size_t counts[] = {0,        length - 1,  length, length + 1, destSize - 1,
                                 destSize, destSize + 1};
        size_t count = counts[input.ConsumeIntegralInRange<size_t>(0, std::size(counts) - 1)];
        if (count > MAX_STR_LEN - 1) count = 0;
        Check(c, caller, Entry::kEngine, destSize, 0);
        Check(c, caller, Entry::kTruncated, destSize, 0);
        Check(c, caller, Entry::kVtruncated, destSize, 0);
        Check(c, caller, Entry::kSnprintf, destSize, count);
        Check(c, caller, Entry::kVsnprintf, destSize, count);
    }
    if (input.ConsumeIntegralInRange(0, 7) == 0) CheckRefusals(c, caller);
}

// --- raw formats --------------------------------------------------------------

// Any bytes as a format. The arguments are a fixed row of pointers to a wide
// text and of doubles, so that whatever the format asks for reads a value the
// call was given: integers read the pointers' bits, strings read a text that
// is terminated both as bytes and as wide characters. '*' (a width from a
// pointer's bits could be anything) and 'L'/'q' (a long double made of
// pointer bits) are replaced, and digit runs are kept short so that one
// directive cannot ask for a float buffer of many megabytes.
const wchar_t kWideText[] = L"wq";

#define RAW_POINTERS_8 \
    kWideText, kWideText, kWideText, kWideText, kWideText, kWideText, kWideText, kWideText
#define RAW_ARGS                                                                            \
    RAW_POINTERS_8, RAW_POINTERS_8, RAW_POINTERS_8, RAW_POINTERS_8, 0.5, -1.25, 1e300, 3.0, \
            1e-300, -0.0, 42.0, 7.75

int RawCall(Entry entry, char* dest, size_t destSize, const char* format) {
    switch (entry) {
        case Entry::kEngine:
            return Engine(dest, destSize, format, RAW_ARGS);
        case Entry::kTruncated:
            return snprintf_truncated_s(dest, destSize, format, RAW_ARGS);
        case Entry::kVtruncated:
            return Vtruncated(dest, destSize, format, RAW_ARGS);
        case Entry::kSnprintf:
            return snprintf_s(dest, destSize, destSize - 1, format, RAW_ARGS);
        case Entry::kVsnprintf:
            return Vsnprintf(dest, destSize, destSize, format, RAW_ARGS);
    }
    abort();
}

void CheckRawFormat(FuzzedDataProvider& input) {
    std::string format = input.ConsumeRandomLengthString(48);
    int digits = 0;
    for (char& c : format) {
        if (c == '*') c = '+';
        if (c == 'L' || c == 'q') c = 'l';
        digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
        if (digits > 5) c = '.';
    }
    // The format in an allocation of its own size, so reading past its NUL is
    // caught.
    char* owned = static_cast<char*>(malloc(format.size() + 1));
    memcpy(owned, format.c_str(), format.size() + 1);

    // The output at a large capacity is the reference for the smaller ones.
    // A format that fails there has written its output up to the failure
    // behind the NUL in dest[0]; two runs over different untouched bytes show
    // where that output ends.
    constexpr size_t kLarge = 1 << 16;
    GuardedBuffer reference(kLarge);
    GuardedBuffer second(kLarge, static_cast<unsigned char>(~kUntouchedByte));
    const int full = RawCall(Entry::kEngine, reference.data(), kLarge, owned);
    const int again = RawCall(Entry::kEngine, second.data(), kLarge, owned);
    if (!reference.GuardsIntact() || full < FORMAT_TRUNCATED || full != again ||
        (full >= 0 && (static_cast<size_t>(full) >= kLarge || reference.data()[full] != '\0')) ||
        (full == FORMAT_FAILED && reference.data()[0] != '\0')) {
        fprintf(stderr, "fuzz_format: raw format \"%s\": results %d and %d at capacity %zu\n",
                Printable(format).c_str(), full, again, kLarge);
        abort();
    }
    Case c;
    c.format = format;
    if (full >= 0) {
        c.expected.assign(reference.data(), static_cast<size_t>(full));
    } else if (full == FORMAT_TRUNCATED) {
        c.expected.assign(reference.data(), kLarge - 1);
    } else {
        size_t written = 1;
        while (written < kLarge && reference.data()[written] == second.data()[written]) ++written;
        c.expected.assign(reference.data(), written);
        c.invalidTail = true;
        // The first byte shows only where the destination fills up before
        // the failure: at capacity 2 the engine keeps it.
        if (written >= 3) {
            GuardedBuffer two(2);
            if (RawCall(Entry::kEngine, two.data(), 2, owned) != FORMAT_TRUNCATED) {
                fprintf(stderr, "fuzz_format: raw format \"%s\": not cut at capacity 2\n",
                        Printable(format).c_str());
                abort();
            }
            c.expected[0] = two.data()[0];
        }
    }
    for (int round = 0; round < 4; ++round) {
        const size_t destSize = input.ConsumeIntegralInRange<size_t>(1, 80);
        for (Entry entry : {Entry::kEngine, Entry::kTruncated, Entry::kVtruncated, Entry::kSnprintf,
                            Entry::kVsnprintf}) {
            GuardedBuffer dest(destSize);
            const int result = RawCall(entry, dest.data(), destSize, owned);
            const size_t count = entry == Entry::kSnprintf ? destSize - 1 : destSize;
            const Expected expected = Expect(c, entry, destSize, count);
            if (!dest.GuardsIntact() || result != expected.result ||
                dest.Contents() != expected.bytes) {
                Fail(c, entry, destSize, count, result, expected, dest, "raw format");
            }
        }
    }
    free(owned);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    if (input.ConsumeIntegralInRange(0, 4) == 0) {
        CheckRawFormat(input);
        return 0;
    }
    Case c = CaseBuilder(input).Build();
    Dispatch(c, input, 0);
    return 0;
}
