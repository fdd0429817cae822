// SPDX-License-Identifier: Apache-2.0
#include <android/log.h>

#include <climits>
#include <locale>
#include <sstream>
#include <string>
#include <unordered_map>

#include "CamDorvelUtils.h"
#include "EventFiles.h"
#include "ServiceTest.h"

namespace {

using dorvel_testing::Op;
using Params = std::vector<std::pair<std::string, std::string>>;

// Checks what CamDorvelUtils passes to the event service and writes to the log for its report
// calls. A test makes a call, then ExpectOneRecord compares the recorded service calls with the
// expected parameters, while log_capture::Lines gives the log lines, each with the number of
// service calls made before it. The recorded calls and lines are shared state: ServiceTest resets
// them before a test, so a test that loops over several cases has to reset them itself before each
// call. Other tests make the service refuse or throw, or change the global locale, to show that
// the record and the caller are unaffected.
class FaultReportTest : public ServiceTest {};

// The service saw exactly one record for eventNo: constructed, given the
// params in this order, reported with them, destroyed, all on one object.
void ExpectOneRecord(int eventNo, const Params& params) {
    // Besides one put per parameter there are three calls: construct, report and destroy. Two
    // parameters thus mean five calls. The assertion ends this helper before a short list is
    // indexed, but the calling test carries on.
    const std::vector<dorvel_testing::Call> calls = dorvel_testing::Calls();
    ASSERT_EQ(calls.size(), params.size() + 3);
    // The address of the constructed object is the reference for the loop at the end, so a put or
    // report made on a different object fails the test.
    const void* record = calls[0].record;
    EXPECT_EQ(calls[0].op, Op::kConstruct);
    for (size_t i = 0; i < params.size(); ++i) {
        const dorvel_testing::Call& put = calls[1 + i];
        EXPECT_EQ(put.op, Op::kPutString) << i;
        EXPECT_EQ(put.key, params[i].first) << i;
        EXPECT_EQ(put.value, params[i].second) << i;
    }
    const dorvel_testing::Call& report = calls[params.size() + 1];
    EXPECT_EQ(report.op, Op::kReport);
    // The puts were checked one by one above; this checks the whole list the record held when it
    // was reported, so nothing was lost or added in between.
    EXPECT_EQ(report.params, params);
    EXPECT_EQ(calls.back().op, Op::kDestroy);
    for (const dorvel_testing::Call& call : calls) {
        EXPECT_EQ(call.eventId, eventNo);
        EXPECT_EQ(call.record, record);
    }
}

// One row of the table: the arguments of a Report call and the exact texts it must produce. Rows
// with withCamId false leave camId at 0, and it is not passed on.
struct ReportCase {
    const char* name;
    int eventNo;
    bool withCamId;
    int camId;
    std::string icName;
    std::string detail;
    // Expected CONTENT value. A number without a catalogue text adds an empty string, but the
    // separators around it stay: with a camera id, "], " and " " meet and leave two spaces before
    // "errno -5"; without one, a single space remains.
    std::string content;
    // Unlike content, this text ends at a NUL inside the name: kNulName is logged as "sen",
    // although the record carries all seven characters.
    std::string logMessage;
};

// The length is needed because construction from a plain literal would stop at the NUL and give
// "sen". It has to stay above kReportCases, whose rows are built from it during initialization.
const std::string kNulName("sen\0sor", 7);

// GoogleTest finds this by its name and argument type and prints the case name in failures;
// without it, the struct would be shown as raw bytes.
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const ReportCase kReportCases[] = {
        {"three_args", 927009035, false, 0, "sensor_a", "errno -5", "Info[IC(sensor_a)]camera open fail errno -5", "eventNo is 927009035, icName is sensor_a"},
        {"four_args", 927009035, true, 1, "sensor_a", "errno -5", "Info[IC(sensor_a), camId(1)], camera open fail errno -5", "eventNo is 927009035, camid is 1, icName is sensor_a"},
        {"negative_cam_id", 927009035, true, -1, "sensor_a", "errno -5", "Info[IC(sensor_a), camId(-1)], camera open fail errno -5", "eventNo is 927009035, camid is -1, icName is sensor_a"},
        {"smallest_cam_id", 927009012, true, INT_MIN, "vcm_b", "", "Info[IC(vcm_b), camId(-2147483648)], actuator init fail ", "eventNo is 927009012, camid is -2147483648, icName is vcm_b"},
        {"uncatalogued_four_args", 927008004, true, 0, "sensor_a", "errno -5", "Info[IC(sensor_a), camId(0)],  errno -5", "eventNo is 927008004, camid is 0, icName is sensor_a"},
        {"uncatalogued_three_args", 927008004, false, 0, "sensor_a", "errno -5", "Info[IC(sensor_a)] errno -5", "eventNo is 927008004, icName is sensor_a"},
        {"negative_event_no", -927009035, false, 0, "sensor_a", "x", "Info[IC(sensor_a)] x", "eventNo is -927009035, icName is sensor_a"},
        {"empty_detail", 927009035, false, 0, "sensor_a", "", "Info[IC(sensor_a)]camera open fail ", "eventNo is 927009035, icName is sensor_a"},
        {"empty_ic_name", 927009035, false, 0, "", "errno -5", "Info[IC()]camera open fail errno -5", "eventNo is 927009035, icName is "},
        {"nul_in_ic_name", 927009035, true, 2, kNulName, "errno -5", "Info[IC(" + kNulName + "), camId(2)], camera open fail errno -5", "eventNo is 927009035, camid is 2, icName is sen"},
        {"nul_in_ic_name_three_args", 927009035, false, 0, kNulName, "", "Info[IC(" + kNulName + ")]camera open fail ", "eventNo is 927009035, icName is sen"},
        {"nul_in_detail", 927009034, false, 0, "ois_drv", std::string("a\0b", 3), "Info[IC(ois_drv)]ois shake " + std::string("a\0b", 3), "eventNo is 927009034, icName is ois_drv"},
};
// clang-format on

class ReportCaseTest : public FaultReportTest, public testing::WithParamInterface<ReportCase> {};

TEST_P(ReportCaseTest, RecordAndLogLine) {
    const ReportCase& c = GetParam();
    // The two overloads differ in the content text as well: only the one with a camera id puts a
    // comma and a space after the bracket.
    if (c.withCamId) {
        CamDorvelUtils::Report(c.eventNo, c.camId, c.icName, c.detail);
    } else {
        CamDorvelUtils::Report(c.eventNo, c.icName, c.detail);
    }

    // The order matters: CONTENT is put before IC_NAME, and IC_NAME is the unchanged argument,
    // even if empty or holding a NUL.
    ExpectOneRecord(c.eventNo, {{"CONTENT", c.content}, {"IC_NAME", c.icName}});
    const std::vector<LogLine> lines = log_capture::Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].priority, ANDROID_LOG_ERROR);
    EXPECT_EQ(lines[0].tag, "CamDorvelUtils");
    EXPECT_EQ(lines[0].message, c.logMessage);
    EXPECT_EQ(lines[0].dorvelCallsBefore, 0u) << "the log line comes before the record";
}

