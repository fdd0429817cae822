// SPDX-License-Identifier: Apache-2.0
#include "ThrowingLog.h"

#include <android/log.h>
#include <dlfcn.h>
#include <stdarg.h>
#include <string.h>

#include <atomic>
#include <stdexcept>

namespace {

std::atomic<bool> throwing{false};

using VprintFunction = int (*)(int, const char*, const char*, va_list);

// Looked up at load time, so that no child forked mid-lookup waits for it.
const VprintFunction liblogVprint =
        reinterpret_cast<VprintFunction>(dlsym(RTLD_NEXT, "__android_log_vprint"));

}  // namespace

namespace throwing_log {

void ThrowFromNotReportedLines(bool throwing_) { throwing = throwing_; }

}  // namespace throwing_log

extern "C" int __android_log_print(int priority, const char* tag, const char* format, ...) {
    if (throwing && strstr(format, "not reported") != nullptr) {
        throw std::runtime_error("the logger failed");
    }
    va_list args;
    va_start(args, format);
    const int length = liblogVprint != nullptr ? liblogVprint(priority, tag, format, args) : 0;
    va_end(args);
    return length;
}
