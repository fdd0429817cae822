// SPDX-License-Identifier: Apache-2.0
// A page that may be read and written between two that may not be touched
// at all, for the memory tests: a range placed against one of its ends faults
// on any access beyond that end.
#ifndef TESTS_MEMORY_GUARDED_PAGE_H
#define TESTS_MEMORY_GUARDED_PAGE_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

// One usable page between two inaccessible ones.
class GuardedPage {
  public:
    GuardedPage() : page_(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
        void* map = mmap(nullptr, 3 * page_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) return;
        base_ = static_cast<unsigned char*>(map);
        if (mprotect(base_ + page_, page_, PROT_READ | PROT_WRITE) != 0) {
            munmap(base_, 3 * page_);
            base_ = nullptr;
        }
    }
    ~GuardedPage() {
        if (base_ != nullptr) munmap(base_, 3 * page_);
    }
    GuardedPage(const GuardedPage&) = delete;
    GuardedPage& operator=(const GuardedPage&) = delete;

    bool ok() const { return base_ != nullptr; }
    unsigned char* begin() { return base_ + page_; }
    unsigned char* end() { return base_ + 2 * page_; }
    size_t size() const { return page_; }

    // Zeros, or a pattern that is never zero and differs at every offset of
    // any range of up to 255 bytes.
    void Fill(bool pattern) {
        for (size_t i = 0; i < page_; ++i)
            begin()[i] = pattern ? static_cast<unsigned char>(1 + i * 7 % 255) : 0;
    }

  private:
    size_t page_;
    unsigned char* base_ = nullptr;
};

// Where a range sits in its page: ending at the page's end or starting at
// its beginning, offset by shift bytes away from that boundary.
enum class Anchor { kEnd, kBegin };

inline unsigned char* Place(GuardedPage& page, Anchor anchor, size_t count, size_t shift) {
    return anchor == Anchor::kEnd ? page.end() - count - shift : page.begin() + shift;
}

inline const char* AnchorName(Anchor anchor) { return anchor == Anchor::kEnd ? "end" : "begin"; }

#endif  // TESTS_MEMORY_GUARDED_PAGE_H
