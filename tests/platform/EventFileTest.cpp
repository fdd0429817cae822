// SPDX-License-Identifier: Apache-2.0
// The host services' event files: every record is one line of valid JSON,
// whatever bytes it carries, and none is lost or torn under load.
#include <android/log.h>
#include <fcntl.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CamDorvelUtils.h"
#include "CamSelvane.h"
#include "EventFileFixture.h"
#include "EventLine.h"
#include "JsonRecord.h"

namespace {

// Sends records through both reporters, reads the event files back and compares the decoded fields
// with what went in. Every test gets its files from the fixture and decodes them with DecodeFile,
// which turns malformed lines into test failures. The two byte tests check a single record field
// by field. The load test also redirects standard error to a file, merges the records from all
// three places, and balances the distinct ones against the writer's drop counter.
class EventFileTest : public EventFileFixture {
  protected:
    // The reporters' log lines are not looked at here, and the host's liblog
    // would print every one of them to standard error.
    static void SetUpTestSuite() { __android_log_set_minimum_priority(ANDROID_LOG_SILENT); }
};

// A torn last line or an undecodable line fails the test without stopping it, and a bad line is
// left out of the result. The result can therefore be shorter than the file, so callers check its
// size before indexing.
std::vector<EventRecord> DecodeFile(const std::string& path) {
    bool unterminated;
    const std::vector<std::string> lines = SplitLines(ReadFile(path), &unterminated);
    EXPECT_FALSE(unterminated) << path;
    std::vector<EventRecord> records;
    for (const std::string& line : lines) {
        EventRecord record;
        std::string error;
        if (!DecodeEventRecord(line, &record, &error)) {
            ADD_FAILURE() << error << ": " << line;
            continue;
        }
        records.push_back(std::move(record));
    }
    return records;
}

// The counter is an int because a char could never reach 256 and the loop would not end. Starting
// at 0 gives 256 bytes, NUL first; starting at 1 gives 255 without NUL.
std::string EveryByteFrom(int first) {
    std::string bytes;
    for (int byte = first; byte < 256; ++byte) bytes += static_cast<char>(byte);
    return bytes;
}

TEST_F(EventFileTest, FaultRecordKeepsArbitraryBytes) {
    // The explicit length carries the string past its embedded NUL; without it, construction would
    // stop after the six characters before it.
    const std::string icName("q\"b\\s/\0n\nr\r\x01\x7f\xff", 14);
    const std::string detail = EveryByteFrom(0);
    CamDorvelUtils::Report(927009035, 3, icName, detail);

    const std::vector<EventRecord> records = DecodeFile(eventFiles().dorvelPath());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].service, "dorvel");
    EXPECT_EQ(records[0].eventId, 927009035);
    EXPECT_EQ(records[0].pid, getpid());
    EXPECT_FALSE(records[0].time.empty());
    const std::vector<std::pair<std::string, std::string>> params = {
            {"CONTENT", "Info[IC(" + icName + "), camId(3)], camera open fail " + detail},
            {"IC_NAME", icName}};
    EXPECT_EQ(records[0].params, params);
}

TEST_F(EventFileTest, MonitorRecordKeepsArbitraryBytes) {
    const std::string algoName = "ae\"\\\n\t\xff\x80 stats";
    // Starts at 1 because the text is passed as a C string, which a NUL byte would cut short.
    const std::string monitorItem = EveryByteFrom(1);
    CamSelvane::ReportEvent(-5, algoName.c_str(), monitorItem.c_str());

    const std::vector<EventRecord> records = DecodeFile(eventFiles().selvanePath());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].service, "selvane");
    EXPECT_EQ(records[0].eventId, -5);
    EXPECT_EQ(records[0].pid, getpid());
    const std::vector<std::pair<std::string, std::string>> params = {{"algo_name", algoName},
                                                                     {"monitor_item", monitorItem}};
    EXPECT_EQ(records[0].params, params);
}

// Records that waited past the writer's deadline for the event file go to
// standard error, captured here, or are counted as dropped: under Valgrind,
// which runs one thread at a time, a thread can wait that long.
TEST_F(EventFileTest, ConcurrentReportsAreEachWrittenOnceOnTheirOwnLine) {
    // Each iteration reports once to each service, so the closing check expects 2 * 16 * 1000 =
    // 32000 records, written or dropped.
    constexpr int kThreads = 16;
    constexpr int kReportsPerThread = 1000;
    // The count may already be above zero, so only its growth during this test is used.
    const unsigned long long droppedBefore = service_event_dropped();
    const std::string errorsPath = eventFiles().dorvelPath() + ".stderr";
    const int savedErrors = dup(STDERR_FILENO);
    const int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_TRUE(savedErrors >= 0 && errors >= 0 && dup2(errors, STDERR_FILENO) >= 0);
    // Descriptor 2 still refers to the open file after this.
    close(errors);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kReportsPerThread; ++i) {
                const std::string tag = std::to_string(t) + ":" + std::to_string(i);
                CamDorvelUtils::Report(927009035, t, "sensor_" + std::to_string(t), tag);
                CamSelvane::ReportEvent(907400000 + t, "ae_stats", tag.c_str());
            }
        });
    }
    // All writers must finish before standard error is restored and the files are read, or late
    // records would be missed.
    for (std::thread& thread : threads) thread.join();
    dup2(savedErrors, STDERR_FILENO);
    close(savedErrors);
    std::vector<EventRecord> records = DecodeFile(eventFiles().dorvelPath());
    const std::vector<EventRecord> monitorRecords = DecodeFile(eventFiles().selvanePath());
    // Every captured line must decode as a record, so any other text on standard error fails the
    // test here.
    const std::vector<EventRecord> onStandardError = DecodeFile(errorsPath);
    unlink(errorsPath.c_str());
    records.insert(records.end(), monitorRecords.begin(), monitorRecords.end());
    records.insert(records.end(), onStandardError.begin(), onStandardError.end());

    std::set<std::string> faults;
    std::set<std::string> events;
    for (const EventRecord& record : records) {
        ASSERT_EQ(record.params.size(), 2u);
        if (record.service == "dorvel") {
            const std::string& content = record.params[0].second;
            // The tag has no space, so it is whatever follows the last one: "... open fail 3:17"
            // gives "3:17".
            const std::string tag = content.substr(content.rfind(' ') + 1);
            // stoi stops at the colon, so "3:17" gives thread 3, from which the whole expected
            // text is rebuilt.
            const int t = std::stoi(tag);
            EXPECT_EQ(content, "Info[IC(sensor_" + std::to_string(t) + "), camId(" +
                                       std::to_string(t) + ")], camera open fail " + tag);
            EXPECT_TRUE(faults.insert(tag).second) << "fault record twice: " << tag;
        } else {
            // Both services use the same tags, hence a separate set for each.
            const std::string& tag = record.params[1].second;
            EXPECT_EQ(record.eventId, 907400000 + std::stoi(tag));
            EXPECT_TRUE(events.insert(tag).second) << "monitor event twice: " << tag;
        }
    }
    // Every record is there or counted: as many distinct records as were made.
    EXPECT_EQ(faults.size() + events.size() + (service_event_dropped() - droppedBefore),
              static_cast<size_t>(2 * kThreads * kReportsPerThread));
}

}  // namespace
