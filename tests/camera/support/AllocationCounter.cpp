#include "AllocationCounter.h"

#include <stdlib.h>

#include <atomic>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SANITIZER_OWNS_NEW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SANITIZER_OWNS_NEW 1
#endif
#endif

namespace {

thread_local bool counting = false;
thread_local size_t allocations = 0;
std::atomic<bool> countingAllThreads{false};
std::atomic<size_t> allThreadsAllocations{0};

}  // namespace

AllocationCounter::AllocationCounter(Scope scope) : scope_(scope) {
    if (scope_ == Scope::kAllThreads) {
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

#ifdef SANITIZER_OWNS_NEW

bool AllocationCounter::Available() { return false; }

#else

bool AllocationCounter::Available() {
    static const bool counted = [] {
        // Called through a pointer, not inlined: the library's calls reach
        // operator new the same way, through its entry point, which is what
        // Valgrind takes over.
        void* (*volatile allocate)(size_t) = &::operator new;
        void (*volatile release)(void*) = &::operator delete;
        AllocationCounter counter;
        release(allocate(1));
        return counter.count() == 1;
    }();
    return counted;
}

namespace {

void* Allocate(size_t size) {
    if (counting) ++allocations;
    if (countingAllThreads.load(std::memory_order_relaxed)) ++allThreadsAllocations;
    void* block = malloc(size != 0 ? size : 1);
    if (block == nullptr) abort();
    return block;
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void operator delete(void* block, size_t) noexcept { free(block); }
void operator delete[](void* block, size_t) noexcept { free(block); }

#endif  // SANITIZER_OWNS_NEW
