// SPDX-License-Identifier: Apache-2.0
// Captures what the library hands to Android's log. The test executable
// defines __android_log_print (and its siblings), which the dynamic linker
// binds in place of liblog's.
#ifndef TESTS_LOG_CAPTURE_H
#define TESTS_LOG_CAPTURE_H

#include <stddef.h>

#include <string>
#include <vector>

struct LogLine {
    int priority;
    std::string tag;
    std::string message;
    // How many calls each host service had recorded when the line was logged:
    // places the line among the service calls.
    size_t dorvelCallsBefore;
    size_t selvaneCallsBefore;
};

namespace log_capture {

// Forgets the captured lines and gives back their memory.
void Reset();

// The lines captured since the last Reset(), oldest first.
std::vector<LogLine> Lines();

}  // namespace log_capture

#endif  // TESTS_LOG_CAPTURE_H
