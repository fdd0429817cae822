// Camera algorithm monitor events, sent through the monitor event service.
#include "CamSelvane.h"

#include <android/log.h>

#include "selvane.h"

namespace {

constexpr const char LOG_TAG[] = "CamSelvane";

// A null text is logged the way the device's printf prints it, without
// handing the null pointer to the formatter.
const char* Printable(const char* text) { return text != nullptr ? text : "(null)"; }

}  // namespace

void CamSelvane::ReportEvent(int eventId, const char* algoName, const char* monitorItem) {
    __android_log_print(ANDROID_LOG_INFO, LOG_TAG, "%s: enter\n", __func__);

    void* event = selvane_create_eventobj(eventId);
    if (event == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, "%s: selvane_create_eventobj failed.\n",
                            __func__);
        return;
    }
    if (selvane_set_param_string_v2(event, "algo_name", algoName) != 0) {
        selvane_destroy_eventobj(event);
        __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, "set algo_name failed! algo_name = %s",
                            Printable(algoName));
        return;
    }
    if (selvane_set_param_string_v2(event, "monitor_item", monitorItem) != 0) {
        selvane_destroy_eventobj(event);
        __android_log_print(ANDROID_LOG_ERROR, LOG_TAG,
                            "set monitor_item failed! monitor_item = %s", Printable(monitorItem));
        return;
    }
    const int32_t sendResult = selvane_send_event(event);
    if (sendResult < 0) {
        __android_log_print(ANDROID_LOG_ERROR, LOG_TAG,
                            "%s: selvane_send_event failed and ret:%d\n", __func__, sendResult);
        selvane_destroy_eventobj(event);
        return;
    }
    selvane_destroy_eventobj(event);
    __android_log_print(ANDROID_LOG_INFO, LOG_TAG, "%s: exit\n", __func__);
}
