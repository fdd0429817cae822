// SPDX-License-Identifier: Apache-2.0
// Bounded string copy and its classifier: results, the empty-string reset,
// the overlap test on len + 1 bytes, and the bounded scan of the source.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "arena.h"
#include "vantor.h"

namespace {

// Table-driven and page-boundary checks of the two functions, on both the returned code and the
// memory touched. RunCase turns a table row into one call: it places the source in a fresh arena,
// writes the bytes the destination should end up with into the model, makes the call and compares
// arena with model, so a stray write fails a row just as a wrong result does. Comparing bytes
// cannot show a read that goes too far, so a fixture puts a source right before an inaccessible
// page instead. Text travels as pointer and length because the rows contain NULs of their own.
struct Bytes {
    const char* data;
    size_t size;
};
// The bytes of a literal without the terminator the compiler adds; write
// "\0" to place one.
#define BYTES(literal) \
    Bytes { literal, sizeof(literal) - 1 }
// Null data tells RunCase to place no source, or to expect no change at all. That differs from
// "\0", which expects one zero byte at the start of dest.
#define NO_BYTES \
    Bytes { nullptr, 0 }

// Marks a null pointer. Offsets are signed so that this value cannot be mistaken for a position in
// the arena.
constexpr long kNull = -1;
constexpr size_t kAboveLimit = MAX_STR_LEN + 1;

// The offsets count from the start of the 256-byte arena, while dest_size is only the number
// passed to the call. Rows with a huge dest_size therefore rely on a short source to keep the
// writes inside the arena.
struct StringCase {
    const char* what;
    Bytes source;  // placed at src_offset
    long src_offset;
    // Terminators count towards overlap: "abc" at 100 occupies 100 to 103, so a dest at 103 is
    // refused and one at 104 is accepted.
    long dest_offset;
    size_t dest_size;
    // Limits the characters taken, not the bytes written: "abcd" with count 3 and dest_size 4
    // yields "abc" and a NUL, four bytes in all.
    size_t count;
    int expected;
    Bytes written;  // what dest then holds from its start; nothing else changes
};

// clang-format off
const StringCase kStringCases[] = {
        {"fits with its terminator", BYTES("abc\0"), 200, 64, 4, 10, RESULT_OK, BYTES("abc\0")},
        {"fits exactly, count equal to dest_size", BYTES("abc\0"), 200, 64, 4, 4, RESULT_OK, BYTES("abc\0")},
        {"no room for the terminator", BYTES("abcd\0"), 200, 64, 4, 10, RESULT_RANGE_CLEARED, BYTES("\0")},
        {"no room, count equal to dest_size", BYTES("abcd\0"), 200, 64, 4, 4, RESULT_RANGE_CLEARED, BYTES("\0")},
        {"cut at count", BYTES("abcd\0"), 200, 64, 4, 3, RESULT_OK, BYTES("abc\0")},
        {"cut at count in a larger dest", BYTES("abcdef\0"), 200, 64, 10, 3, RESULT_OK, BYTES("abc\0")},
        {"empty source", BYTES("\0"), 200, 64, 8, 8, RESULT_OK, BYTES("\0")},
        {"largest dest_size", BYTES("abc\0"), 200, 64, MAX_STR_LEN, 10, RESULT_OK, BYTES("abc\0")},
        {"largest dest_size and count", BYTES("abc\0"), 200, 64, MAX_STR_LEN, MAX_STR_LEN, RESULT_OK, BYTES("abc\0")},
        {"dest equal to src cuts in place", BYTES("hello\0"), 64, 64, 10, 3, RESULT_OK, BYTES("hel\0")},
        {"src ends where dest begins", BYTES("abc\0"), 100, 103, 8, 8, RESULT_OVERLAP_CLEARED, BYTES("\0")},
        {"one byte between src and dest", BYTES("abc\0"), 100, 104, 8, 8, RESULT_OK, BYTES("abc\0")},
        {"dest ends where src begins", BYTES("abc\0"), 100, 97, 8, 8, RESULT_OVERLAP_CLEARED, BYTES("\0")},
        {"one byte between dest and src", BYTES("abc\0"), 100, 96, 8, 8, RESULT_OK, BYTES("abc\0")},
        {"dest inside the source", BYTES("abcdef\0"), 100, 102, 8, 8, RESULT_OVERLAP_CLEARED, BYTES("\0")},
};
// clang-format on

// Refused arguments: strncpy_s gives exactly what strncpy_error gives.
// clang-format off
const StringCase kRefusedCases[] = {
        {"count 0", BYTES("abc\0"), 200, 64, 8, 0, RESULT_OK, BYTES("\0")},
        {"count 0, src null", NO_BYTES, kNull, 64, 8, 0, RESULT_INVALID_CLEARED, BYTES("\0")},
        {"src null", NO_BYTES, kNull, 64, 8, 4, RESULT_INVALID_CLEARED, BYTES("\0")},
        {"dest null, dest_size 0", BYTES("abc\0"), 200, kNull, 0, 4, RESULT_RANGE, NO_BYTES},
        {"dest null", BYTES("abc\0"), 200, kNull, 8, 4, RESULT_INVALID, NO_BYTES},
        {"dest and src null", NO_BYTES, kNull, kNull, 8, 4, RESULT_INVALID, NO_BYTES},
        {"dest_size 0", BYTES("abc\0"), 200, 64, 0, 4, RESULT_RANGE, NO_BYTES},
        {"dest_size above the limit", BYTES("abc\0"), 200, 64, kAboveLimit, 4, RESULT_RANGE, NO_BYTES},
        {"dest_size SIZE_MAX, src null", NO_BYTES, kNull, 64, SIZE_MAX, 4, RESULT_RANGE, NO_BYTES},
        {"count above the limit", BYTES("a\0"), 200, 64, 8, kAboveLimit, RESULT_RANGE_CLEARED, BYTES("\0")},
        {"count SIZE_MAX", BYTES("a\0"), 200, 64, 8, SIZE_MAX, RESULT_RANGE_CLEARED, BYTES("\0")},
        {"src null before count above the limit", NO_BYTES, kNull, 64, 8, SIZE_MAX, RESULT_INVALID_CLEARED, BYTES("\0")},
};
// clang-format on

// strncpy_error called directly with valid arguments copies nothing; it only
// says whether the string would fit.
// clang-format off
const StringCase kClassifierCases[] = {
        {"fits", BYTES("abc\0"), 200, 64, 4, 10, RESULT_OK, NO_BYTES},
        {"cut at count", BYTES("abcd\0"), 200, 64, 4, 3, RESULT_OK, NO_BYTES},
        {"no room for the terminator", BYTES("abcd\0"), 200, 64, 4, 10, RESULT_RANGE_CLEARED, BYTES("\0")},
        {"no room, count equal to dest_size", BYTES("abcd\0"), 200, 64, 4, 4, RESULT_RANGE_CLEARED, BYTES("\0")},
        {"overlap is not its concern", BYTES("abc\0"), 100, 103, 8, 8, RESULT_OK, NO_BYTES},
};
// clang-format on

using StringFn = int (*)(char*, size_t, const char*, size_t);

void RunCase(const StringCase& c, const char* name, StringFn fn) {
    SCOPED_TRACE(std::string(name) + ": " + c.what);
    // A new arena for each call, so that a row run through both functions does not see the first
    // one's writes.
    Arena arena(256);
    if (c.source.data != nullptr) arena.Put(c.src_offset, c.source.data, c.source.size);
    // Has to follow the placing of the source, because the two may share bytes. In the in-place
    // row "hello" goes to 64 first, then "hel" and a NUL replace 64 to 67, and the model still
    // expects the old "o" at 68.
    if (c.dest_offset != kNull && c.written.data != nullptr)
        std::memcpy(arena.model_at(c.dest_offset), c.written.data, c.written.size);
    char* dest =
            c.dest_offset == kNull ? nullptr : reinterpret_cast<char*>(arena.at(c.dest_offset));
    const char* src =
            c.src_offset == kNull ? nullptr : reinterpret_cast<const char*>(arena.at(c.src_offset));
    // A non-fatal check, so the arena is compared even when the result is wrong.
    EXPECT_EQ(c.expected, fn(dest, c.dest_size, src, c.count));
    EXPECT_ARENA_MATCHES(arena);
}

TEST(StrncpyS, CopiesTable) {
    for (const StringCase& c : kStringCases) RunCase(c, "strncpy_s", strncpy_s);
}

TEST(StrncpyS, RefusedArgumentsTable) {
    for (const StringCase& c : kRefusedCases) {
        RunCase(c, "strncpy_s", strncpy_s);
        RunCase(c, "strncpy_error", strncpy_error);
    }
}

// The overlapping layout, source at 100 and dest at 103, is accepted here, though the same layout
// is refused in the copy table.
TEST(StrncpyError, ValidArgumentsTable) {
    for (const StringCase& c : kClassifierCases) RunCase(c, "strncpy_error", strncpy_error);
}

// A source without a terminator that ends on the last byte before an
// inaccessible page: a scan that looked one byte past its bound would fault.
class PageEndSource : public ::testing::Test {
  protected:
    void SetUp() override {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* map = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                         -1, 0);
        ASSERT_NE(MAP_FAILED, map);
        // Stored only once the mapping is known to have succeeded. TearDown also runs after a
        // fatal failure in SetUp, and must not unmap MAP_FAILED but must unmap when mprotect
        // fails.
        pages_ = static_cast<char*>(map);
        ASSERT_EQ(0, mprotect(pages_ + page_, page_, PROT_NONE));
    }
    void TearDown() override {
        if (pages_ != nullptr) munmap(pages_, 2 * page_);
    }
    // The last character lands on the final accessible byte: with 4096-byte pages and length 8,
    // the text occupies offsets 4088 to 4095. No terminator is added, and length may not exceed
    // one page.
    const char* SourceEndingAtPage(const char* text, size_t length) {
        char* src = pages_ + page_ - length;
        std::memcpy(src, text, length);
        return src;
    }

