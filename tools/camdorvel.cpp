// SPDX-License-Identifier: Apache-2.0
// camdorvel: tries the camera fault reporting of libcamdorvel_utils from a
// shell, on a host (with the stand-in services) or on a device.
#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CamDorvelUtils.h"
#include "CamDorvelUtilsVersion.h"
#include "CamSelvane.h"
#include "vantor.h"
// The catalogue's rows, which the library keeps behind its lookup.
#include "../camera/CatalogueRows.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitNotCatalogued = 1;
constexpr int kExitOutputFailed = 1;
constexpr int kExitNotDelivered = 1;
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
        "                            with --cam the content text carries the camera id;\n"
        "                            options may come before N and take their value as\n"
        "                            the next argument or as --ic=NAME\n"
        "  monitor ID ALGO ITEM      send monitor event ID for algorithm ALGO and item ITEM\n"
        "  version                   print the version text and number of the bounded\n"
        "                            functions, as \"text (number)\"\n"
        "  -h, --help, help          print this help\n"
        "  --version                 print the version of camdorvel and of the bounded\n"
        "                            functions\n"
        "\n"
        "After \"--\" no argument of a command is taken as an option.\n"
        "Numbers are decimal ints with an optional sign. Exit status: 0 done,\n"
        "1 fault number not catalogued (lookup), record not delivered (report,\n"
        "monitor, with the host stand-ins) or standard output not written,\n"
        "2 bad arguments (nothing is reported).\n";

using Args = std::vector<std::string>;

// Longest text of one argument that a message shows; a longer one is cut and
// followed by "...", so that a stray file's contents do not fill the screen.
constexpr size_t kShownArgumentMax = 200;

// An argument as it may appear inside a one-line message.
std::string Quoted(const std::string& arg) {
    static const char kHex[] = "0123456789abcdef";
    std::string shown;
    for (char c : arg) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Control bytes, and every byte above 0x7f (C1 controls among them),
        // must not reach the terminal as they are.
        const bool escaped = byte < 0x20 || byte >= 0x7f;
        if (shown.size() + (escaped ? 4 : 1) > kShownArgumentMax) return "'" + shown + "'...";
        if (escaped) {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xf];
        } else {
            shown += c;
        }
    }
    return "'" + shown + "'";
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

// The arguments of a command that takes no options, without the first "--"
// (which ends the options, as for every command).
Args Operands(const Args& args) {
    Args operands = args;
    const auto end = std::find(operands.begin(), operands.end(), "--");
    if (end != operands.end()) operands.erase(end);
    return operands;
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
    int eventNo = 0;
    if (!ParseNumberArg("lookup: fault number", args[0], &eventNo, &status)) return status;
    const std::string text = CamDorvelUtils::GetDorvelEventNoContent(eventNo);
    if (text.empty()) {
        std::fprintf(stderr, "camdorvel: %d is not catalogued\n", eventNo);
        return kExitNotCatalogued;
    }
    std::printf("%s\n", text.c_str());
    return kExitOk;
}

// Every row of the catalogue, in ascending order, with the library's text.
int Catalogue(const Args&) {
    std::vector<int> numbers;
    for (const camdorvel::CatalogueRow& row : camdorvel::kCatalogueRows) {
        numbers.push_back(row.eventNo);
    }
    std::sort(numbers.begin(), numbers.end());
    for (int eventNo : numbers) {
        std::printf("%d\t%s\n", eventNo, CamDorvelUtils::GetDorvelEventNoContent(eventNo).c_str());
    }
    return kExitOk;
}

// How many records the host stand-ins' writer has delivered in this
// process; -1 where it is not loaded (a device's services give no count).
long long DeliveredRecords() {
    using Counter = unsigned long long (*)();
    void* const symbol = dlsym(RTLD_DEFAULT, "service_event_delivered");
    // dlsym gives a function as void*.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    const Counter delivered = reinterpret_cast<Counter>(symbol);
    return delivered != nullptr ? static_cast<long long>(delivered()) : -1;
}

// Runs a report and returns kExitNotDelivered, after one line, when the
// stand-ins' writer did not deliver its record.
template <typename Report>
int Delivered(const char* what, Report report) {
    const long long before = DeliveredRecords();
    report();
    if (before < 0 || DeliveredRecords() == before + 1) return kExitOk;
    std::fprintf(stderr, "camdorvel: the %s was not delivered\n", what);
    return kExitNotDelivered;
}

struct ReportOption {
    const char* name;
    std::string value;
    bool given;
};

// An argument that Report reads as an option: "-" and a negative number are
// operands, as is everything after "--".
bool LooksLikeOption(const std::string& arg) {
    int unused = 0;
    return arg.size() > 1 && arg[0] == '-' && !ParseInt(arg, &unused);
}

