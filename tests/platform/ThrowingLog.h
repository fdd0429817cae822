// SPDX-License-Identifier: Apache-2.0
// The platform tests' stand-in of Android's log: the executable defines
// __android_log_print, which the library binds to, and hands every line on
// to liblog, unless told to throw from the reporters' "not reported" line.
#ifndef TESTS_PLATFORM_THROWING_LOG_H
#define TESTS_PLATFORM_THROWING_LOG_H

namespace throwing_log {

// While set, a log line that says an event was not reported throws a
// std::runtime_error instead of being logged.
void ThrowFromNotReportedLines(bool throwing);

}  // namespace throwing_log

#endif  // TESTS_PLATFORM_THROWING_LOG_H