    size_t page_ = 0;
    char* pages_ = nullptr;
};

TEST_F(PageEndSource, ScanStopsAtItsBound) {
    const char* src = SourceEndingAtPage("abcdefgh", 8);
    // One guard byte on each side of a 16-byte destination that starts at dest + 1.
    char dest[16 + 2];
    std::memset(dest, 0x5A, sizeof dest);

    // Here count is the smaller bound, so looking for a NUL at src[8] would already fault.
    EXPECT_EQ(RESULT_OK, strncpy_s(dest + 1, 16, src, 8));
    // Nine bytes, to include the terminator that the copy has to supply itself.
    EXPECT_EQ(0, std::memcmp(dest + 1, "abcdefgh", 9));
    EXPECT_EQ(0x5A, dest[0]);
    // Indexes 1 to 9 were written; the rest of dest_size must stay as it was, with no zero padding
    // of the kind strncpy does.
    for (size_t i = 10; i < sizeof dest; ++i) EXPECT_EQ(0x5A, dest[i]) << "at " << i;

    // Bound dest_size: eight characters do not fit eight bytes.
    std::memset(dest, 0x5A, sizeof dest);
    EXPECT_EQ(RESULT_RANGE_CLEARED, strncpy_s(dest + 1, 8, src, 8));
    EXPECT_EQ(0, dest[1]);
    EXPECT_EQ(0x5A, dest[0]);
    // The reset is a single NUL at dest[1], not a clearing of all eight bytes.
    for (size_t i = 2; i < sizeof dest; ++i) EXPECT_EQ(0x5A, dest[i]) << "at " << i;

    // Count 20 reaches beyond the source, so only dest_size can stop this scan in time.
    EXPECT_EQ(RESULT_RANGE_CLEARED, strncpy_error(dest + 1, 8, src, 20));
    EXPECT_EQ(RESULT_OK, strncpy_error(dest + 1, 16, src, 8));
}

}  // namespace
