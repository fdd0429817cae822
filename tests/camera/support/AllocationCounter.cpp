// SPDX-License-Identifier: Apache-2.0
#include "AllocationCounter.h"

#include <stdlib.h>

#include <atomic>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Replaces the global operator new and delete so that tests can count allocations, make a chosen
// one fail and see blocks that were not given back. The replaced forms of new meet in Allocate,
// which counts the call, then asks FailThisOne, and only then takes memory from malloc; the forms
// of delete meet in Release. A counter object holds only its scope: the counts and switches are
// shared state in this file. Under a sanitizer the operators stay as they are and stubs answer
// instead.
#define SANITIZER_OWNS_NEW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SANITIZER_OWNS_NEW 1
#endif
#endif

namespace {

// Thread-scope counters share this one switch and count, so they must not overlap on a thread: a
// second one zeroes the count, and its end stops the counting.
thread_local bool counting = false;
thread_local size_t allocations = 0;
std::atomic<bool> countingAllThreads{false};
std::atomic<size_t> allThreadsAllocations{0};
// A depth, not a flag: exempt scopes nest, and failures can be injected again only after the
// outermost one ends.
thread_local int exemptions = 0;

}  // namespace

AllocationCounter::AllocationCounter(Scope scope) : scope_(scope) {
    if (scope_ == Scope::kAllThreads) {
        // Cleared before the switch goes on, so that an allocation another thread makes right
        // after it is not wiped.
        allThreadsAllocations = 0;
        countingAllThreads = true;
    } else {
        allocations = 0;
        counting = true;
    }
}

AllocationCounter::~AllocationCounter() {
    if (scope_ == Scope::kAllThreads) {
        countingAllThreads = false;
    } else {
        counting = false;
    }
}

size_t AllocationCounter::count() const {
    return scope_ == Scope::kAllThreads ? allThreadsAllocations.load() : allocations;
}

namespace allocation_failure {

Exempt::Exempt() { ++exemptions; }
Exempt::~Exempt() { --exemptions; }

}  // namespace allocation_failure

#ifdef SANITIZER_OWNS_NEW

bool AllocationCounter::Available() { return false; }

namespace allocation_failure {

void FailNth(size_t) {}
bool Disarm() { return false; }
long long LiveBlocks() { return 0; }

}  // namespace allocation_failure

#else

bool AllocationCounter::Available() {
    static const bool counted = [] {
        // Called through a pointer, not inlined: the library's calls reach
        // operator new the same way, through its entry point, which is what
        // Valgrind takes over.
        void* (*volatile allocate)(size_t) = &::operator new;
        void (*volatile release)(void*) = &::operator delete;
        // This resets the thread's count, so the first call of Available() must not fall inside a
        // running thread-scope counter.
        AllocationCounter counter;
        release(allocate(1));
        return counter.count() == 1;
    }();
    return counted;
}

namespace {

// Allocations still to pass before the one that fails; negative: disarmed.
std::atomic<long long> allocationsBeforeFailure{-1};
std::atomic<bool> failureInjected{false};
std::atomic<long long> liveBlocks{0};

}  // namespace

namespace allocation_failure {

void FailNth(size_t n) {
    // Cleared before arming: the failure may strike in another thread at once, and Disarm() must
    // still report it.
    failureInjected = false;
    allocationsBeforeFailure = static_cast<long long>(n);
}

bool Disarm() {
    allocationsBeforeFailure = -1;
    return failureInjected.exchange(false);
}

long long LiveBlocks() { return liveBlocks.load(); }

}  // namespace allocation_failure

namespace {

// True for the one allocation that is to fail.
bool FailThisOne() {
    if (exemptions > 0 || allocationsBeforeFailure.load(std::memory_order_relaxed) < 0) {
        return false;
    }
    // fetch_sub returns the value before the decrement. After FailNth(2) three calls see 2, 1 and
    // 0; the third fails and leaves -1, which is disarmed. Only one thread can see the 0.
    if (allocationsBeforeFailure.fetch_sub(1) != 0) return false;
    failureInjected = true;
    return true;
}

// Null only for an injected failure.
void* Allocate(size_t size) {
    if (counting) ++allocations;
    if (countingAllThreads.load(std::memory_order_relaxed)) ++allThreadsAllocations;
    if (FailThisOne()) return nullptr;
    // operator new must give a non-null pointer even for size 0, where malloc may return null.
    void* block = malloc(size != 0 ? size : 1);
    // Real exhaustion ends the process, so that null can stand for an injected failure alone.
    if (block == nullptr) abort();
    liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void Release(void* block) {
    // Deleting null is legal and must not lower the count of live blocks.
    if (block == nullptr) return;
    liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    free(block);
}

void* AllocateOrThrow(size_t size) {
    void* block = Allocate(size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

}  // namespace

void* operator new(size_t size) { return AllocateOrThrow(size); }
void* operator new[](size_t size) { return AllocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, size_t) noexcept { Release(block); }
void operator delete[](void* block, size_t) noexcept { Release(block); }

#endif  // SANITIZER_OWNS_NEW
