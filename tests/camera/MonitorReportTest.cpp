// SPDX-License-Identifier: Apache-2.0
#include <android/log.h>

#include <string>

#include "CamSelvane.h"
#include "JsonRecord.h"
#include "ServiceTest.h"

namespace {

using selvane_testing::Op;

// Checks the sequence of service calls and log lines that CamSelvane::ReportEvent produces on
// success and at each point where the service can fail. A table row sets the service's behaviour
// and lists the calls and lines expected from it; the single parameterized test applies the row,
// makes one call and compares both lists in order. It then reads the event file, which must hold
// one record if the event was sent and none otherwise.
constexpr int kEventId = 907400028;

// Calls without a parameter have empty key and value. A null text is also expected as an empty
// value, so only the result tells it from a real empty text: -1 against 0.
struct ExpectedCall {
    Op op;
    const char* key;
    const char* value;
    // A failed creation does not show here, as kCreate has 0 in that row too; it shows as a null
    // handle.
    int32_t result;
};

struct ExpectedLine {
    int priority;
    const char* message;
    // A sent event logs its exit after five calls: create, two parameters, send and destroy. A
    // refused algo_name is logged after three, with the handle already destroyed, but a failed
    // send after four, before the destroy.
    size_t selvaneCallsBefore;  // where the line falls among the service calls
};

struct MonitorCase {
    const char* name;
    const char* algoName;
    const char* monitorItem;
    // The service's behaviour.
    bool failCreate;
    // Null means that no key is refused by request.
    const char* refusedKey;
    // Only negative values count as failure; the row with 1 expects the same log lines as the one
    // with 0.
    int32_t sendResult;
    // What it and the log received.
    std::vector<ExpectedCall> calls;
    std::vector<ExpectedLine> lines;
    // The default lets rows that do not throw leave this last field out.
    bool throwFromSend = false;
};

// Shared by the rows below. kSetAlgo and kSetItem fit only rows that pass "ae_stats" and
// "luma_overflow" and have them accepted.
const ExpectedCall kCreate{Op::kCreate, "", "", 0};
const ExpectedCall kSetAlgo{Op::kSetParam, "algo_name", "ae_stats", 0};
const ExpectedCall kSetItem{Op::kSetParam, "monitor_item", "luma_overflow", 0};
const ExpectedCall kDestroy{Op::kDestroy, "", "", 0};
// Zero calls before it: the line is logged ahead of the creation. Messages are compared exactly,
// including the final newline that some of them have.
const ExpectedLine kEnter{ANDROID_LOG_INFO, "ReportEvent: enter\n", 0};

// Lets GoogleTest show the case name in failures instead of the bytes of the struct.
void PrintTo(const MonitorCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const MonitorCase kMonitorCases[] = {
        {"sent", "ae_stats", "luma_overflow", false, nullptr, 0, {kCreate, kSetAlgo, kSetItem, {Op::kSend, "", "", 0}, kDestroy}, {kEnter, {ANDROID_LOG_INFO, "ReportEvent: exit\n", 5}}},
        {"positive_send_result_is_success", "ae_stats", "luma_overflow", false, nullptr, 1, {kCreate, kSetAlgo, kSetItem, {Op::kSend, "", "", 1}, kDestroy}, {kEnter, {ANDROID_LOG_INFO, "ReportEvent: exit\n", 5}}},
        {"empty_texts_pass_like_any_other", "", "", false, nullptr, 0, {kCreate, {Op::kSetParam, "algo_name", "", 0}, {Op::kSetParam, "monitor_item", "", 0}, {Op::kSend, "", "", 0}, kDestroy}, {kEnter, {ANDROID_LOG_INFO, "ReportEvent: exit\n", 5}}},
        {"create_fails", "ae_stats", "luma_overflow", true, nullptr, 0, {kCreate}, {kEnter, {ANDROID_LOG_ERROR, "ReportEvent: selvane_create_eventobj failed.\n", 1}}},
        {"algo_name_refused", "ae_stats", "luma_overflow", false, "algo_name", 0, {kCreate, {Op::kSetParam, "algo_name", "ae_stats", -1}, kDestroy}, {kEnter, {ANDROID_LOG_ERROR, "set algo_name failed! algo_name = ae_stats", 3}}},
        {"monitor_item_refused", "ae_stats", "luma_overflow", false, "monitor_item", 0, {kCreate, kSetAlgo, {Op::kSetParam, "monitor_item", "luma_overflow", -1}, kDestroy}, {kEnter, {ANDROID_LOG_ERROR, "set monitor_item failed! monitor_item = luma_overflow", 4}}},
        {"null_algo_name_refused_by_service", nullptr, "luma_overflow", false, nullptr, 0, {kCreate, {Op::kSetParam, "algo_name", "", -1}, kDestroy}, {kEnter, {ANDROID_LOG_ERROR, "set algo_name failed! algo_name = (null)", 3}}},
        {"send_fails", "ae_stats", "luma_overflow", false, nullptr, -1, {kCreate, kSetAlgo, kSetItem, {Op::kSend, "", "", -1}, kDestroy}, {kEnter, {ANDROID_LOG_ERROR, "ReportEvent: selvane_send_event failed and ret:-1\n", 4}}},
        {"send_fails_with_its_own_code", "ae_stats", "luma_overflow", false, nullptr, -110, {kCreate, kSetAlgo, kSetItem, {Op::kSend, "", "", -110}, kDestroy}, {kEnter, {ANDROID_LOG_ERROR, "ReportEvent: selvane_send_event failed and ret:-110\n", 4}}},
        // Destroyed before the failure is logged, as for a refused parameter.
        {"send_throws", "ae_stats", "luma_overflow", false, nullptr, 0, {kCreate, kSetAlgo, kSetItem, {Op::kSend, "", "", 0}, kDestroy}, {kEnter, {ANDROID_LOG_ERROR, "ReportEvent: unexpected exception, event 907400028 not reported\n", 5}}, true},
};
// clang-format on

class MonitorCaseTest : public ServiceTest, public testing::WithParamInterface<MonitorCase> {};

TEST_P(MonitorCaseTest, ServiceCallsAndLogLinesInOrder) {
    const MonitorCase& c = GetParam();
    selvane_testing::FailCreate(c.failCreate);
    if (c.refusedKey != nullptr) selvane_testing::RefuseKey(c.refusedKey);
    selvane_testing::SetSendResult(c.sendResult);
    selvane_testing::ThrowFromSend(c.throwFromSend);

    // The outcome is judged only from the recorded calls, the log and the event file, and an
    // exception from the service must not get out.
    EXPECT_NO_THROW(CamSelvane::ReportEvent(kEventId, c.algoName, c.monitorItem));

    const std::vector<selvane_testing::Call> calls = selvane_testing::Calls();
    // Stops on a different length, so the loop can index both lists. Every row expects at least
    // the creation, so calls[0] exists from here on.
    ASSERT_EQ(calls.size(), c.calls.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].op, c.calls[i].op) << i;
        EXPECT_EQ(calls[i].key, c.calls[i].key) << i;
        EXPECT_EQ(calls[i].value, c.calls[i].value) << i;
        EXPECT_EQ(calls[i].eventId, kEventId) << i;
        // Every call after a creation works on the handle it returned.
        EXPECT_EQ(calls[i].handle, calls[0].handle) << i;
        EXPECT_EQ(calls[i].result, c.calls[i].result) << i;
    }
    // Needed besides the loop, where handles that were all null would still equal each other.
    EXPECT_EQ(calls[0].handle == nullptr, c.failCreate);

