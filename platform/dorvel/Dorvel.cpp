// SPDX-License-Identifier: Apache-2.0
// Host stand-in of the fault-event service: every reported record becomes one
// JSON line (see EventLine.h) in $DORVEL_EVENT_FILE, or on standard error.
#include "Dorvel.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "DorvelTesting.h"
#include "EventLine.h"
#include "ForkSafeMutex.h"
#include "ServiceFault.h"

struct Ravlet::Record {
    int eventId;
    service_event::Params params;
};

namespace {

constexpr const char kEventFileVariable[] = "DORVEL_EVENT_FILE";

// Guards the recorder. A global: the fork handlers need it from load time on.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
ForkSafeMutex gRecorderLock;

__attribute__((constructor)) void GuardTheLockAcrossForks() { GuardAcrossForks<gRecorderLock>(); }

struct Recorder {
    bool recording = false;
    int reportResult = 0;
    bool throwFromReport = false;
    bool throwingDestructor = false;
    // Records constructed and not yet destroyed. The calls keep room for a
    // kDestroy of each, so that a destructor records without allocating.
    size_t liveRecords = 0;
    std::vector<dorvel_testing::Call> calls;
};

Recorder& TheRecorder() {
    // Freed at exit like the catalogue, so that leak checkers find every
    // recorded call given back.
    static Recorder recorder;  // NOLINT(clang-diagnostic-exit-time-destructors)
    return recorder;
}

// Caller holds gRecorderLock. Makes room for one more call besides the
// kDestroy calls still to come; may throw.
void ReserveCall(Recorder& recorder, size_t liveAfter) {
    const size_t needed = recorder.calls.size() + 1 + liveAfter;
    if (recorder.calls.capacity() < needed) {
        recorder.calls.reserve(std::max(needed, 2 * recorder.calls.capacity()));
    }
}

// May throw, except for a kDestroy, whose room is kept. A kConstruct counts
// the record as live only once it is recorded.
void RecordCall(dorvel_testing::Op op, const void* ravlet, int eventId,
                const std::string* key = nullptr, const std::string* value = nullptr,
                const service_event::Params* params = nullptr) {
    using dorvel_testing::Op;
    Recorder& recorder = TheRecorder();
    std::lock_guard<ForkSafeMutex> hold(gRecorderLock);
    const size_t liveAfter =
            recorder.liveRecords + (op == Op::kConstruct ? 1 : 0) - (op == Op::kDestroy ? 1 : 0);
    if (recorder.recording) {
        if (op != Op::kDestroy) ReserveCall(recorder, liveAfter);
        dorvel_testing::Call call{op, eventId, ravlet, {}, {}, {}};
        if (key != nullptr) call.key = *key;
        if (value != nullptr) call.value = *value;
        if (params != nullptr) call.params = *params;
        recorder.calls.push_back(std::move(call));
    }
    recorder.liveRecords = liveAfter;
}

}  // namespace

// A constructor that throws leaves no record behind: the destructor does
// not run for it.
Ravlet::Ravlet(int eventId) {
    std::unique_ptr<Record> record(new Record{eventId, {}});
    RecordCall(dorvel_testing::Op::kConstruct, this, eventId);
    record_ = record.release();
}

Ravlet::~Ravlet() {
    RecordCall(dorvel_testing::Op::kDestroy, this, record_->eventId);
    delete record_;
}

// Takes the pair and records the call, or does neither.
int Ravlet::PutString(const std::string& key, const std::string& value) {
    record_->params.emplace_back(key, value);
    try {
        RecordCall(dorvel_testing::Op::kPutString, this, record_->eventId, &key, &value);
    } catch (...) {
        record_->params.pop_back();
        throw;
    }
    return 0;
}

int Dorvel::Report(Ravlet& ravlet) {
    const Ravlet::Record& record = *ravlet.record_;
    RecordCall(dorvel_testing::Op::kReport, &ravlet, record.eventId, nullptr, nullptr,
               &record.params);
    {
        Recorder& recorder = TheRecorder();
        std::lock_guard<ForkSafeMutex> hold(gRecorderLock);
        if (recorder.throwFromReport) stand_in::ThrowServiceFault(recorder.throwingDestructor);
    }
    service_event::Emit(kEventFileVariable,
                        service_event::FormatLine("dorvel", record.eventId, record.params));
    Recorder& recorder = TheRecorder();
    std::lock_guard<ForkSafeMutex> hold(gRecorderLock);
    return recorder.reportResult;
}

namespace dorvel_testing {

void Reset() {
    Recorder& recorder = TheRecorder();
    std::lock_guard<ForkSafeMutex> hold(gRecorderLock);
    // Gives the memory of the calls back, so that tests can count what else
    // stays allocated.
    std::vector<dorvel_testing::Call>().swap(recorder.calls);
    recorder.calls.reserve(recorder.liveRecords);
    recorder.reportResult = 0;
    recorder.throwFromReport = false;
    recorder.throwingDestructor = false;
    recorder.recording = true;
}

void SetReportResult(int result) {
    Recorder& recorder = TheRecorder();
    std::lock_guard<ForkSafeMutex> hold(gRecorderLock);
    recorder.reportResult = result;
}

void ThrowFromReport(bool fail) {
    Recorder& recorder = TheRecorder();
    std::lock_guard<ForkSafeMutex> hold(gRecorderLock);
    recorder.throwFromReport = fail;
}

void ThrowWithThrowingDestructor(bool throwing) {
    Recorder& recorder = TheRecorder();
    std::lock_guard<ForkSafeMutex> hold(gRecorderLock);
    recorder.throwingDestructor = throwing;
}

std::vector<Call> Calls() {
    Recorder& recorder = TheRecorder();
    std::lock_guard<ForkSafeMutex> hold(gRecorderLock);
    return recorder.calls;
}

size_t CallCount() {
    Recorder& recorder = TheRecorder();
    std::lock_guard<ForkSafeMutex> hold(gRecorderLock);
    return recorder.calls.size();
}

}  // namespace dorvel_testing
