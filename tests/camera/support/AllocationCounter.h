// SPDX-License-Identifier: Apache-2.0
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

// Makes one later allocation fail as if memory had run out, to show what a
// caller is left with when any single allocation of a call fails. Does
// nothing where Available() is false.
namespace allocation_failure {

// The nth operator new call from now (0: the very next), in any thread,
// throws std::bad_alloc; the nothrow forms return null instead. Only that one
// fails; a later FailNth replaces an armed one.
void FailNth(size_t n);

// Disarms the switch. True when the armed failure was injected since FailNth.
bool Disarm();

// Blocks from operator new not yet deleted, in all threads: what a call
// leaves behind shows as a difference.
long long LiveBlocks();

// While alive, the allocations of this thread neither fail nor count towards
// n: for stand-ins of what does not allocate on a device (the log).
class Exempt {
  public:
    Exempt();
    ~Exempt();
    Exempt(const Exempt&) = delete;
    Exempt& operator=(const Exempt&) = delete;
};

}  // namespace allocation_failure

#endif  // TESTS_ALLOCATION_COUNTER_H