int Report(const Args& args) {
    int status = kExitOk;
    ReportOption options[] = {{"--ic", {}, false}, {"--cam", {}, false}, {"--detail", {}, false}};
    ReportOption& ic = options[0];
    ReportOption& cam = options[1];
    ReportOption& detail = options[2];
    Args operands;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || !LooksLikeOption(arg)) {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // "--ic=NAME" carries its value; "--ic NAME" takes the next argument,
        // whatever it looks like.
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        ReportOption* option = nullptr;
        for (ReportOption& candidate : options) {
            if (name == candidate.name) option = &candidate;
        }
        if (option == nullptr) return UsageError("report: unknown option " + Quoted(arg));
        if (option->given) {
            return UsageError(std::string("report: ") + option->name + " given twice");
        }
        if (equals != std::string::npos) {
            option->value = arg.substr(equals + 1);
        } else if (i + 1 == args.size()) {
            return UsageError(std::string("report: ") + option->name + " needs a value");
        } else {
            option->value = args[++i];
        }
        option->given = true;
    }
    if (operands.empty()) return UsageError("report: missing fault number");
    if (operands.size() > 1) {
        return UsageError("report: unexpected argument " + Quoted(operands[1]));
    }
    int eventNo = 0;
    if (!ParseNumberArg("report: fault number", operands[0], &eventNo, &status)) return status;
    if (!ic.given) return UsageError("report: missing required option --ic");
    int camId = 0;
    if (cam.given && !ParseNumberArg("report: camera id", cam.value, &camId, &status)) {
        return status;
    }

    return Delivered("record", [&] {
        if (cam.given) {
            CamDorvelUtils::Report(eventNo, camId, ic.value, detail.value);
        } else {
            CamDorvelUtils::Report(eventNo, ic.value, detail.value);
        }
    });
}

int Monitor(const Args& args) {
    int status = kExitOk;
    int eventId = 0;
    if (!ParseNumberArg("monitor: event id", args[0], &eventId, &status)) return status;
    return Delivered("event",
                     [&] { CamSelvane::ReportEvent(eventId, args[1].c_str(), args[2].c_str()); });
}

void PrintVantorVersion() {
    uint16_t number = 0;
    const char* text = GetNoltVantorVersion(&number);
    std::printf("%s (%u)\n", text, static_cast<unsigned>(number));
}

int Version(const Args&) {
    PrintVantorVersion();
    return kExitOk;
}

int ProgramVersion(const Args&) {
    std::printf("camdorvel %s\n", CAMDORVEL_UTILS_VERSION_STRING);
    PrintVantorVersion();
    return kExitOk;
}

int Help(const Args&) {
    std::fputs(kUsage, stdout);
    return kExitOk;
}

// A command that reads its own options gets its arguments as they are.
constexpr int kOwnArguments = -1;

struct Command {
    const char* name;
    int (*run)(const Args& args);
    // How many operands the command takes, checked before it runs, and what
    // the message names when they are too few; or kOwnArguments.
    int operands;
    const char* missingWhat;
};

constexpr Command kCommands[] = {
        {"lookup", Lookup, 1, "fault number"},
        {"catalogue", Catalogue, 0, ""},
        {"report", Report, kOwnArguments, ""},
        {"monitor", Monitor, 3, "arguments (monitor ID ALGO ITEM)"},
        {"version", Version, 0, ""},
        {"--version", ProgramVersion, 0, ""},
        {"--help", Help, 0, ""},
        {"-h", Help, 0, ""},
        {"help", Help, 0, ""},
};

// A full disk or a closed pipe must not pass for success.
int CheckOutputWritten(int status) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout)) return status;
    // The command runs one thread.
    // NOLINTNEXTLINE(concurrency-mt-unsafe)
    const char* reason = !flushed && errno != 0 ? std::strerror(errno) : "write error";
    std::fprintf(stderr, "camdorvel: cannot write standard output: %s\n", reason);
    return kExitOutputFailed;
}

int Run(int argc, char** argv) {
    if (argc < 2) return UsageError("missing command (see camdorvel --help)");
    const std::string name = argv[1];
    const Args args(argv + 2, argv + argc);
    for (const Command& command : kCommands) {
        if (name != command.name) continue;
        if (command.operands == kOwnArguments) return command.run(args);
        const Args operands = Operands(args);
        int status = kExitOk;
        if (!CheckCount(command.name, operands, static_cast<size_t>(command.operands),
                        command.missingWhat, &status)) {
            return status;
        }
        return command.run(operands);
    }
    return UsageError("unknown command " + Quoted(name) + " (see camdorvel --help)");
}

}  // namespace

int main(int argc, char** argv) { return CheckOutputWritten(Run(argc, argv)); }
