// Counts the operator new calls made by the current thread while a counter
// is alive. The test executable replaces the global operator new, which the
// library's allocations bind to as well. Under AddressSanitizer or
// ThreadSanitizer the sanitizer's runtime owns operator new and nothing is
// counted: Available() is false then.
#ifndef TESTS_ALLOCATION_COUNTER_H
#define TESTS_ALLOCATION_COUNTER_H

#include <stddef.h>

class AllocationCounter {
  public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    size_t count() const;

    static bool Available();
};

#endif  // TESTS_ALLOCATION_COUNTER_H
