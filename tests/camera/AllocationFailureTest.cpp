// SPDX-License-Identifier: Apache-2.0
// Each allocation of a call made to fail in turn. Every run is a child
// forked from this process, which itself never looks a number up, so a
// child's first lookup really builds the catalogue.
#include <android/log.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "AllocationCounter.h"
#include "CamDorvelUtils.h"
#include "CamSelvane.h"
#include "ExpectedCatalogue.h"
#include "JsonRecord.h"
#include "ServiceTest.h"

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// kIcName and kDetail are longer than the inline buffer of either C++ library
// (22 bytes in libc++), so that copying each allocates.
const std::string kIcName = "imx_sensor_rear_main_wide";
const std::string kDetail = "errno -5 after the second retry";
const char kAlgoName[] = "auto_exposure_stats";
const char kMonitorItem[] = "luma_overflow_in_roi";
constexpr int kFaultNo = 927003020;  // "camera load sensor moudle so fail"
constexpr int kMonitorEventId = 907400028;

const std::unordered_map<std::string, std::string> kRavletParams = {
        {"IC_NAME", kIcName},
        {"CONTENT", "free text that is longer than the inline buffer"},
        {"SENSOR_STATE", "streaming at thirty frames per second"},
};

struct ExpectedLine {
    int priority;
    std::string message;
};