    const std::vector<LogLine> lines = log_capture::Lines();
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].tag, "CamSelvane") << i;
        EXPECT_EQ(lines[i].priority, c.lines[i].priority) << i;
        EXPECT_EQ(lines[i].message, c.lines[i].message) << i;
        EXPECT_EQ(lines[i].selvaneCallsBefore, c.lines[i].selvaneCallsBefore) << i;
    }

    // Only a sent event reaches the event file.
    bool unterminated;
    const std::vector<std::string> records =
            SplitLines(ReadFile(eventFiles().selvanePath()), &unterminated);
    EXPECT_FALSE(unterminated);
    // Worked out from the row's inputs, not from the recorded calls. The null name needs its own
    // term because the service refuses it although refusedKey is null.
    const bool sent = !c.failCreate && c.refusedKey == nullptr && c.algoName != nullptr &&
                      c.sendResult >= 0 && !c.throwFromSend;
    ASSERT_EQ(records.size(), sent ? 1u : 0u);
    if (sent) {
        EventRecord record;
        std::string error;
        ASSERT_TRUE(DecodeEventRecord(records[0], &record, &error)) << error;
        EXPECT_EQ(record.service, "selvane");
        EXPECT_EQ(record.eventId, kEventId);
        // Building strings from these pointers requires them to be non-null: sent rules that out
        // for algoName, and no row has a null monitorItem.
        const std::vector<std::pair<std::string, std::string>> params = {
                {"algo_name", c.algoName}, {"monitor_item", c.monitorItem}};
        EXPECT_EQ(record.params, params);
    }
}

INSTANTIATE_TEST_SUITE_P(ReportEvent, MonitorCaseTest, testing::ValuesIn(kMonitorCases),
                         [](const testing::TestParamInfo<MonitorCase>& info) {
                             // Becomes the end of the test name, so it must be unique and a valid
                             // identifier part.
                             return std::string(info.param.name);
                         });

}  // namespace
