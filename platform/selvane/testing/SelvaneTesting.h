// SPDX-License-Identifier: Apache-2.0
// Test control of the host monitor event service stand-in. For tests only:
// neither the service's callers nor libcamdorvel_utils include this.
//
// Recording is off until Reset() is called; from then on every call of the
// four service functions is kept with its arguments and result, in call
// order, until the next Reset(). The failure switches make single steps of
// the service fail. All functions are thread-safe.
//
// Where an allocation fails, creating, setting a parameter or sending
// throws std::bad_alloc with nothing kept and nothing recorded (a send may
// have recorded its call and then fail to write the event); destroying a
// created object never fails and is always recorded.
#ifndef SELVANE_TESTING_H
#define SELVANE_TESTING_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#define SELVANE_TESTING_API __attribute__((visibility("default")))

namespace selvane_testing {

enum class Op { kCreate, kSetParam, kSend, kDestroy };

struct Call {
    Op op;
    int32_t eventId;     // kCreate: the id asked for; otherwise the object's id (0 if null)
    const void* handle;  // kCreate: the returned handle; otherwise the handle passed
    std::string key;     // kSetParam
    std::string value;   // kSetParam
    int32_t result;      // what the call returned (kCreate: 0)
};

// Forgets the recorded calls and gives back their memory, clears every
// failure switch and starts recording.
SELVANE_TESTING_API void Reset();

// selvane_create_eventobj returns null while set.
SELVANE_TESTING_API void FailCreate(bool fail);

// selvane_set_param_string_v2 refuses this key (returns -1) from now on.
SELVANE_TESTING_API void RefuseKey(const std::string& key);

// selvane_send_event returns result from now on; a negative result sends nothing.
SELVANE_TESTING_API void SetSendResult(int32_t result);

// While set, selvane_send_event records its call and then throws something
// that is no std::exception, without sending.
SELVANE_TESTING_API void ThrowFromSend(bool fail);

// While set, what ThrowFromSend makes selvane_send_event throw has a
// destructor that throws in turn (noexcept(false)).
SELVANE_TESTING_API void ThrowWithThrowingDestructor(bool throwing);

// The calls recorded since the last Reset(), oldest first.
SELVANE_TESTING_API std::vector<Call> Calls();

// How many calls were recorded since the last Reset().
SELVANE_TESTING_API size_t CallCount();

}  // namespace selvane_testing

#endif  // SELVANE_TESTING_H
