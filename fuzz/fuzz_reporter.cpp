// The fault reporter (and the monitor reporter) with arbitrary bytes.
//
// The input chooses a reporter, a fault or event number, a camera id and the
// bytes of the IC name and the detail (or a whole parameter map, or the
// algorithm name and monitored item), NUL, quotes, newlines and bytes above
// 0x7F included. The host services append each record to the file named by
// DORVEL_EVENT_FILE / SELVANE_EVENT_FILE. After each call exactly one new
// line must be there, and it must be one JSON object, read by the small strict
// parser below, whose strings give back the bytes: the content text built
// from the pieces in their order, the IC name, the caller's map entries in
// its iteration order. The log line the reporter writes is captured by this
// program's own __android_log_print and checked as well.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CamDorvelUtils.h"
#include "CamSelvane.h"

namespace {

// --- JSON ---------------------------------------------------------------------

// A parsed JSON value. Strings hold code points; the services promise that
// each is below 256 and stands for one byte, which Bytes() checks.
struct Json {
    enum class Type { kNull, kBool, kNumber, kString, kArray, kObject } type = Type::kNull;
    bool boolean = false;
    std::string number;  // the literal text
    std::vector<uint32_t> codePoints;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;  // keys as bytes, in order

    const Json* Member(const std::string& key) const {
        const Json* found = nullptr;
        for (const auto& member : members) {
            if (member.first == key) {
                if (found != nullptr) return nullptr;  // a key given twice is no answer
                found = &member.second;
            }
        }
        return found;
    }
};

// RFC 8259, strictly: no trailing commas, no leading zeros, no control
// characters in strings, surrogates only in valid pairs, nothing after the
// value but the end.
class JsonParser {
  public:
    explicit JsonParser(const std::string& text) : text_(text) {}

    bool Parse(Json& out) {
        SkipSpace();
        if (!Value(out, 0)) return false;
        SkipSpace();
        return pos_ == text_.size();
    }

  private:
    static constexpr int kMaxDepth = 16;

    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

    void SkipSpace() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) {
            ++pos_;
        }
    }

    bool Literal(const char* word) {
        const size_t length = strlen(word);
        if (text_.compare(pos_, length, word) != 0) return false;
        pos_ += length;
        return true;
    }

    bool Value(Json& out, int depth) {
        if (depth > kMaxDepth) return false;
        switch (Peek()) {
            case '{':
                return Object(out, depth);
            case '[':
                return Array(out, depth);
            case '"':
                out.type = Json::Type::kString;
                return String(out.codePoints);
            case 't':
                out.type = Json::Type::kBool;
                out.boolean = true;
                return Literal("true");
            case 'f':
                out.type = Json::Type::kBool;
                return Literal("false");
            case 'n':
                out.type = Json::Type::kNull;
                return Literal("null");
            default:
                out.type = Json::Type::kNumber;
                return Number(out.number);
        }
    }

    bool Digits() {
        const size_t start = pos_;
        while (Peek() >= '0' && Peek() <= '9') ++pos_;
        return pos_ > start;
    }

    bool Number(std::string& out) {
        const size_t start = pos_;
        if (Peek() == '-') ++pos_;
        if (Peek() == '0') {
            ++pos_;
        } else if (!Digits()) {
            return false;
        }
        if (Peek() == '.') {
            ++pos_;
            if (!Digits()) return false;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++pos_;
            if (Peek() == '+' || Peek() == '-') ++pos_;
            if (!Digits()) return false;
        }
        out = text_.substr(start, pos_ - start);
        return true;
    }

    bool Hex4(uint32_t& value) {
        if (text_.size() - pos_ < 4) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    // Raw bytes of a string are taken as UTF-8.
    bool Utf8(std::vector<uint32_t>& out) {
        const unsigned char lead = static_cast<unsigned char>(text_[pos_++]);
        int extra;
        uint32_t value;
        if (lead < 0x80) {
            out.push_back(lead);
            return true;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            value = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            value = lead & 0x07;
        } else {
            return false;
        }
        for (int i = 0; i < extra; ++i) {
            if (AtEnd()) return false;
            const unsigned char next = static_cast<unsigned char>(text_[pos_++]);
            if ((next & 0xC0) != 0x80) return false;
            value = (value << 6) | (next & 0x3F);
        }
        static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (value < kSmallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return false;
        }
        out.push_back(value);
        return true;
    }

    bool String(std::vector<uint32_t>& out) {
        ++pos_;  // the opening quote
        while (true) {
            if (AtEnd()) return false;
            const unsigned char c = static_cast<unsigned char>(Peek());
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c < 0x20) return false;
            if (c != '\\') {
                if (!Utf8(out)) return false;
                continue;
            }
            ++pos_;
            if (AtEnd()) return false;
            const char escape = text_[pos_++];
            static const char kFrom[] = "\"\\/bfnrt";
            static const char kTo[] = "\"\\/\b\f\n\r\t";
            if (const char* simple = strchr(kFrom, escape); simple != nullptr && escape != '\0') {
                out.push_back(static_cast<unsigned char>(kTo[simple - kFrom]));
                continue;
            }
            if (escape != 'u') return false;
            uint32_t unit;
            if (!Hex4(unit)) return false;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                uint32_t low;
                if (!Literal("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                return false;
            }
            out.push_back(unit);
        }
    }

    bool Array(Json& out, int depth) {
        out.type = Json::Type::kArray;
        ++pos_;
        SkipSpace();
        if (Peek() == ']') {
            ++pos_;
            return true;
        }
        while (true) {
            Json item;
            SkipSpace();
            if (!Value(item, depth + 1)) return false;
            out.items.push_back(std::move(item));
            SkipSpace();
            if (Peek() == ']') {
                ++pos_;
                return true;
            }
            if (Peek() != ',') return false;
            ++pos_;
        }
    }

    bool Object(Json& out, int depth) {
        out.type = Json::Type::kObject;
        ++pos_;
        SkipSpace();
        if (Peek() == '}') {
            ++pos_;
            return true;
        }
        while (true) {
            SkipSpace();
            if (Peek() != '"') return false;
            std::vector<uint32_t> key;
            if (!String(key)) return false;
            SkipSpace();
            if (Peek() != ':') return false;
            ++pos_;
            SkipSpace();
            Json value;
            if (!Value(value, depth + 1)) return false;
            std::string keyBytes;
            for (uint32_t unit : key) keyBytes += static_cast<char>(unit & 0xFF);
            out.members.emplace_back(std::move(keyBytes), std::move(value));
            SkipSpace();
            if (Peek() == '}') {
                ++pos_;
                return true;
            }
            if (Peek() != ',') return false;
            ++pos_;
        }
    }

    const std::string& text_;
    size_t pos_ = 0;
};

