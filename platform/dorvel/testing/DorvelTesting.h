// SPDX-License-Identifier: Apache-2.0
// Test control of the host fault-event service stand-in. For tests only:
// neither the service's callers nor libcamdorvel_utils include this.
//
// Recording is off until Reset() is called; from then on every Ravlet
// construction, PutString, Dorvel::Report and destruction is kept, in call
// order, until the next Reset(). All functions are thread-safe.
//
// Where an allocation fails, the constructor and PutString throw
// std::bad_alloc with nothing taken and nothing recorded, and Dorvel::Report
// throws before the record is written (its call may be recorded). A
// destruction never fails and is always recorded: room for it is kept from
// the construction on.
#ifndef DORVEL_TESTING_H
#define DORVEL_TESTING_H

#include <string>
#include <utility>
#include <vector>

#define DORVEL_TESTING_API __attribute__((visibility("default")))

namespace dorvel_testing {

enum class Op { kConstruct, kPutString, kReport, kDestroy };

struct Call {
    Op op;
    int eventId;         // the record's event id
    const void* record;  // identifies the Ravlet object
    std::string key;     // kPutString
    std::string value;   // kPutString
    // kReport: the record's parameters at the time of the report, in put order.
    std::vector<std::pair<std::string, std::string>> params;
};

// Forgets the recorded calls and gives back their memory, restores the
// default report result (0), stops throwing and starts recording.
DORVEL_TESTING_API void Reset();

// Makes every later Dorvel::Report return result (the record is still written).
DORVEL_TESTING_API void SetReportResult(int result);

// While set, Dorvel::Report records its call and then throws something
// that is no std::exception, without writing the record.
DORVEL_TESTING_API void ThrowFromReport(bool fail);

// While set, what ThrowFromReport makes Dorvel::Report throw has a
// destructor that throws in turn (noexcept(false)).
DORVEL_TESTING_API void ThrowWithThrowingDestructor(bool throwing);

// The calls recorded since the last Reset(), oldest first.
DORVEL_TESTING_API std::vector<Call> Calls();

// How many calls were recorded since the last Reset().
DORVEL_TESTING_API size_t CallCount();

}  // namespace dorvel_testing

#endif  // DORVEL_TESTING_H
