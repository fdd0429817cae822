// SPDX-License-Identifier: Apache-2.0
// The "time" of a record is formatted without the C library's calendar
// functions (they take a lock that a forked child may find held); the C
// library's gmtime_r is the oracle here.
#include <gtest/gtest.h>
#include <stdio.h>
#include <time.h>

#include <string>

#include "EventLine.h"

namespace {

std::string FromTheCLibrary(long long seconds, long nanoseconds) {
    const time_t moment = static_cast<time_t>(seconds);
    struct tm utc;
    if (gmtime_r(&moment, &utc) == nullptr) return "<gmtime_r failed>";
    char text[64];
    const size_t length = strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &utc);
    snprintf(text + length, sizeof(text) - length, ".%06ldZ", nanoseconds / 1000);
    return text;
}

TEST(RecordTimeTest, NotableMomentsReadAsTheCalendarHasThem) {
    struct {
        long long seconds;
        long nanoseconds;
        const char* expected;
    } const cases[] = {
            {0, 0, "1970-01-01T00:00:00.000000Z"},
            {-1, 999999999, "1969-12-31T23:59:59.999999Z"},
            {951827696, 123456789, "2000-02-29T12:34:56.123456Z"},
            {4107542399, 1000, "2100-02-28T23:59:59.000001Z"},
            {4107542400, 999, "2100-03-01T00:00:00.000000Z"},
            {-2203891200, 0, "1900-03-01T00:00:00.000000Z"},
            {-2208988801, 0, "1899-12-31T23:59:59.000000Z"},
            {-11670976800, 0, "1600-02-29T06:00:00.000000Z"},
            {2147483648, 0, "2038-01-19T03:14:08.000000Z"},
            {253402300799, 500000000, "9999-12-31T23:59:59.500000Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(service_event::UtcTimestamp(c.seconds, c.nanoseconds), c.expected) << c.seconds;
    }
}

// Every day from 1600 to 2400, each at another second of the day.
TEST(RecordTimeTest, EveryDayFrom1600To2400AgreesWithTheCLibrary) {
    constexpr long long kFirst = -11676096000;  // 1600-01-01T00:00:00Z
    constexpr long long kDays = 146097 * 2;     // two cycles of 400 years
    int mismatches = 0;
    for (long long day = 0; day < kDays && mismatches < 10; ++day) {
        const long long seconds = kFirst + day * 86400 + (day * 7919) % 86400;
        const long nanoseconds = static_cast<long>((day * 104729) % 1000000000);
        // A 32-bit time_t (32-bit glibc by default) holds only 1901 to 2038.
        if (static_cast<long long>(static_cast<time_t>(seconds)) != seconds) continue;
        const std::string ours = service_event::UtcTimestamp(seconds, nanoseconds);
        const std::string oracle = FromTheCLibrary(seconds, nanoseconds);
        if (ours != oracle) {
            ++mismatches;
            ADD_FAILURE() << seconds << ": " << ours << " instead of " << oracle;
        }
    }
}

}  // namespace
