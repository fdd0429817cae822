// Host stand-in of the monitor event service: every sent event becomes one
// JSON line (see EventLine.h) in $SELVANE_EVENT_FILE, or on standard error.
#include "selvane.h"

#include <mutex>
#include <set>

#include "EventLine.h"
#include "SelvaneTesting.h"

namespace {

constexpr const char kEventFileVariable[] = "SELVANE_EVENT_FILE";

struct EventObject {
    int32_t eventId;
    service_event::Params params;
};

struct Controls {
    std::mutex lock;
    bool recording = false;
    bool failCreate = false;
    std::set<std::string> refusedKeys;
    int32_t sendResult = 0;
    std::vector<selvane_testing::Call> calls;
};

Controls& TheControls() {
    static Controls controls;
    return controls;
}

// Caller holds controls.lock.
void RecordCall(Controls& controls, selvane_testing::Call call) {
    if (controls.recording) controls.calls.push_back(std::move(call));
}

int32_t IdOf(const EventObject* event) { return event != nullptr ? event->eventId : 0; }

}  // namespace

extern "C" {

void* selvane_create_eventobj(int32_t event_id) {
    Controls& controls = TheControls();
    std::lock_guard<std::mutex> hold(controls.lock);
    EventObject* event = controls.failCreate ? nullptr : new EventObject{event_id, {}};
    RecordCall(controls, {selvane_testing::Op::kCreate, event_id, event, {}, {}, 0});
    return event;
}

int32_t selvane_set_param_string_v2(void* event_obj, const char* key, const char* value) {
    EventObject* event = static_cast<EventObject*>(event_obj);
    Controls& controls = TheControls();
    std::lock_guard<std::mutex> hold(controls.lock);
    int32_t result = -1;
    if (event != nullptr && key != nullptr && value != nullptr &&
        controls.refusedKeys.count(key) == 0) {
        event->params.emplace_back(key, value);
        result = 0;
    }
    RecordCall(controls, {selvane_testing::Op::kSetParam, IdOf(event), event,
                          key != nullptr ? key : "", value != nullptr ? value : "", result});
    return result;
}

int32_t selvane_send_event(void* event_obj) {
    EventObject* event = static_cast<EventObject*>(event_obj);
    Controls& controls = TheControls();
    int32_t result;
    {
        std::lock_guard<std::mutex> hold(controls.lock);
        result = event != nullptr ? controls.sendResult : -1;
        RecordCall(controls, {selvane_testing::Op::kSend, IdOf(event), event, {}, {}, result});
    }
    if (result >= 0) {
        service_event::Emit(kEventFileVariable,
                            service_event::FormatLine("selvane", event->eventId, event->params));
    }
    return result;
}

int32_t selvane_destroy_eventobj(void* event_obj) {
    EventObject* event = static_cast<EventObject*>(event_obj);
    Controls& controls = TheControls();
    {
        std::lock_guard<std::mutex> hold(controls.lock);
        RecordCall(controls, {selvane_testing::Op::kDestroy, IdOf(event), event, {}, {}, 0});
    }
    delete event;
    return 0;
}

}  // extern "C"

namespace selvane_testing {

void Reset() {
    Controls& controls = TheControls();
    std::lock_guard<std::mutex> hold(controls.lock);
    controls.calls.clear();
    controls.failCreate = false;
    controls.refusedKeys.clear();
    controls.sendResult = 0;
    controls.recording = true;
}

void FailCreate(bool fail) {
    Controls& controls = TheControls();
    std::lock_guard<std::mutex> hold(controls.lock);
    controls.failCreate = fail;
}

void RefuseKey(const std::string& key) {
    Controls& controls = TheControls();
    std::lock_guard<std::mutex> hold(controls.lock);
    controls.refusedKeys.insert(key);
}

void SetSendResult(int32_t result) {
    Controls& controls = TheControls();
    std::lock_guard<std::mutex> hold(controls.lock);
    controls.sendResult = result;
}

std::vector<Call> Calls() {
    Controls& controls = TheControls();
    std::lock_guard<std::mutex> hold(controls.lock);
    return controls.calls;
}

size_t CallCount() {
    Controls& controls = TheControls();
    std::lock_guard<std::mutex> hold(controls.lock);
    return controls.calls.size();
}

}  // namespace selvane_testing