// The bytes that a decoded string stands for: one per code point, each
// below 256.
bool Bytes(const Json* value, std::string& out) {
    if (value == nullptr || value->type != Json::Type::kString) return false;
    out.clear();
    for (uint32_t unit : value->codePoints) {
        if (unit > 0xFF) return false;
        out += static_cast<char>(unit);
    }
    return true;
}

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
        std::string content;
        const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return content;
        char chunk[4096];
        ssize_t got;
        while ((got = read(fd, chunk, sizeof chunk)) > 0) content.append(chunk, got);
        close(fd);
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

std::string Visible(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        char escaped[8];
        if (c >= 0x20 && c < 0x7F) {
            text += static_cast<char>(c);
        } else {
            snprintf(escaped, sizeof escaped, "\\x%02x", c);
            text += escaped;
        }
    }
    return text;
}

using Params = std::vector<std::pair<std::string, std::string>>;

// The one record line the call must have left, parsed and checked for the
// service, the event id and the parameters in order.
void ExpectRecord(EventFile& file, const char* service, int eventId, const Params& expected) {
    const std::string content = file.Take();
    if (content.empty() || content.back() != '\n') Fail("no whole record line", Visible(content));
    const std::string line = content.substr(0, content.size() - 1);
    if (line.find('\n') != std::string::npos)
        Fail("more than one line for one record", Visible(content));
    Json record;
    if (!JsonParser(line).Parse(record) || record.type != Json::Type::kObject) {
        Fail("the record line is not one JSON object", Visible(line));
    }
    std::string serviceName;
    if (!Bytes(record.Member("service"), serviceName) || serviceName != service) {
        Fail("wrong or missing service", Visible(line));
    }
    const Json* id = record.Member("event_id");
    if (id == nullptr || id->type != Json::Type::kNumber || id->number != std::to_string(eventId)) {
        Fail("wrong or missing event_id", Visible(line));
    }
    const Json* pid = record.Member("pid");
    if (pid == nullptr || pid->type != Json::Type::kNumber ||
        pid->number != std::to_string(getpid())) {
        Fail("wrong or missing pid", Visible(line));
    }
    std::string time;
    if (!Bytes(record.Member("time"), time) || time.empty()) Fail("missing time", Visible(line));
    const Json* params = record.Member("params");
    if (params == nullptr || params->type != Json::Type::kArray ||
        params->items.size() != expected.size()) {
        Fail("wrong params", Visible(line));
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        const Json& param = params->items[i];
        std::string key, value;
        if (param.type != Json::Type::kObject || param.members.size() != 2 ||
            !Bytes(param.Member("key"), key) || !Bytes(param.Member("value"), value)) {
            Fail("a parameter is not {\"key\":..,\"value\":..}", Visible(line));
        }
        if (key != expected[i].first || value != expected[i].second) {
            Fail("a parameter does not give back its bytes",
                 "got " + Visible(key) + "=" + Visible(value) + ", expected " +
                         Visible(expected[i].first) + "=" + Visible(expected[i].second));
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
        for (const LogLine& line : gLog) got += "[" + line.tag + "] " + Visible(line.message) + " ";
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
