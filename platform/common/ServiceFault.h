// SPDX-License-Identifier: Apache-2.0
// What a stand-in throws when its test control tells it to: no
// std::exception, and, if asked, one whose destructor throws again once the
// handler is done with it.
#ifndef PLATFORM_SERVICE_FAULT_H
#define PLATFORM_SERVICE_FAULT_H

namespace stand_in {

struct ServiceFault {};

struct ServiceFaultThatThrowsAgain {
    ServiceFaultThatThrowsAgain() = default;
    ServiceFaultThatThrowsAgain(const ServiceFaultThatThrowsAgain&) = default;
    ServiceFaultThatThrowsAgain(ServiceFaultThatThrowsAgain&&) = default;
    ServiceFaultThatThrowsAgain& operator=(const ServiceFaultThatThrowsAgain&) = default;
    ServiceFaultThatThrowsAgain& operator=(ServiceFaultThatThrowsAgain&&) = default;
    // Throwing is what it is for.
    // NOLINTNEXTLINE(bugprone-exception-escape)
    ~ServiceFaultThatThrowsAgain() noexcept(false) { throw ServiceFault(); }
};

[[noreturn]] inline void ThrowServiceFault(bool throwingDestructor) {
    if (throwingDestructor) throw ServiceFaultThatThrowsAgain();
    throw ServiceFault();
}

}  // namespace stand_in

#endif  // PLATFORM_SERVICE_FAULT_H