INSTANTIATE_TEST_SUITE_P(Report, ReportCaseTest, testing::ValuesIn(kReportCases),
                         [](const testing::TestParamInfo<ReportCase>& info) {
                             // GoogleTest appends this to the test name, so row names must be
                             // unique and use only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// With no entries, the service still sees three calls: construct, report and destroy.
TEST_F(FaultReportTest, ReportRavletWithEmptyMapReportsARecordWithoutParameters) {
    CamDorvelUtils::ReportRavlet(927009005, {});
    ExpectOneRecord(927009005, {});
    EXPECT_TRUE(log_capture::Lines().empty());
}

TEST_F(FaultReportTest, ReportRavletPutsEveryEntryUnchanged) {
    // The third entry has explicit lengths so that the NUL in its key and value is kept, and its
    // value ends in a byte that is not valid UTF-8. Both must arrive byte for byte.
    const std::unordered_map<std::string, std::string> params = {
            {"IC_NAME", "sensor_c"},
            {"CONTENT", "free text"},
            {std::string("k\0ey", 4), std::string("va\0lue\xff", 7)},
    };
    CamDorvelUtils::ReportRavlet(927011039, params);

    // Put in the map's own iteration order, one call per entry.
    Params expected(params.begin(), params.end());
    ExpectOneRecord(927011039, expected);
    EXPECT_TRUE(log_capture::Lines().empty());
}

TEST_F(FaultReportTest, ServiceRefusalChangesNothing) {
    // A negative result must not lead to a second report call or a further log line; the counts
    // below would show either.
    dorvel_testing::SetReportResult(-1);
    CamDorvelUtils::Report(927009035, 1, "sensor_a", "errno -5");
    ExpectOneRecord(927009035,
                    {{"CONTENT", "Info[IC(sensor_a), camId(1)], camera open fail errno -5"},
                     {"IC_NAME", "sensor_a"}});
    EXPECT_EQ(log_capture::Lines().size(), 1u);
}

// A service that throws ends the call: the record is still destroyed, one
// error line says it was not reported, and nothing reaches the caller.
TEST_F(FaultReportTest, ServiceThatThrowsEndsTheCallWithOneErrorLine) {
    const struct {
        const char* name;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*call)();
        int eventNo;
        Params params;
        // Expected log lines in order. Report has already logged its usual line when the service
        // throws, so it has two; ReportRavlet has only the failure line.
        std::vector<std::string> messages;
    } cases[] = {
            {"three_args",
             [] { CamDorvelUtils::Report(927009035, "sensor_a", "errno -5"); },
             927009035,
             {{"CONTENT", "Info[IC(sensor_a)]camera open fail errno -5"}, {"IC_NAME", "sensor_a"}},
             {"eventNo is 927009035, icName is sensor_a",
              "Report: unexpected exception, event 927009035 not reported"}},
            {"four_args",
             [] { CamDorvelUtils::Report(927009035, 1, "sensor_a", "errno -5"); },
             927009035,
             {{"CONTENT", "Info[IC(sensor_a), camId(1)], camera open fail errno -5"},
              {"IC_NAME", "sensor_a"}},
             {"eventNo is 927009035, camid is 1, icName is sensor_a",
              "Report: unexpected exception, event 927009035 not reported"}},
            {"report_ravlet",
             [] {
                 CamDorvelUtils::ReportRavlet(927009005, {{"IC_NAME", "sensor_c"}});
             },
             927009005,
             {{"IC_NAME", "sensor_c"}},
             {"ReportRavlet: unexpected exception, event 927009005 not reported"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing both recordings here keeps the call and line counts limited to this case.
        dorvel_testing::Reset();
        dorvel_testing::ThrowFromReport(true);
        log_capture::Reset();
        EXPECT_NO_THROW(c.call());

        // The throwing report call is still recorded with its parameters, and the destroy after it
        // shows that the record was released while the exception unwound.
        ExpectOneRecord(c.eventNo, c.params);
        const std::vector<LogLine> lines = log_capture::Lines();
        ASSERT_EQ(lines.size(), c.messages.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].priority, ANDROID_LOG_ERROR) << i;
            EXPECT_EQ(lines[i].tag, "CamDorvelUtils") << i;
            EXPECT_EQ(lines[i].message, c.messages[i]) << i;
        }
        // Logged once the record is gone.
        EXPECT_EQ(lines.back().dorvelCallsBefore, c.params.size() + 3);
    }
    EXPECT_EQ(ReadFile(eventFiles().dorvelPath()), "") << "no record was written";
}

// Groups digits by threes with a comma, as the locales of many regions do.
class GroupingNumpunct : public std::numpunct<char> {
  protected:
    // Used only between groups, so it has no effect unless do_grouping asks for them.
    char do_thousands_sep() const override { return ','; }
    // A string holding one character of value 3, not the digit. The last group size repeats, so
    // 1234567 becomes 1,234,567.
    std::string do_grouping() const override { return "\3"; }
};

// Makes locale the process's global C++ locale while alive.
class ScopedGlobalLocale {
  public:
    // std::locale::global installs the new locale and returns the one it replaces, so one call
    // both switches and saves.
    explicit ScopedGlobalLocale(const std::locale& locale)
        : previous_(std::locale::global(locale)) {}
    // Runs on an early return from a failed assertion too, so later tests do not inherit the
    // grouping.
    ~ScopedGlobalLocale() { std::locale::global(previous_); }
    // A copy would restore the saved locale a second time, at the end of its own lifetime.
    ScopedGlobalLocale(const ScopedGlobalLocale&) = delete;
    ScopedGlobalLocale& operator=(const ScopedGlobalLocale&) = delete;

  private:
    std::locale previous_;
};

// Tools parse the content text: the camera id reads the same whatever
// locale the process has set, as it does in the log line.
TEST_F(FaultReportTest, CameraIdIgnoresTheGlobalLocale) {
    // Each id has at least four digits, so grouping would show: 1234 would read "1,234". The two
    // limits cover the longest texts an int can give.
    const struct {
        int camId;
        const char* text;
    } cases[] = {
            {-1234567, "-1234567"},
            {1234, "1234"},
            {INT_MIN, "-2147483648"},
            {INT_MAX, "2147483647"},
    };
    // The locale owns the facet passed with new and deletes it with the last locale using it, so
    // there is no delete here.
    ScopedGlobalLocale grouping(std::locale(std::locale::classic(), new GroupingNumpunct));
    // A stream takes the global locale when it is constructed, so this one has to be created after
    // the switch.
    std::ostringstream grouped;
    grouped << -1234567;
    // Without this check the cases below could pass merely because the grouping never took effect.
    ASSERT_EQ(grouped.str(), "-1,234,567") << "a new stream must group by the global locale";

    for (const auto& c : cases) {
        SCOPED_TRACE(c.camId);
        dorvel_testing::Reset();
        log_capture::Reset();
        CamDorvelUtils::Report(927009035, c.camId, "sensor_a", "errno -5");
        // The digits are expected as plain text from the table, since formatting them here with a
        // stream would group them as well.
        ExpectOneRecord(927009035, {{"CONTENT", std::string("Info[IC(sensor_a), camId(") + c.text +
                                                        ")], camera open fail errno -5"},
                                    {"IC_NAME", "sensor_a"}});
        const std::vector<LogLine> lines = log_capture::Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].message,
                  std::string("eventNo is 927009035, camid is ") + c.text + ", icName is sensor_a");
    }
}

}  // namespace
