// SPDX-License-Identifier: Apache-2.0
// The fault reporter (and the monitor reporter) with arbitrary bytes.
//
// The input chooses a reporter, a fault or event number, a camera id and the
// bytes of the IC name and the detail (or a whole parameter map, or the
// algorithm name and monitored item), NUL, quotes, newlines and bytes above
// 0x7F included. The host services append each record to the file named by
// DORVEL_EVENT_FILE / SELVANE_EVENT_FILE. After each call exactly one new
// line must be there, and it must be one record as the suite's strict JSON
// reader (tests/camera/support/JsonRecord.h) decodes it, whose strings give
// back the bytes: the content text built from the pieces in their order, the
// IC name, the caller's map entries in its iteration order. The log line the
// reporter writes is captured by this program's own __android_log_print and
// checked as well.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CamDorvelUtils.h"
#include "CamSelvane.h"
#include "EventFiles.h"
#include "JsonRecord.h"
#include "guarded_buffer.h"

namespace {

// --- the record files and the log ----------------------------------------------

struct LogLine {
    int priority;
    std::string tag;
    std::string message;
};

std::vector<LogLine> gLog;

// An event file, emptied after each check so that it never grows.
class EventFile {
  public:
    EventFile(const char* variable, const char* name) {
        // Memory-backed when the system has it: the file is written and
        // emptied on every run.
        struct stat shm;
        std::string pattern = stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode)
                                      ? "/dev/shm/fuzz_reporter_XXXXXX"
                                      : "/tmp/fuzz_reporter_XXXXXX";
        char* path = &pattern[0];
        if (mkdtemp(path) == nullptr) abort();
        dir_ = path;
        path_ = dir_ + "/" + name;
        setenv(variable, path_.c_str(), 1);
    }

    ~EventFile() {
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }

    // Everything appended since the last call.
    std::string Take() {
        std::string content = ReadFile(path_);
        if (truncate(path_.c_str(), 0) != 0) abort();
        return content;
    }

  private:
    std::string dir_;
    std::string path_;
};

// Static, so the files and their folder go at exit.
std::unique_ptr<EventFile> gDorvelFile;
std::unique_ptr<EventFile> gSelvaneFile;

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    fprintf(stderr, "fuzz_reporter: %s\n  %s\n", what, detail.c_str());
    abort();
}

using vantor_test::Printable;

using Params = std::vector<std::pair<std::string, std::string>>;

// Each string of a record stands for bytes, one per code point below 256.
// The reader turns a larger escaped code point into its UTF-8 bytes, which
// could equal the expected bytes by chance, so the line must escape none.
bool EscapesAreBytes(const std::string& line) {
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        if (line[i] != '\\') continue;
        if (line[i + 1] == 'u' && line.compare(i + 2, 2, "00") != 0) return false;
        ++i;  // the escaped character, which may be a backslash
    }
    return true;
}

// The one record line the call must have left, decoded and checked for the
// service, the event id, the pid and the parameters in order.
void ExpectRecord(EventFile& file, const char* service, int eventId, const Params& expected) {
    const std::string content = file.Take();
    if (content.empty() || content.back() != '\n') Fail("no whole record line", Printable(content));
    const std::string line = content.substr(0, content.size() - 1);
    if (line.find('\n') != std::string::npos)
        Fail("more than one line for one record", Printable(content));
    EventRecord record;
    std::string error;
    if (!DecodeEventRecord(line, &record, &error)) {
        Fail("the record line is not one record", error + ": " + Printable(line));
    }
    if (!EscapesAreBytes(line)) Fail("a string escapes a code point above 0xff", Printable(line));
    if (record.service != service) Fail("wrong service", Printable(line));
    // The numbers as written, not only their values: "-0" or a value cut to
    // fit would decode to the same number.
    JsonValue root;
    if (!ParseJson(line, &root, &error)) Fail("the record line is not JSON", error);
    const JsonValue* id = root.Find("event_id");
    if (id == nullptr || id->text != std::to_string(eventId)) {
        Fail("wrong or missing event_id", Printable(line));
    }
    const JsonValue* pid = root.Find("pid");
    if (pid == nullptr || pid->text != std::to_string(getpid())) {
        Fail("wrong or missing pid", Printable(line));
    }
    if (record.time.empty()) Fail("missing time", Printable(line));
    if (record.params.size() != expected.size()) Fail("wrong params", Printable(line));
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& [key, value] = record.params[i];
        if (key != expected[i].first || value != expected[i].second) {
            Fail("a parameter does not give back its bytes",
                 "got " + Printable(key) + "=" + Printable(value) + ", expected " +
                         Printable(expected[i].first) + "=" + Printable(expected[i].second));
        }
    }
}

