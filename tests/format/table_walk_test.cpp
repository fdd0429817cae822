// SPDX-License-Identifier: Apache-2.0
// The engine reads literal text by a scan for '%' instead of walking it
// through the parse table. That is sound while the table says, outside a
// directive, that '%' opens one and every other byte is text, and while no
// state inside a directive accepts the NUL that ends the format; the first
// tests hold the table to both. The last compares the engine with a build of
// it that walks every byte through the table (table_only_engine.c): every
// format of up to four bytes over the bytes that matter, every directive of
// five, and random longer formats, each alone and followed by directives that
// show how many arguments it took, at a roomy and at a tight capacity.
//
// VANTOR_FORMAT_DIFF_FORMATS sets how many random formats are compared
// (default 100000), as for the differential test.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "guarded_buffer.h"
#include "secvsnprintf_internal.h"
#include "table_only_engine.h"
#include "vantor.h"

namespace {

using vantor_test::GuardedBuffer;
using vantor_test::Printable;

const unsigned char* const kClasses = TABLE_ONLY_FORMAT_TABLES;

int Next(int cls, int state) {
    return TABLE_ONLY_FORMAT_TABLES[FORMAT_TABLE_CLASS_ENTRIES + cls * TRANSITION_ROW_SIZE + state];
}

TEST(FormatTables, OutsideADirectiveOnlyPercentOpensOne) {
    for (int state : {PARSE_TEXT, PARSE_CONVERSION}) {
        for (int cls = 0; cls < CLASS_COUNT; ++cls) {
            SCOPED_TRACE(testing::Message() << "state " << state << " class " << cls);
            EXPECT_EQ(Next(cls, state), cls == CLASS_PERCENT ? PARSE_PERCENT : PARSE_TEXT);
        }
    }
}

TEST(FormatTables, TheFormatCannotEndInsideADirective) {
    ASSERT_EQ(kClasses[0], CLASS_OTHER);
    for (int state = PARSE_PERCENT; state <= PARSE_LENGTH; ++state) {
        EXPECT_EQ(Next(CLASS_OTHER, state), PARSE_ERROR) << "state " << state;
    }
}

// Values that any directive may take. Every slot an integer, '*' or string
// comes from holds the address of a text that reads "w" both as bytes and as
// wide characters, and each address is a multiple of 4 GiB plus or minus a
// small offset, so that read as an int (a '*' width or precision) it is that
// small offset. The slots and the floating-point values all differ, so the
// directives after a format show which ones it took.
class Arguments {
  public:
    static constexpr std::size_t kSlots = 32;
    static constexpr std::size_t kReals = 16;

    Arguments() {
#if UINTPTR_MAX > 0xFFFFFFFFu
        constexpr std::uintptr_t k4GiB = std::uintptr_t{1} << 32;
        const std::size_t page = 4096;
        reserved_ = mmap(nullptr, 2 * k4GiB, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                         -1, 0);
        if (reserved_ == MAP_FAILED) return;
        const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(reserved_);
        const std::uintptr_t boundary = (base + page + k4GiB - 1) & ~(k4GiB - 1);
        unsigned char* pages = reinterpret_cast<unsigned char*>(boundary - page);
        if (mprotect(pages, 2 * page, PROT_READ | PROT_WRITE) != 0) return;
        for (std::size_t i = 0; i < 2 * page; i += 8) {
            std::memset(pages + i, 0, 8);
            const wchar_t w = L'w';
            std::memcpy(pages + i, &w, sizeof w);  // 'w' first on a little-endian target
        }
        for (std::size_t k = 0; k < kSlots; ++k) {
            const long offset =
                    k % 2 == 0 ? 8L * static_cast<long>(k / 2) : -8L * static_cast<long>(k / 2 + 1);
            slots[k] = reinterpret_cast<const void*>(boundary + offset);
        }
        for (std::size_t k = 0; k < kReals; ++k) {
            reals[k] = (k % 3 == 0 ? -1.0 : 1.0) * (static_cast<double>(k) + 0.25);
        }
        ready_ = true;
#endif
    }
    ~Arguments() {
#if UINTPTR_MAX > 0xFFFFFFFFu
        if (reserved_ != MAP_FAILED) munmap(reserved_, std::size_t{2} << 32);
#endif
    }

    bool ready() const { return ready_; }

    const void* slots[kSlots] = {};
    double reals[kReals] = {};

  private:
    void* reserved_ = MAP_FAILED;
    bool ready_ = false;
};

struct Results {
    int engine;
    int tableOnly;
};

// Both engines format the one argument list, each through its own copy.
Results FormatBoth(char* engineDest, char* tableDest, std::size_t capacity, const char* format,
                   ...) {
    va_list args;
    va_start(args, format);
    va_list forEngine, forTable;
    va_copy(forEngine, args);
    va_copy(forTable, args);
    Results results;
    results.engine = SecVsnprintfImpl(engineDest, capacity, format, forEngine);
    results.tableOnly = TableOnlyVsnprintf(tableDest, capacity, format, forTable);
    va_end(forTable);
    va_end(forEngine);
    va_end(args);
    return results;
}

class TableWalkComparison {
  public:
    explicit TableWalkComparison(const Arguments& arguments) : a_(arguments) {}

