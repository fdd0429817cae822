// SPDX-License-Identifier: Apache-2.0
#include "LogCapture.h"

#include <android/log.h>
#include <stdarg.h>
#include <stdio.h>

#include <mutex>

#include "AllocationCounter.h"
#include "DorvelTesting.h"
#include "SelvaneTesting.h"

namespace {

// Stands in for Android's log functions and keeps each line for the tests. The print form passes
// its arguments to the vprint form, which formats the message; that and the write form end in
// Capture, which appends under this lock. Reset and Lines take the same lock, so threads may log
// meanwhile.
std::mutex captureLock;
std::vector<LogLine> capturedLines;

// liblog takes no memory from operator new, so an injected allocation
// failure must not land in this stand-in of it.
void Capture(int priority, const char* tag, const char* message) {
    allocation_failure::Exempt exempt;
    LogLine line{priority, tag != nullptr ? tag : "", message, dorvel_testing::CallCount(),
                 selvane_testing::CallCount()};
    std::lock_guard<std::mutex> hold(captureLock);
    capturedLines.push_back(std::move(line));
}

}  // namespace

namespace log_capture {

void Reset() {
    std::lock_guard<std::mutex> hold(captureLock);
    // clear() would keep the buffer, and LiveBlocks() would go on counting it.
    std::vector<LogLine>().swap(capturedLines);
}

std::vector<LogLine> Lines() {
    std::lock_guard<std::mutex> hold(captureLock);
    return capturedLines;
}

}  // namespace log_capture

extern "C" {

int __android_log_vprint(int priority, const char* tag, const char* format, va_list args) {
    // The message string below allocates before Capture sets up its own exemption.
    allocation_failure::Exempt exempt;
    va_list measure;
    // The first vsnprintf uses up the list it is given, so measuring works on a copy.
    va_copy(measure, args);
    const int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A formatting error gives a negative length, which becomes an empty message.
    std::string message(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    vsnprintf(message.data(), message.size() + 1, format, args);
    Capture(priority, tag, message.c_str());
    return length;
}

int __android_log_print(int priority, const char* tag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = __android_log_vprint(priority, tag, format, args);
    va_end(args);
    return length;
}

int __android_log_write(int priority, const char* tag, const char* message) {
    Capture(priority, tag, message != nullptr ? message : "");
    return 1;
}

}  // extern "C"
