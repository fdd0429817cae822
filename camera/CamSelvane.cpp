// SPDX-License-Identifier: Apache-2.0
// Camera algorithm monitor events, sent through the monitor event service.
#include "CamSelvane.h"

#include <android/log.h>

#include <new>
#ifdef __GLIBCXX__
#include <cxxabi.h>
#endif

#include "selvane.h"

namespace {

constexpr const char LOG_TAG[] = "CamSelvane";

// A null text is logged the way the device's printf prints it, without
// handing the null pointer to the formatter.
const char* Printable(const char* text) { return text != nullptr ? text : "(null)"; }

// Owns a created event object, so that it is destroyed once even when the
// service throws; Destroy() releases it at the point the report chooses.
class EventObject {
  public:
    explicit EventObject(void* handle) : handle_(handle) {}
    ~EventObject() { Destroy(); }
    EventObject(const EventObject&) = delete;
    EventObject& operator=(const EventObject&) = delete;

    void* get() const { return handle_; }

    void Destroy() {
        void* handle = handle_;
        handle_ = nullptr;
        if (handle != nullptr) selvane_destroy_eventobj(handle);
    }

  private:
    void* handle_;
};

// Called from a handler: logs what ended a report before its event was sent.
void LogNotReported(const char* operation, int eventId) {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        __android_log_print(ANDROID_LOG_ERROR, LOG_TAG,
                            "%s: out of memory, event %d not reported\n", operation, eventId);
#ifdef __GLIBCXX__
    } catch (abi::__forced_unwind&) {
        // Thread cancellation must go on unwinding.
        throw;
#endif
    } catch (...) {
        __android_log_print(ANDROID_LOG_ERROR, LOG_TAG,
                            "%s: unexpected exception, event %d not reported\n", operation,
                            eventId);
    }
}

}  // namespace

// Returns normally whatever the service throws; a created object is
// destroyed before the failure is logged.
void CamSelvane::ReportEvent(int eventId, const char* algoName, const char* monitorItem) {
    try {
        __android_log_print(ANDROID_LOG_INFO, LOG_TAG, "%s: enter\n", __func__);

        EventObject event(selvane_create_eventobj(eventId));
        if (event.get() == nullptr) {
            __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, "%s: selvane_create_eventobj failed.\n",
                                __func__);
            return;
        }
        if (selvane_set_param_string_v2(event.get(), "algo_name", algoName) != 0) {
            event.Destroy();
            __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, "set algo_name failed! algo_name = %s",
                                Printable(algoName));
            return;
        }
        if (selvane_set_param_string_v2(event.get(), "monitor_item", monitorItem) != 0) {
            event.Destroy();
            __android_log_print(ANDROID_LOG_ERROR, LOG_TAG,
                                "set monitor_item failed! monitor_item = %s",
                                Printable(monitorItem));
            return;
        }
        const int32_t sendResult = selvane_send_event(event.get());
        if (sendResult < 0) {
            __android_log_print(ANDROID_LOG_ERROR, LOG_TAG,
                                "%s: selvane_send_event failed and ret:%d\n", __func__, sendResult);
            event.Destroy();
            return;
        }
        event.Destroy();
        __android_log_print(ANDROID_LOG_INFO, LOG_TAG, "%s: exit\n", __func__);
    } catch (...) {
        LogNotReported(__func__, eventId);
    }
}