    // Formats of the form and of the form followed by the directives that
    // print the next integer slot and the next real.
    void Compare(const std::string& format) {
        CompareOne(format);
        CompareOne(format + "|%p|%e");
    }

    int mismatches() const { return mismatches_; }

  private:
    void CompareOne(const std::string& format) {
        for (std::size_t capacity : {std::size_t{512}, std::size_t{4}}) {
            GuardedBuffer engine(capacity), table(capacity);
            const void* const* s = a_.slots;
            const double* r = a_.reals;
            const Results results = FormatBoth(
                    engine.data(), table.data(), capacity, format.c_str(), s[0], s[1], s[2], s[3],
                    s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11], s[12], s[13], s[14], s[15],
                    s[16], s[17], s[18], s[19], s[20], s[21], s[22], s[23], s[24], s[25], s[26],
                    s[27], s[28], s[29], s[30], s[31], r[0], r[1], r[2], r[3], r[4], r[5], r[6],
                    r[7], r[8], r[9], r[10], r[11], r[12], r[13], r[14], r[15]);
            if (results.engine == results.tableOnly && engine.Contents() == table.Contents() &&
                engine.GuardsIntact() && table.GuardsIntact()) {
                continue;
            }
            ++mismatches_;
            ADD_FAILURE() << "format \"" << Printable(format) << "\" capacity " << capacity
                          << "\n  engine     " << results.engine << " \""
                          << Printable(engine.Contents()) << "\""
                          << (engine.GuardsIntact() ? "" : " guards written") << "\n  table only "
                          << results.tableOnly << " \"" << Printable(table.Contents()) << "\""
                          << (table.GuardsIntact() ? "" : " guards written");
        }
    }

    const Arguments& a_;
    int mismatches_ = 0;
};

// A byte of each class, and those that the class does not tell apart: '6',
// '4', '3' and '2' after 'I', '-' and '#' among the flags, the doubled 'h' and
// 'l', 'L' for a long double, conversions of every kind and the wide defaults
// of 'C', an invalid conversion and a byte above 0x7F.
const char kAlphabet[] = "%.*06432-+#hlILdxscfpCn\xff";
constexpr std::size_t kAlphabetSize = sizeof(kAlphabet) - 1;

constexpr int kMismatchesShown = 20;

long RandomFormats() {
    const char* text = std::getenv("VANTOR_FORMAT_DIFF_FORMATS");
    if (text == nullptr || *text == '\0') return 100000;
    return std::strtol(text, nullptr, 10);
}

TEST(FormatTableWalk, ScanningTextAgreesWithWalkingTheTable) {
    if (sizeof(void*) < 8) GTEST_SKIP() << "the argument texts need a 64-bit address space";
    const Arguments arguments;
    ASSERT_TRUE(arguments.ready()) << "could not place the argument texts";
    TableWalkComparison comparison(arguments);

    // Every string of up to four bytes, and every '%' with four more.
    std::string format;
    for (std::size_t length = 1; length <= 5; ++length) {
        std::size_t combinations = 1;
        for (std::size_t i = 0; i < length; ++i) combinations *= kAlphabetSize;
        for (std::size_t n = 0; n < combinations; ++n) {
            format.clear();
            for (std::size_t i = 0, rest = n; i < length; ++i, rest /= kAlphabetSize) {
                format += kAlphabet[rest % kAlphabetSize];
            }
            if (length == 5 && format[0] != '%') continue;
            comparison.Compare(format);
            if (comparison.mismatches() >= kMismatchesShown) return;
        }
    }

    // Longer formats of the same bytes and text, some mostly directives and
    // some mostly text, with digit runs kept short so that no field asks for
    // megabytes.
    const char kText[] = "a Z\n";
    std::mt19937 random(0x7AB1E);
    const long formats = RandomFormats();
    for (long i = 0; i < formats; ++i) {
        const std::size_t length = 5 + random() % 44;
        const unsigned textShare = 1 + random() % 3;  // in quarters
        format.clear();
        int digits = 0;
        while (format.size() < length) {
            char c = random() % 4 < textShare ? kText[random() % (sizeof(kText) - 1)]
                                              : kAlphabet[random() % kAlphabetSize];
            if (c >= '0' && c <= '9' && ++digits > 3) continue;
            if (c < '0' || c > '9') digits = 0;
            format += c;
        }
        comparison.Compare(format);
        if (comparison.mismatches() >= kMismatchesShown) return;
    }
}

}  // namespace
