// SPDX-License-Identifier: Apache-2.0
// What a reporter logs when an exception ends a report before it was sent.
#ifndef CAMDORVEL_CAMERA_NOT_REPORTED_H
#define CAMDORVEL_CAMERA_NOT_REPORTED_H

#include <android/log.h>

#include <new>
#ifdef __GLIBCXX__
#include <cxxabi.h>
#endif

namespace camdorvel {

// Called from a handler: logs under tag what ended the report of event in
// operation. lineEnd ("" or "\n") ends the line as the reporter's other lines
// end; the formats stay literal so that the compiler checks them.
inline void LogNotReported(const char* tag, const char* operation, int event, const char* lineEnd) {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        __android_log_print(ANDROID_LOG_ERROR, tag, "%s: out of memory, event %d not reported%s",
                            operation, event, lineEnd);
#ifdef __GLIBCXX__
    } catch (abi::__forced_unwind&) {
        // Thread cancellation must go on unwinding.
        throw;
#endif
    } catch (...) {
        __android_log_print(ANDROID_LOG_ERROR, tag,
                            "%s: unexpected exception, event %d not reported%s", operation, event,
                            lineEnd);
    }
}

}  // namespace camdorvel

#endif  // CAMDORVEL_CAMERA_NOT_REPORTED_H