struct FailureCase {
    const char* name;
    bool catalogueBuiltBefore;
    // The call under test; returns what the caller got back, if anything.
    std::string (*call)();
    std::string result;
    // Only the lookup may let std::bad_alloc through to its caller.
    bool mayThrow;
    // The one record a whole call hands to its service (none for a lookup).
    const char* service;
    int eventId;
    Params params;
    const char* tag;
    std::vector<ExpectedLine> sentLines;    // when the record reached the service
    std::vector<ExpectedLine> failedLines;  // when it did not
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

const ExpectedLine kReport3Line{ANDROID_LOG_ERROR, "eventNo is 927003020, icName is " + kIcName};
const ExpectedLine kReport4Line{ANDROID_LOG_ERROR,
                                "eventNo is 927003020, camid is 2, icName is " + kIcName};
const ExpectedLine kReportOutOfMemory{ANDROID_LOG_ERROR,
                                      "Report: out of memory, event 927003020 not reported"};
const Params kThreeArgsParams = {
        {"CONTENT", "Info[IC(" + kIcName + ")]camera load sensor moudle so fail " + kDetail},
        {"IC_NAME", kIcName}};
const Params kFourArgsParams = {
        {"CONTENT",
         "Info[IC(" + kIcName + "), camId(2)], camera load sensor moudle so fail " + kDetail},
        {"IC_NAME", kIcName}};

std::string ReportThreeArgs() {
    CamDorvelUtils::Report(kFaultNo, kIcName, kDetail);
    return std::string();
}

std::string ReportFourArgs() {
    CamDorvelUtils::Report(kFaultNo, 2, kIcName, kDetail);
    return std::string();
}
const ExpectedLine kEnterLine{ANDROID_LOG_INFO, "ReportEvent: enter\n"};

// clang-format off
const FailureCase kFailureCases[] = {
        {"first_lookup", false, [] {return CamDorvelUtils::GetDorvelEventNoContent(kFaultNo);}, "camera load sensor moudle so fail", true, nullptr, 0, {}, "CamDorvelUtils", {}, {}},
        {"three_args_first_use", false, ReportThreeArgs, "", false, "dorvel", kFaultNo, kThreeArgsParams, "CamDorvelUtils", {kReport3Line}, {kReport3Line, kReportOutOfMemory}},
        {"four_args_first_use", false, ReportFourArgs, "", false, "dorvel", kFaultNo, kFourArgsParams, "CamDorvelUtils", {kReport4Line}, {kReport4Line, kReportOutOfMemory}},
        {"four_args", true, ReportFourArgs, "", false, "dorvel", kFaultNo, kFourArgsParams, "CamDorvelUtils", {kReport4Line}, {kReport4Line, kReportOutOfMemory}},
        {"report_ravlet", true, [] {CamDorvelUtils::ReportRavlet(927011039, kRavletParams); return std::string();}, "", false, "dorvel", 927011039, Params(kRavletParams.begin(), kRavletParams.end()), "CamDorvelUtils", {}, {{ANDROID_LOG_ERROR, "ReportRavlet: out of memory, event 927011039 not reported"}}},
        {"monitor_event", true, [] {CamSelvane::ReportEvent(kMonitorEventId, kAlgoName, kMonitorItem); return std::string();}, "", false, "selvane", kMonitorEventId, {{"algo_name", kAlgoName}, {"monitor_item", kMonitorItem}}, "CamSelvane", {kEnterLine, {ANDROID_LOG_INFO, "ReportEvent: exit\n"}}, {kEnterLine, {ANDROID_LOG_ERROR, "ReportEvent: out of memory, event 907400028 not reported\n"}}},
};
// clang-format on

// A run in a child that has not finished by then is taken to hang.
constexpr unsigned kSecondsPerRun = 10;
// More allocations than any of the calls above makes.
constexpr size_t kMaxAllocations = 5000;

// What one run found wrong, one line each.
using Findings = std::vector<std::string>;

void Expect(Findings& findings, bool holds, const std::string& what) {
    if (!holds) findings.push_back(what);
}

std::string EventFilePath(const ScopedEventFiles& files, const char* service) {
    return std::string(service) == "dorvel" ? files.dorvelPath() : files.selvanePath();
}

std::vector<std::string> EventLines(const ScopedEventFiles& files, const char* service) {
    if (service == nullptr) return {};
    bool unterminated;
    return SplitLines(ReadFile(EventFilePath(files, service)), &unterminated);
}

// Every object the services created was destroyed exactly once, after its
// creation, and nothing else was destroyed.
void ExpectNothingLeftBehind(Findings& findings) {
    std::map<const void*, int> records;  // +1 constructed, -1 destroyed
    for (const dorvel_testing::Call& call : dorvel_testing::Calls()) {
        if (call.op == dorvel_testing::Op::kConstruct) {
            Expect(findings, records[call.record]++ == 0, "a Ravlet was constructed twice");
        } else if (call.op == dorvel_testing::Op::kDestroy) {
            Expect(findings, records[call.record]-- == 1,
                   "a Ravlet was destroyed without being constructed");
        }
    }
    for (const auto& [record, live] : records) {
        Expect(findings, live == 0, "a Ravlet was never destroyed");
    }
    std::map<const void*, int> handles;
    for (const selvane_testing::Call& call : selvane_testing::Calls()) {
        if (call.op == selvane_testing::Op::kCreate && call.handle != nullptr) {
            Expect(findings, handles[call.handle]++ == 0, "an event handle was created twice");
        } else if (call.op == selvane_testing::Op::kDestroy) {
            Expect(findings, handles[call.handle]-- == 1,
                   "an event handle was destroyed without being created, or twice");
        }
    }
    for (const auto& [handle, live] : handles) {
        Expect(findings, live == 0, "an event handle was never destroyed");
    }
}

// Whatever parts of a record reached the service are whole: each value put
// or set is the one expected for its key, and each report carries all of
// them.
void ExpectNoCutValues(Findings& findings, const FailureCase& c) {
    std::map<std::string, std::string> expected(c.params.begin(), c.params.end());
    for (const dorvel_testing::Call& call : dorvel_testing::Calls()) {
        if (call.op == dorvel_testing::Op::kPutString) {
            Expect(findings, expected.count(call.key) == 1 && expected[call.key] == call.value,
                   "PutString got '" + call.key + "' = '" + call.value + "'");
        } else if (call.op == dorvel_testing::Op::kReport) {
            Expect(findings, call.params == c.params, "Dorvel::Report got a partial record");
        }
    }
    for (const selvane_testing::Call& call : selvane_testing::Calls()) {
        if (call.op == selvane_testing::Op::kSetParam) {
            Expect(findings, expected.count(call.key) == 1 && expected[call.key] == call.value,
                   "selvane got '" + call.key + "' = '" + call.value + "'");
        }
    }
}

// The lines the service wrote since `before`: at most one, and that one whole.
// Returns whether a record was written.
bool ExpectWholeRecord(Findings& findings, const FailureCase& c, const ScopedEventFiles& files,
                       size_t before) {
    const std::vector<std::string> lines = EventLines(files, c.service);
    Expect(findings, lines.size() <= before + 1, "more than one record was written");
    if (lines.size() <= before) return false;
    EventRecord record;
    std::string error;
    if (!DecodeEventRecord(lines[before], &record, &error)) {
        findings.push_back("unreadable record: " + error);
        return true;
    }
    Expect(findings, record.service == c.service && record.eventId == c.eventId,
           "record of the wrong service or event");
    Expect(findings, record.params == c.params, "record with cut or wrong parameters");
    return true;
}

void ExpectLogLines(Findings& findings, const FailureCase& c,
                    const std::vector<ExpectedLine>& expected) {
    const std::vector<LogLine> lines = log_capture::Lines();
    Expect(findings, lines.size() == expected.size(),
           std::to_string(lines.size()) + " log lines, not " + std::to_string(expected.size()));
    for (size_t i = 0; i < lines.size() && i < expected.size(); ++i) {
        Expect(findings,
               lines[i].tag == c.tag && lines[i].priority == expected[i].priority &&
                       lines[i].message == expected[i].message,
               "log line " + std::to_string(i) + " reads '" + lines[i].message + "'");
    }
}

void StartRecording() {
    dorvel_testing::Reset();
    selvane_testing::Reset();
    log_capture::Reset();
}

// One call with no failure armed: it must behave as if nothing had happened
// before, and leave the whole catalogue behind.
void ExpectWholeCall(Findings& findings, const FailureCase& c, const ScopedEventFiles& files) {
    StartRecording();
    const size_t before = EventLines(files, c.service).size();
    std::string result;
    try {
        result = c.call();
    } catch (...) {
        findings.push_back("the next call threw");
        return;
    }
    Expect(findings, result == c.result, "the next call returned '" + result + "'");
    ExpectNothingLeftBehind(findings);
    if (c.service != nullptr) {
        Expect(findings, ExpectWholeRecord(findings, c, files, before),
               "the next call sent no record");
    }
    ExpectLogLines(findings, c, c.sentLines);
    for (const CatalogueEntry& entry : kExpectedCatalogue) {
        Expect(findings, CamDorvelUtils::GetDorvelEventNoContent(entry.eventNo) == entry.text,
               "the catalogue lost " + std::to_string(entry.eventNo));
    }
}

struct RunOutcome {
    bool finished;  // the child exited on its own
    bool injected;
    // Blocks still allocated after both calls that were not before them.
    long long blocksLeft;
    Findings findings;
};

// The call with its nth allocation failing, then the same call again.
RunOutcome RunWithFailure(const FailureCase& c, const ScopedEventFiles& files, size_t n) {
    RunOutcome outcome{true, false, 0, {}};
    Findings& findings = outcome.findings;
    if (c.catalogueBuiltBefore) CamDorvelUtils::GetDorvelEventNoContent(kFaultNo);
    const size_t before = EventLines(files, c.service).size();
    StartRecording();
    const long long blocksBefore = allocation_failure::LiveBlocks();

    std::string result;
    bool threw = false;
    allocation_failure::FailNth(n);
    try {
        result = c.call();
    } catch (const std::bad_alloc&) {
        threw = true;
    } catch (...) {
        outcome.injected = allocation_failure::Disarm();
        findings.push_back("an exception other than std::bad_alloc escaped");
        return outcome;
    }
    const bool injected = allocation_failure::Disarm();
    outcome.injected = injected;

    if (threw) {
        Expect(findings, c.mayThrow && injected, "std::bad_alloc escaped the call");
    } else {
        Expect(findings, result == c.result, "the call returned '" + result + "'");
    }
    // Gives back its block before LiveBlocks() is read.
    std::string().swap(result);
    ExpectNothingLeftBehind(findings);
    ExpectNoCutValues(findings, c);
    const bool sent = c.service != nullptr && ExpectWholeRecord(findings, c, files, before);
    Expect(findings, injected || sent || c.service == nullptr,
           "a call without a failure sent nothing");
    // A record that was not sent is logged as such.
    ExpectLogLines(findings, c, sent || !injected ? c.sentLines : c.failedLines);

    // On another thread: a catalogue whose build was left unfinished makes
    // every later caller wait.
    std::thread next([&] { ExpectWholeCall(findings, c, files); });
    next.join();
    StartRecording();
    // The recorders and the log give back their memory on a reset; what
    // remains is the catalogue and whatever the calls leaked.
    outcome.blocksLeft = allocation_failure::LiveBlocks() - blocksBefore;
    return outcome;
}

// Runs RunWithFailure in a child, under an alarm that ends a hang. The child
// reports "I" or "N" (injected or not), the blocks left and a line per
// finding.
RunOutcome RunInChild(const FailureCase& c, const ScopedEventFiles& files, size_t n) {
    int ends[2];
    if (pipe(ends) != 0) return {false, false, 0, {"pipe failed"}};
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        alarm(kSecondsPerRun);
        const RunOutcome outcome = RunWithFailure(c, files, n);
        std::string report =
                (outcome.injected ? "I" : "N") + std::to_string(outcome.blocksLeft) + "\n";
        for (const std::string& finding : outcome.findings) report += finding + "\n";
        const bool written =
                write(ends[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        _exit(written ? 0 : 1);
    }
    close(ends[1]);
    std::string report;
    char buffer[512];
    for (ssize_t got; (got = read(ends[0], buffer, sizeof(buffer))) > 0;)
        report.append(buffer, got);
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    const size_t firstEnd = report.find('\n');
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || firstEnd == std::string::npos) {
        std::string how = "exited with " + std::to_string(WEXITSTATUS(status));
        if (WIFSIGNALED(status)) {
            how = WTERMSIG(status) == SIGALRM
                          ? "hung"
                          : "was ended by signal " + std::to_string(WTERMSIG(status));
        }
        return {false, false, 0, {"the child " + how}};
    }
    RunOutcome outcome{true, report[0] == 'I', std::stoll(report.substr(1, firstEnd - 1)), {}};
    for (size_t start = firstEnd + 1, end; (end = report.find('\n', start)) != std::string::npos;
         start = end + 1) {
        outcome.findings.push_back(report.substr(start, end - start));
    }
    return outcome;
}

class AllocationFailureTest : public ServiceTest,
                              public testing::WithParamInterface<FailureCase> {};

// From the first allocation on until a run completes with none failed. The
// first run that goes wrong is reported and ends the case. Every run must
// leave as many blocks behind as the one without a failure, and where the
// catalogue was built before, that one none.
TEST_P(AllocationFailureTest, EachFailingAllocationLeavesNothingCutOrBehind) {
    if (!AllocationCounter::Available()) GTEST_SKIP() << kNewNotCounted;
    const FailureCase& c = GetParam();
    std::vector<long long> blocksLeft;
    for (size_t n = 0; n < kMaxAllocations; ++n) {
        const RunOutcome outcome = RunInChild(c, eventFiles(), n);
        for (const std::string& finding : outcome.findings) {
            ADD_FAILURE() << "allocation " << n << " failing: " << finding;
        }
        if (!outcome.finished || !outcome.findings.empty()) return;
        if (!outcome.injected) {
            // Only a first build may keep what it allocated: the catalogue.
            if (c.catalogueBuiltBefore) {
                EXPECT_EQ(outcome.blocksLeft, 0) << "blocks left";
            }
            for (size_t failed = 0; failed < blocksLeft.size(); ++failed) {
                EXPECT_EQ(blocksLeft[failed], outcome.blocksLeft)
                        << "blocks left with allocation " << failed << " failing";
            }
            return;
        }
        blocksLeft.push_back(outcome.blocksLeft);
    }
    ADD_FAILURE() << "still allocating after " << kMaxAllocations << " allocations";
}

INSTANTIATE_TEST_SUITE_P(EveryAllocation, AllocationFailureTest, testing::ValuesIn(kFailureCases),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
