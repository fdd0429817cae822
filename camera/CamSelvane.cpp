// SPDX-License-Identifier: Apache-2.0
// Camera algorithm monitor events, sent through the monitor event service.
#include "CamSelvane.h"

#include <android/log.h>

#include <memory>

#include "NotReported.h"
#include "selvane.h"

namespace {

constexpr const char LOG_TAG[] = "CamSelvane";

// A null text is logged the way the device's printf prints it, without
// handing the null pointer to the formatter.
const char* TextOrNullMarker(const char* text) { return text != nullptr ? text : "(null)"; }

// Owns a created event object, so that it is destroyed once even when the
// service throws; reset() destroys it at the point the report chooses.
using EventObject = std::unique_ptr<void, int32_t (*)(void*)>;

}  // namespace

// Returns normally whatever the service throws; a created object is
// destroyed before the failure is logged.
void CamSelvane::ReportEvent(int eventId, const char* algoName, const char* monitorItem) {
    const char* const operation = __func__;
    camdorvel::ReportOrLogNotReported(LOG_TAG, operation, eventId, "\n", [&] {
        __android_log_print(ANDROID_LOG_INFO, LOG_TAG, "%s: enter\n", operation);

        EventObject event(selvane_create_eventobj(eventId), selvane_destroy_eventobj);
        if (event.get() == nullptr) {
            __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, "%s: selvane_create_eventobj failed.\n",
                                operation);
            return;
        }
        if (selvane_set_param_string_v2(event.get(), "algo_name", algoName) != 0) {
            event.reset();
            __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, "set algo_name failed! algo_name = %s",
                                TextOrNullMarker(algoName));
            return;
        }
        if (selvane_set_param_string_v2(event.get(), "monitor_item", monitorItem) != 0) {
            event.reset();
            __android_log_print(ANDROID_LOG_ERROR, LOG_TAG,
                                "set monitor_item failed! monitor_item = %s",
                                TextOrNullMarker(monitorItem));
            return;
        }
        const int32_t sendResult = selvane_send_event(event.get());
        if (sendResult < 0) {
            __android_log_print(ANDROID_LOG_ERROR, LOG_TAG,
                                "%s: selvane_send_event failed and ret:%d\n", operation,
                                sendResult);
            event.reset();
            return;
        }
        event.reset();
        __android_log_print(ANDROID_LOG_INFO, LOG_TAG, "%s: exit\n", operation);
    });
}