void ExpectLog(const std::vector<LogLine>& expected) {
    bool same = gLog.size() == expected.size();
    for (size_t i = 0; same && i < expected.size(); ++i) {
        same = gLog[i].priority == expected[i].priority && gLog[i].tag == expected[i].tag &&
               gLog[i].message == expected[i].message;
    }
    if (!same) {
        std::string got;
        for (const LogLine& line : gLog)
            got += "[" + line.tag + "] " + Printable(line.message) + " ";
        Fail("wrong log lines", got);
    }
    gLog.clear();
}

constexpr int kLogError = 6;  // ANDROID_LOG_ERROR
constexpr int kLogInfo = 4;   // ANDROID_LOG_INFO

// The IC name as %s prints it: up to its first NUL.
std::string UpToNul(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

int PickEventNo(FuzzedDataProvider& input) {
    // Catalogued numbers sit in four blocks; the rest of int is not catalogued.
    static const int kBlocks[] = {927003000, 927008000, 927009000, 927011000};
    if (input.ConsumeBool()) return input.ConsumeIntegral<int>();
    return kBlocks[input.ConsumeIntegralInRange(0, 3)] + input.ConsumeIntegralInRange(0, 60);
}

}  // namespace

// Log lines of the reporters come here instead of liblog: this program's
// definition is the one the dynamic linker binds.
extern "C" int __android_log_print(int priority, const char* tag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    char message[4096];
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    gLog.push_back({priority, tag, message});
    return 1;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gDorvelFile = std::make_unique<EventFile>("DORVEL_EVENT_FILE", "dorvel.jsonl");
    gSelvaneFile = std::make_unique<EventFile>("SELVANE_EVENT_FILE", "selvane.jsonl");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const int mode = input.ConsumeIntegralInRange(0, 3);
    const int eventNo = PickEventNo(input);
    gLog.clear();
    if (mode == 0 || mode == 1) {
        const int camId = input.ConsumeIntegral<int>();
        const std::string icName = input.ConsumeRandomLengthString(64);
        const std::string detail = input.ConsumeRandomLengthString(256);
        const std::string text = CamDorvelUtils::GetDorvelEventNoContent(eventNo);
        std::string content;
        std::string logLine;
        if (mode == 0) {
            CamDorvelUtils::Report(eventNo, icName, detail);
            content = "Info[IC(" + icName + ")]" + text + " " + detail;
            logLine = "eventNo is " + std::to_string(eventNo) + ", icName is " + UpToNul(icName);
        } else {
            CamDorvelUtils::Report(eventNo, camId, icName, detail);
            content = "Info[IC(" + icName + "), camId(" + std::to_string(camId) + ")], " + text +
                      " " + detail;
            logLine = "eventNo is " + std::to_string(eventNo) + ", camid is " +
                      std::to_string(camId) + ", icName is " + UpToNul(icName);
        }
        ExpectRecord(*gDorvelFile, "dorvel", eventNo, {{"CONTENT", content}, {"IC_NAME", icName}});
        ExpectLog({{kLogError, "CamDorvelUtils", logLine}});
    } else if (mode == 2) {
        std::unordered_map<std::string, std::string> params;
        const int entries = input.ConsumeIntegralInRange(0, 6);
        for (int i = 0; i < entries; ++i) {
            std::string key = input.ConsumeRandomLengthString(24);
            params[key] = input.ConsumeRandomLengthString(64);
        }
        CamDorvelUtils::ReportRavlet(eventNo, params);
        ExpectRecord(*gDorvelFile, "dorvel", eventNo, Params(params.begin(), params.end()));
        ExpectLog({});
    } else {
        // C strings end at their first NUL, so these hold none.
        std::string algoName = input.ConsumeRandomLengthString(48);
        std::string monitorItem = input.ConsumeRandomLengthString(48);
        algoName = UpToNul(algoName);
        monitorItem = UpToNul(monitorItem);
        CamSelvane::ReportEvent(eventNo, algoName.c_str(), monitorItem.c_str());
        ExpectRecord(*gSelvaneFile, "selvane", eventNo,
                     {{"algo_name", algoName}, {"monitor_item", monitorItem}});
        ExpectLog({{kLogInfo, "CamSelvane", "ReportEvent: enter\n"},
                   {kLogInfo, "CamSelvane", "ReportEvent: exit\n"}});
    }
    return 0;
}
