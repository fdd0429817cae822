// SPDX-License-Identifier: Apache-2.0
// Host stand-in of the monitor event service: every sent event becomes one
// JSON line (see EventLine.h) in $SELVANE_EVENT_FILE, or on standard error.
#include "selvane.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>

#include "EventLine.h"
#include "ForkSafeMutex.h"
#include "SelvaneTesting.h"
#include "ServiceFault.h"

namespace {

constexpr const char kEventFileVariable[] = "SELVANE_EVENT_FILE";

struct EventObject {
    int32_t eventId;
    service_event::Params params;
};

// Guards the controls. A global: the fork handlers need it from load time on.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
ForkSafeMutex gControlsLock;

__attribute__((constructor)) void GuardTheLockAcrossForks() { GuardAcrossForks<gControlsLock>(); }

struct Controls {
    bool recording = false;
    bool failCreate = false;
    std::set<std::string> refusedKeys;
    int32_t sendResult = 0;
    bool throwFromSend = false;
    bool throwingDestructor = false;
    // Objects created and not yet destroyed. The calls keep room for a
    // kDestroy of each, so that destroying records without allocating.
    size_t liveObjects = 0;
    std::vector<selvane_testing::Call> calls;
};

Controls& TheControls() {
    // Freed at exit like the catalogue, so that leak checkers find every
    // recorded call given back.
    static Controls controls;  // NOLINT(clang-diagnostic-exit-time-destructors)
    return controls;
}

// Caller holds gControlsLock. May throw, except for the kDestroy of a live
// object, whose room is kept.
void RecordCall(Controls& controls, selvane_testing::Call call, size_t liveAfter) {
    const bool roomKept =
            call.op == selvane_testing::Op::kDestroy && liveAfter < controls.liveObjects;
    if (controls.recording) {
        const size_t needed = controls.calls.size() + 1 + liveAfter;
        if (!roomKept && controls.calls.capacity() < needed) {
            controls.calls.reserve(std::max(needed, 2 * controls.calls.capacity()));
        }
        controls.calls.push_back(std::move(call));
    }
    controls.liveObjects = liveAfter;
}

int32_t IdOf(const EventObject* event) { return event != nullptr ? event->eventId : 0; }

}  // namespace

extern "C" {

void* selvane_create_eventobj(int32_t event_id) {
    Controls& controls = TheControls();
    std::lock_guard<ForkSafeMutex> hold(gControlsLock);
    std::unique_ptr<EventObject> event(controls.failCreate ? nullptr
                                                           : new EventObject{event_id, {}});
    RecordCall(controls, {selvane_testing::Op::kCreate, event_id, event.get(), {}, {}, 0},
               controls.liveObjects + (event != nullptr ? 1 : 0));
    return event.release();
}

int32_t selvane_set_param_string_v2(void* event_obj, const char* key, const char* value) {
    EventObject* event = static_cast<EventObject*>(event_obj);
    Controls& controls = TheControls();
    std::lock_guard<ForkSafeMutex> hold(gControlsLock);
    int32_t result = -1;
    if (event != nullptr && key != nullptr && value != nullptr &&
        controls.refusedKeys.count(key) == 0) {
        event->params.emplace_back(key, value);
        result = 0;
    }
    // The parameter is set and the call recorded, or neither.
    try {
        RecordCall(controls,
                   {selvane_testing::Op::kSetParam, IdOf(event), event, key != nullptr ? key : "",
                    value != nullptr ? value : "", result},
                   controls.liveObjects);
    } catch (...) {
        if (result == 0) event->params.pop_back();
        throw;
    }
    return result;
}

int32_t selvane_send_event(void* event_obj) {
    EventObject* event = static_cast<EventObject*>(event_obj);
    Controls& controls = TheControls();
    int32_t result = -1;
    {
        std::lock_guard<ForkSafeMutex> hold(gControlsLock);
        result = event != nullptr ? controls.sendResult : -1;
        RecordCall(controls, {selvane_testing::Op::kSend, IdOf(event), event, {}, {}, result},
                   controls.liveObjects);
        if (controls.throwFromSend) stand_in::ThrowServiceFault(controls.throwingDestructor);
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
        std::lock_guard<ForkSafeMutex> hold(gControlsLock);
        RecordCall(controls, {selvane_testing::Op::kDestroy, IdOf(event), event, {}, {}, 0},
                   controls.liveObjects - (event != nullptr && controls.liveObjects > 0 ? 1 : 0));
    }
    delete event;
    return 0;
}

}  // extern "C"

namespace selvane_testing {

void Reset() {
    Controls& controls = TheControls();
    std::lock_guard<ForkSafeMutex> hold(gControlsLock);
    // Gives the memory of the calls back, so that tests can count what else
    // stays allocated.
    std::vector<selvane_testing::Call>().swap(controls.calls);
    controls.calls.reserve(controls.liveObjects);
    controls.failCreate = false;
    controls.refusedKeys.clear();
    controls.sendResult = 0;
    controls.throwFromSend = false;
    controls.throwingDestructor = false;
    controls.recording = true;
}

void FailCreate(bool fail) {
    Controls& controls = TheControls();
    std::lock_guard<ForkSafeMutex> hold(gControlsLock);
    controls.failCreate = fail;
}

void RefuseKey(const std::string& key) {
    Controls& controls = TheControls();
    std::lock_guard<ForkSafeMutex> hold(gControlsLock);
    controls.refusedKeys.insert(key);
}

void SetSendResult(int32_t result) {
    Controls& controls = TheControls();
    std::lock_guard<ForkSafeMutex> hold(gControlsLock);
    controls.sendResult = result;
}

void ThrowFromSend(bool fail) {
    Controls& controls = TheControls();
    std::lock_guard<ForkSafeMutex> hold(gControlsLock);
    controls.throwFromSend = fail;
}

void ThrowWithThrowingDestructor(bool throwing) {
    Controls& controls = TheControls();
    std::lock_guard<ForkSafeMutex> hold(gControlsLock);
    controls.throwingDestructor = throwing;
}

std::vector<Call> Calls() {
    Controls& controls = TheControls();
    std::lock_guard<ForkSafeMutex> hold(gControlsLock);
    return controls.calls;
}

size_t CallCount() {
    Controls& controls = TheControls();
    std::lock_guard<ForkSafeMutex> hold(gControlsLock);
    return controls.calls.size();
}

}  // namespace selvane_testing
