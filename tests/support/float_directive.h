// SPDX-License-Identifier: Apache-2.0
// The printf directive of one double request, written from the engine's flag
// bits: flags, width and precision (as digits, or as "*.*" to be passed as
// arguments), 'l', the conversion. The float tests and the float fuzz target
// hand the same directive to the engine and to the C library.
#ifndef TESTS_SUPPORT_FLOAT_DIRECTIVE_H
#define TESTS_SUPPORT_FLOAT_DIRECTIVE_H

#include <string>

#include "../../vantor/secvsnprintf_internal.h"

namespace vantor_test {

enum class Sizes { kDigits, kStarred };

// With kDigits, a width of 0 and a negative precision are left out.
inline std::string FloatDirective(int flags, int width, int precision, char conversion,
                                  Sizes sizes) {
    std::string format = "%";
    if (flags & DF_LEFT) format += '-';
    if (flags & DF_PLUS) format += '+';
    if (flags & DF_SPACE) format += ' ';
    if (flags & DF_ALT) format += '#';
    if (flags & DF_ZERO) format += '0';
    if (sizes == Sizes::kStarred) {
        format += "*.*";
    } else {
        if (width > 0) format += std::to_string(width);
        if (precision >= 0) format += "." + std::to_string(precision);
    }
    if (flags & DF_LONG) format += 'l';
    return format + conversion;
}

}  // namespace vantor_test

#endif  // TESTS_SUPPORT_FLOAT_DIRECTIVE_H
