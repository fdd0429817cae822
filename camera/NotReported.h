// SPDX-License-Identifier: Apache-2.0
// What a reporter logs when an exception ends a report before it was sent.
#ifndef CAMDORVEL_CAMERA_NOT_REPORTED_H
#define CAMDORVEL_CAMERA_NOT_REPORTED_H

#include <android/log.h>
#include <pthread.h>

#include <exception>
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

// Called from a handler: a forced unwind (thread cancellation, pthread_exit)
// must go on unwinding; anything else is left to the handler.
inline void RethrowForcedUnwind() {
#ifdef __GLIBCXX__
    try {
        throw;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
    }
#endif
}

// libc++abi enters a catch (...) during a forced unwind and cannot resume it
// from there, so where the C library cancels threads (glibc) a libc++ build
// holds cancellation off while it reports: a cancelled thread finishes its
// report and acts on the cancellation at its next cancellation point.
// libstdc++ lets the handler rethrow it (RethrowForcedUnwind); bionic has no
// thread cancellation.
#if defined(__GLIBC__) && !defined(__GLIBCXX__)
class CancellationHeldOff {
  public:
    CancellationHeldOff() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &saved_); }
    ~CancellationHeldOff() { pthread_setcancelstate(saved_, nullptr); }
    CancellationHeldOff(const CancellationHeldOff&) = delete;
    CancellationHeldOff& operator=(const CancellationHeldOff&) = delete;

  private:
    int saved_ = PTHREAD_CANCEL_ENABLE;
};
#else
struct CancellationHeldOff {};
#endif

// Runs report and returns normally whatever it throws, after one line in the
// log (LogNotReported). Leaving that handler destroys the exception, whose
// destructor may throw in turn, and the log call itself may throw: such a
// second exception is caught one level out, without another log call. Should
// destroying that one throw as well, the third is kept alive for good (never
// destroyed, its memory never given back) rather than let out. (libc++abi
// destroys an exception in a noexcept function: there a destructor that
// throws ends the process before any handler can act.)
template <typename Report>
void ReportOrLogNotReported(const char* tag, const char* operation, int event, const char* lineEnd,
                            Report report) {
    [[maybe_unused]] const CancellationHeldOff heldOff;
    try {
        try {
            try {
                report();
            } catch (...) {
                LogNotReported(tag, operation, event, lineEnd);
            }
        } catch (...) {
            RethrowForcedUnwind();
        }
    } catch (...) {
        RethrowForcedUnwind();
        try {
            static_cast<void>(new std::exception_ptr(std::current_exception()));
        } catch (...) {
        }
    }
}

}  // namespace camdorvel

#endif  // CAMDORVEL_CAMERA_NOT_REPORTED_H
