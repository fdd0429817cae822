// Counts the operator new calls made while a counter is alive, by the
// current thread or by all threads. The test executable replaces the global
// operator new, which the library's allocations bind to as well. Where
// something else owns operator new (the runtime of AddressSanitizer or
// ThreadSanitizer, or Valgrind, which takes it over when the program runs)
// nothing is counted: Available() is false then.
#ifndef TESTS_ALLOCATION_COUNTER_H
#define TESTS_ALLOCATION_COUNTER_H

#include <stddef.h>

// The reason a test gives when it skips because Available() is false.
constexpr const char kNewNotCounted[] =
        "operator new is not counted here (a sanitizer or Valgrind owns it)";

class AllocationCounter {
  public:
    enum class Scope { kThisThread, kAllThreads };

    // At most one kAllThreads counter may be alive at a time.
    explicit AllocationCounter(Scope scope = Scope::kThisThread);
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    size_t count() const;

    // True when allocations are really counted here: checked once by making
    // one counted allocation.
    static bool Available();

  private:
    Scope scope_;
};

#endif  // TESTS_ALLOCATION_COUNTER_H
