// Host stand-in of the fault-event service: every reported record becomes one
// JSON line (see EventLine.h) in $DORVEL_EVENT_FILE, or on standard error.
#include "Dorvel.h"

#include <mutex>

#include "DorvelTesting.h"
#include "EventLine.h"

struct Ravlet::Record {
    int eventId;
    service_event::Params params;
};

namespace {

constexpr const char kEventFileVariable[] = "DORVEL_EVENT_FILE";

struct Recorder {
    std::mutex lock;
    bool recording = false;
    int reportResult = 0;
    std::vector<dorvel_testing::Call> calls;
};

Recorder& TheRecorder() {
    static Recorder recorder;
    return recorder;
}

void RecordCall(dorvel_testing::Op op, const void* ravlet, int eventId,
                const std::string* key = nullptr, const std::string* value = nullptr,
                const service_event::Params* params = nullptr) {
    Recorder& recorder = TheRecorder();
    std::lock_guard<std::mutex> hold(recorder.lock);
    if (!recorder.recording) return;
    dorvel_testing::Call call{op, eventId, ravlet, {}, {}, {}};
    if (key != nullptr) call.key = *key;
    if (value != nullptr) call.value = *value;
    if (params != nullptr) call.params = *params;
    recorder.calls.push_back(std::move(call));
}

}  // namespace

Ravlet::Ravlet(int eventId) : record_(new Record{eventId, {}}) {
    RecordCall(dorvel_testing::Op::kConstruct, this, eventId);
}

Ravlet::~Ravlet() {
    RecordCall(dorvel_testing::Op::kDestroy, this, record_->eventId);
    delete record_;
}

int Ravlet::PutString(const std::string& key, const std::string& value) {
    record_->params.emplace_back(key, value);
    RecordCall(dorvel_testing::Op::kPutString, this, record_->eventId, &key, &value);
    return 0;
}

int Dorvel::Report(Ravlet& ravlet) {
    const Ravlet::Record& record = *ravlet.record_;
    RecordCall(dorvel_testing::Op::kReport, &ravlet, record.eventId, nullptr, nullptr,
               &record.params);
    service_event::Emit(kEventFileVariable,
                        service_event::FormatLine("dorvel", record.eventId, record.params));
    Recorder& recorder = TheRecorder();
    std::lock_guard<std::mutex> hold(recorder.lock);
    return recorder.reportResult;
}

namespace dorvel_testing {

void Reset() {
    Recorder& recorder = TheRecorder();
    std::lock_guard<std::mutex> hold(recorder.lock);
    recorder.calls.clear();
    recorder.reportResult = 0;
    recorder.recording = true;
}

void SetReportResult(int result) {
    Recorder& recorder = TheRecorder();
    std::lock_guard<std::mutex> hold(recorder.lock);
    recorder.reportResult = result;
}

std::vector<Call> Calls() {
    Recorder& recorder = TheRecorder();
    std::lock_guard<std::mutex> hold(recorder.lock);
    return recorder.calls;
}

size_t CallCount() {
    Recorder& recorder = TheRecorder();
    std::lock_guard<std::mutex> hold(recorder.lock);
    return recorder.calls.size();
}

}  // namespace dorvel_testing
