// camdorvel: tries the camera fault reporting of libcamdorvel_utils from a
// shell, on a host (with the stand-in services) or on a device.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CamDorvelUtils.h"
#include "CamSelvane.h"
#include "vantor.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitNotCatalogued = 1;
constexpr int kExitOutputFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char kUsage[] =
        "usage: camdorvel <command> [arguments]\n"
        "\n"
        "commands:\n"
        "  lookup N                  print the catalogue text of fault number N\n"
        "  catalogue                 print every catalogued fault number and its text,\n"
        "                            one \"N<tab>text\" line each, in ascending order\n"
        "  report N --ic NAME [--cam ID] [--detail TEXT]\n"
        "                            report fault N of IC NAME to the fault-event service;\n"
        "                            with --cam the content text carries the camera id\n"
        "  monitor ID ALGO ITEM      send monitor event ID for algorithm ALGO and item ITEM\n"
        "  version                   print the version text and number of the bounded\n"
        "                            functions, as \"text (number)\"\n"
        "  -h, --help                print this help\n"
        "\n"
        "Numbers are decimal ints with an optional sign. Exit status: 0 done,\n"
        "1 fault number not catalogued (lookup) or standard output not written,\n"
        "2 bad arguments (nothing is reported).\n";

using Args = std::vector<std::string>;

// An argument as it may appear inside a one-line message.
std::string Quoted(const std::string& arg) {
    static const char kHex[] = "0123456789abcdef";
    std::string quoted = "'";
    for (char c : arg) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Control bytes, and every byte above 0x7f (C1 controls among them),
        // must not reach the terminal as they are.
        if (byte < 0x20 || byte >= 0x7f) {
            quoted += "\\x";
            quoted += kHex[byte >> 4];
            quoted += kHex[byte & 0xf];
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "camdorvel: %s\n", message.c_str());
    return kExitUsage;
}

// The whole text must be a decimal int: optional sign, at least one digit,
// nothing else (no blanks, no base prefix), and within the int range.
bool ParseInt(const std::string& text, int* value) {
    size_t pos = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) pos = 1;
    if (pos == text.size()) return false;
    // The magnitude may reach 2147483648, which only INT_MIN has.
    long long magnitude = 0;
    for (; pos < text.size(); ++pos) {
        if (text[pos] < '0' || text[pos] > '9') return false;
        magnitude = magnitude * 10 + (text[pos] - '0');
        if (magnitude > 2147483648LL) return false;
    }
    if (!negative && magnitude > 2147483647LL) return false;
    *value = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

bool ParseNumberArg(const std::string& what, const std::string& text, int* value, int* status) {
    if (ParseInt(text, value)) return true;
    *status = UsageError(what + " " + Quoted(text) +
                         " is not a decimal int in [-2147483648, 2147483647]");
    return false;
}

// Requires exactly `expected` arguments; the message names what is missing or
// the first argument too many.
bool CheckCount(const char* command, const Args& args, size_t expected, const char* missingWhat,
                int* status) {
    if (args.size() < expected) {
        *status = UsageError(std::string(command) + ": missing " + missingWhat);
        return false;
    }
    if (args.size() > expected) {
        *status = UsageError(std::string(command) + ": unexpected argument " +
                             Quoted(args[expected]));
        return false;
    }
    return true;
}

int Lookup(const Args& args) {
    int status = kExitOk;
    int eventNo;
    if (!CheckCount("lookup", args, 1, "fault number", &status) ||
        !ParseNumberArg("lookup: fault number", args[0], &eventNo, &status)) {
        return status;
    }
    const std::string text = CamDorvelUtils::GetDorvelEventNoContent(eventNo);
    if (text.empty()) {
        std::fprintf(stderr, "camdorvel: %d is not catalogued\n", eventNo);
        return kExitNotCatalogued;
    }
    std::printf("%s\n", text.c_str());
    return kExitOk;
}

int Catalogue(const Args& args) {
    int status = kExitOk;
    if (!CheckCount("catalogue", args, 0, "", &status)) return status;
    // Every catalogued number lies in one of these blocks of a thousand.
    static constexpr int kBlockStarts[] = {927003000, 927008000, 927009000, 927011000};
    for (int blockStart : kBlockStarts) {
        for (int eventNo = blockStart; eventNo < blockStart + 1000; ++eventNo) {
            const std::string text = CamDorvelUtils::GetDorvelEventNoContent(eventNo);
            if (!text.empty()) std::printf("%d\t%s\n", eventNo, text.c_str());
        }
    }
    return kExitOk;
}

struct ReportOption {
    const char* name;
    std::string value;
    bool given;
};

int Report(const Args& args) {
    int status = kExitOk;
    if (args.empty()) return UsageError("report: missing fault number");
    int eventNo;
    if (!ParseNumberArg("report: fault number", args[0], &eventNo, &status)) return status;

    ReportOption options[] = {{"--ic", {}, false}, {"--cam", {}, false}, {"--detail", {}, false}};
    ReportOption& ic = options[0];
    ReportOption& cam = options[1];
    ReportOption& detail = options[2];
    for (size_t i = 1; i < args.size(); ++i) {
        ReportOption* option = nullptr;
        for (ReportOption& candidate : options) {
            if (args[i] == candidate.name) option = &candidate;
        }
        if (option == nullptr) {
            const bool looksLikeOption = args[i].size() > 1 && args[i][0] == '-';
            return UsageError(std::string("report: ") +
                              (looksLikeOption ? "unknown option " : "unexpected argument ") +
                              Quoted(args[i]));
        }
        if (option->given) {
            return UsageError(std::string("report: ") + option->name + " given twice");
        }
        if (i + 1 == args.size()) {
            return UsageError(std::string("report: ") + option->name + " needs a value");
        }
        option->value = args[++i];
        option->given = true;
    }
    if (!ic.given) return UsageError("report: missing required option --ic");
    int camId = 0;
    if (cam.given && !ParseNumberArg("report: camera id", cam.value, &camId, &status)) {
        return status;
    }

    if (cam.given) {
        CamDorvelUtils::Report(eventNo, camId, ic.value, detail.value);
    } else {
        CamDorvelUtils::Report(eventNo, ic.value, detail.value);
    }
    return kExitOk;
}

int Monitor(const Args& args) {
    int status = kExitOk;
    int eventId;
    if (!CheckCount("monitor", args, 3, "arguments (monitor ID ALGO ITEM)", &status) ||
        !ParseNumberArg("monitor: event id", args[0], &eventId, &status)) {
        return status;
    }
    CamSelvane::ReportEvent(eventId, args[1].c_str(), args[2].c_str());
    return kExitOk;
}

int Version(const Args& args) {
    int status = kExitOk;
    if (!CheckCount("version", args, 0, "", &status)) return status;
    uint16_t number = 0;
    const char* text = GetNoltVantorVersion(&number);
    std::printf("%s (%u)\n", text, static_cast<unsigned>(number));
    return kExitOk;
}

int Help(const Args& args) {
    int status = kExitOk;
    if (!CheckCount("--help", args, 0, "", &status)) return status;
    std::fputs(kUsage, stdout);
    return kExitOk;
}

struct Command {
    const char* name;
    int (*run)(const Args& args);
};

constexpr Command kCommands[] = {
        {"lookup", Lookup},   {"catalogue", Catalogue}, {"report", Report}, {"monitor", Monitor},
        {"version", Version}, {"--help", Help},         {"-h", Help},
};

// A full disk or a closed pipe must not pass for success.
int CheckOutputWritten(int status) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout)) return status;
    const char* reason = !flushed && errno != 0 ? std::strerror(errno) : "write error";
    std::fprintf(stderr, "camdorvel: cannot write standard output: %s\n", reason);
    return kExitOutputFailed;
}

int Run(int argc, char** argv) {
    if (argc < 2) return UsageError("missing command (see camdorvel --help)");
    const std::string name = argv[1];
    const Args args(argv + 2, argv + argc);
    for (const Command& command : kCommands) {
        if (name == command.name) return command.run(args);
    }
    return UsageError("unknown command " + Quoted(name) + " (see camdorvel --help)");
}

}  // namespace

int main(int argc, char** argv) { return CheckOutputWritten(Run(argc, argv)); }
