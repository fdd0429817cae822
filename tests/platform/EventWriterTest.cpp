// SPDX-License-Identifier: Apache-2.0
// Where the services' record lines go when the event file is unusable or
// hostile, and that long lines of both services, from threads or processes
// at once, stay whole in one file or one pipe. Each case runs its writers in
// forked children, whose standard error is a pipe read here.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "Dorvel.h"
#include "EventFileFixture.h"
#include "EventFiles.h"
#include "EventLine.h"
#include "JsonRecord.h"
#include "selvane.h"

namespace {

enum class Service { kDorvel, kSelvane };

// One record straight through the service's own interface, with the
// parameters "tag" and "text".
void PutRecord(Service service, int eventId, const std::string& tag, const std::string& text) {
    if (service == Service::kDorvel) {
        Ravlet ravlet(eventId);
        ravlet.PutString("tag", tag);
        ravlet.PutString("text", text);
        Dorvel::Report(ravlet);
    } else {
        void* event = selvane_create_eventobj(eventId);
        selvane_set_param_string_v2(event, "tag", tag.c_str());
        selvane_set_param_string_v2(event, "text", text.c_str());
        selvane_send_event(event);
        selvane_destroy_eventobj(event);
    }
}

const char* ServiceName(Service service) {
    return service == Service::kDorvel ? "dorvel" : "selvane";
}

// Every line must be a whole record; the text must end in "\n".
std::vector<EventRecord> DecodeLines(const std::string& text, const char* where) {
    bool unterminated;
    const std::vector<std::string> lines = SplitLines(text, &unterminated);
    EXPECT_FALSE(unterminated) << where << " ends in a torn record";
    std::vector<EventRecord> records;
    for (const std::string& line : lines) {
        EventRecord record;
        std::string error;
        if (DecodeEventRecord(line, &record, &error)) {
            records.push_back(std::move(record));
        } else {
            ADD_FAILURE() << where << ": " << error << ": " << line.substr(0, 200);
        }
    }
    return records;
}

std::string ParamOf(const EventRecord& record, const std::string& key) {
    for (const auto& param : record.params) {
        if (param.first == key) return param.second;
    }
    return "<missing " + key + ">";
}

// What a child wrote to standard error: its record lines decoded, and every
// line in order, a record as "<service> <event id>", any other line (a
// warning) as it is.
struct StandardError {
    std::vector<EventRecord> records;
    std::vector<std::string> lines;
};

StandardError ReadStandardError(const std::string& text, const char* where) {
    bool unterminated;
    const std::vector<std::string> lines = SplitLines(text, &unterminated);
    EXPECT_FALSE(unterminated) << where << ": standard error ends in a torn line";
    StandardError result;
    for (const std::string& line : lines) {
        if (line.empty() || line[0] != '{') {
            result.lines.push_back(line);
            continue;
        }
        EventRecord record;
        std::string error;
        if (DecodeEventRecord(line, &record, &error)) {
            result.lines.push_back(record.service + " " + std::to_string(record.eventId));
            result.records.push_back(std::move(record));
        } else {
            ADD_FAILURE() << where << ": torn record on standard error: " << error << ": "
                          << line.substr(0, 200);
            result.lines.push_back("<torn record>");
        }
    }
    return result;
}

class EventWriterTest : public EventFileFixture {};

TEST_F(EventWriterTest, UnusableEventFileSendsTheRecordToStandardErrorOnce) {
    struct {
        const char* name;
        const char* variable;  // null: unset
        std::vector<std::string> lines;
    } const cases[] = {
            {"unset", nullptr, {"dorvel 11", "selvane 12"}},
            {"empty", "", {"dorvel 11", "selvane 12"}},
            {"cannot be opened",
             "/nonexistent-directory/events",
             {"dorvel: cannot open DORVEL_EVENT_FILE '/nonexistent-directory/events': No such "
              "file or directory; record written to standard error",
              "dorvel 11",
              "selvane: cannot open SELVANE_EVENT_FILE '/nonexistent-directory/events': No such "
              "file or directory; record written to standard error",
              "selvane 12"}},
    };
    for (const auto& c : cases) {
        Pipe errors;
        const pid_t child = StartChild(errors.writeEnd, [&c] {
            for (const char* variable : {"DORVEL_EVENT_FILE", "SELVANE_EVENT_FILE"}) {
                if (c.variable == nullptr) {
                    unsetenv(variable);
                } else {
                    setenv(variable, c.variable, 1);
                }
            }
            PutRecord(Service::kDorvel, 11, "d", "fault");
            PutRecord(Service::kSelvane, 12, "s", "monitor");
        });
        const StandardError onStderr = ReadStandardError(ReadToEnd(errors), c.name);
        EXPECT_TRUE(ExitedCleanly(child)) << c.name;
        EXPECT_EQ(onStderr.lines, c.lines) << c.name;
        const std::vector<EventRecord>& records = onStderr.records;
        ASSERT_EQ(records.size(), 2u) << c.name;
        EXPECT_EQ(records[0].service, "dorvel") << c.name;
        EXPECT_EQ(records[0].eventId, 11) << c.name;
        EXPECT_EQ(ParamOf(records[0], "text"), "fault") << c.name;
        EXPECT_EQ(records[1].service, "selvane") << c.name;
        EXPECT_EQ(records[1].eventId, 12) << c.name;
        EXPECT_EQ(ParamOf(records[1], "text"), "monitor") << c.name;
        EXPECT_EQ(ReadFile(eventFiles().dorvelPath()), "") << c.name;
        EXPECT_EQ(ReadFile(eventFiles().selvanePath()), "") << c.name;
    }
}

// The file-size limit stops a long record partway into the file, with
// SIGXFSZ at its default action, which would end the process, and with it
// ignored, where the write fails with EFBIG alone. The file keeps only whole
// records, the next record starts on a line of its own, and the stopped
// record comes out whole on standard error, once.
TEST_F(EventWriterTest, WriteFailingMidwayLeavesNoFragment) {
    for (auto action : {SIG_DFL, SIG_IGN})
        for (Service service : {Service::kDorvel, Service::kSelvane}) {
            const std::string& path = service == Service::kDorvel ? eventFiles().dorvelPath()
                                                                  : eventFiles().selvanePath();
            SCOPED_TRACE(action == SIG_IGN ? "SIGXFSZ ignored" : "SIGXFSZ at its default action");
            std::ofstream(path, std::ios::trunc);
            Pipe errors;
            const pid_t child = StartChild(errors.writeEnd, [action, service, &path] {
                signal(SIGXFSZ, action);
                PutRecord(service, 1, "before", "fits");
                struct rlimit unlimited;
                if (getrlimit(RLIMIT_FSIZE, &unlimited) != 0) _exit(4);
                struct rlimit limited = unlimited;
                limited.rlim_cur = ReadFile(path).size() + 64;
                if (setrlimit(RLIMIT_FSIZE, &limited) != 0) _exit(5);
                PutRecord(service, 2, "stopped", std::string(2000, 'x'));
                if (setrlimit(RLIMIT_FSIZE, &unlimited) != 0) _exit(6);
                PutRecord(service, 3, "after", "fits again");
            });
            const std::vector<EventRecord> onStderr =
                    DecodeLines(ReadToEnd(errors), "standard error");
            EXPECT_TRUE(ExitedCleanly(child));
            const std::vector<EventRecord> inFile = DecodeLines(ReadFile(path), "event file");

            ASSERT_EQ(inFile.size(), 2u) << ServiceName(service);
            EXPECT_EQ(inFile[0].eventId, 1);
            EXPECT_EQ(inFile[1].eventId, 3);
            ASSERT_EQ(onStderr.size(), 1u) << ServiceName(service);
            EXPECT_EQ(onStderr[0].service, ServiceName(service));
            EXPECT_EQ(onStderr[0].eventId, 2);
            EXPECT_EQ(ParamOf(onStderr[0], "text"), std::string(2000, 'x'));
        }
}

// Lines far longer than a pipe's atomic write size, from threads of both
// services in each of one or two processes, into one file or one pipe.
TEST_F(EventWriterTest, LongLinesOfBothServicesNeverInterleave) {
    constexpr int kThreadsPerService = 2;
    constexpr int kRecordsPerThread = 5;
    constexpr size_t kTextSize = 100 * 1000;
    struct {
        const char* name;
        bool toPipe;  // false: both services append to one event file
        int processes;
    } const cases[] = {
            {"one file, one process", false, 1},
            {"one pipe, one process", true, 1},
            {"one file, two processes", false, 2},
            {"one pipe, two processes", true, 2},
    };
    for (const auto& c : cases) {
        const std::string path = eventFiles().dorvelPath();
        ASSERT_EQ(truncate(path.c_str(), 0), 0);
        Pipe errors;
        std::vector<pid_t> children;
        for (int p = 0; p < c.processes; ++p) {
            children.push_back(StartChild(errors.writeEnd, [&] {
                if (c.toPipe) {
                    unsetenv("DORVEL_EVENT_FILE");
                    unsetenv("SELVANE_EVENT_FILE");
                } else {
                    setenv("SELVANE_EVENT_FILE", path.c_str(), 1);
                }
                std::vector<std::thread> threads;
                for (Service service : {Service::kDorvel, Service::kSelvane}) {
                    for (int t = 0; t < kThreadsPerService; ++t) {
                        threads.emplace_back([service, t] {
                            for (int i = 0; i < kRecordsPerThread; ++i) {
                                const std::string tag = std::to_string(t) + ":" + std::to_string(i);
                                PutRecord(service, 7, tag, std::string(kTextSize, 'a' + t + i));
                            }
                        });
                    }
                }
                for (std::thread& thread : threads) thread.join();
            }));
        }
        const std::string piped = ReadToEnd(errors);
        for (pid_t child : children) EXPECT_TRUE(ExitedCleanly(child)) << c.name;
        const std::vector<EventRecord> records =
                DecodeLines(c.toPipe ? piped : ReadFile(path), c.name);

        std::set<std::string> seen;
        for (const EventRecord& record : records) {
            const std::string tag = ParamOf(record, "tag");
            const int t = tag[0] - '0';
            const int i = tag[2] - '0';
            EXPECT_EQ(ParamOf(record, "text"), std::string(kTextSize, 'a' + t + i)) << c.name;
            EXPECT_TRUE(seen.insert(std::to_string(record.pid) + record.service + tag).second)
                    << c.name << ": twice " << tag;
        }
        EXPECT_EQ(seen.size(),
                  static_cast<size_t>(c.processes * 2 * kThreadsPerService * kRecordsPerThread))
                << c.name;
    }
}

// Hostile targets of the writer itself. Every row runs in a forked child
// with an alarm, with SIGPIPE and SIGXFSZ at their default actions, and must
// exit normally with its signal mask and dispositions as they were. The
// target must hold only whole records (a preset of the row aside), and
// standard error exactly the lines of the row.

// Rows get more time under Valgrind.
const unsigned kChildSeconds = UnderValgrind() ? 150 : 30;

// Exit codes of a row's child besides 0.
constexpr int kSignalStateChanged = 91;
constexpr int kStandardErrorWasTheEventFile = 92;
constexpr int kForkedChildFailed = 93;

// One record of the writer, carrying its own id as "n" (checked when
// decoded) and padding to make the line as long as needed.
void Report(const char* variable, const char* service, int eventId, size_t padding = 0) {
    service_event::Emit(variable, service_event::FormatLine(service, eventId,
                                                            {{"n", std::to_string(eventId)},
                                                             {"pad", std::string(padding, 'p')}}));
}

void Report(int eventId, size_t padding = 0) {
    Report("DORVEL_EVENT_FILE", "dorvel", eventId, padding);
}

// Longer than a pipe holds, so that a writer to a FIFO must wait for room.
constexpr size_t kPastPipeCapacity = 300 * 1000;

struct Target {
    std::string dir;           // fresh for the row; "{dir}" in expected lines
    std::string eventPath;     // dir/events, which DORVEL_EVENT_FILE names
    std::string receivedPath;  // dir/received, what the reader of a FIFO got
};

Target MakeTarget() {
    const char* tmp = getenv("TMPDIR");
    std::string dir =
            std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/event-writer.XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) abort();
    return {dir, dir + "/events", dir + "/received"};
}

void RemoveTarget(const Target& target) {
    unlink(target.eventPath.c_str());
    unlink(target.receivedPath.c_str());
    rmdir(target.dir.c_str());
}

void WriteWholeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

void WaitReadable(int fd) {
    struct pollfd in = {fd, POLLIN, 0};
    while (poll(&in, 1, -1) < 0 && errno == EINTR) {
    }
}

// The reader end of a FIFO made at path, open without waiting for a writer,
// then blocking.
int MakeFifoWithReader(const std::string& path) {
    Require(mkfifo(path.c_str(), 0600) == 0);
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    Require(reader >= 0 && fcntl(reader, F_SETFL, 0) == 0);
    return reader;
}

void SizeLimitWithDefaultAction(const Target& target) {
    Report(1);
    struct rlimit unlimited;
    Require(getrlimit(RLIMIT_FSIZE, &unlimited) == 0);
    struct stat before;
    Require(stat(target.eventPath.c_str(), &before) == 0);
    struct rlimit limited = unlimited;
    limited.rlim_cur = static_cast<rlim_t>(before.st_size) + 64;
    Require(setrlimit(RLIMIT_FSIZE, &limited) == 0);
    Report(2, 2000);
    Require(setrlimit(RLIMIT_FSIZE, &unlimited) == 0);
    Report(3);
}

void FifoWithoutReader(const Target& target) {
    Require(mkfifo(target.eventPath.c_str(), 0600) == 0);
    Report(1);
    Report(2);
}

// The reader keeps the FIFO open but never reads, and the pipe is full.
void FifoThatIsFull(const Target& target) {
    const int reader = MakeFifoWithReader(target.eventPath);
    const int filler = open(target.eventPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    Require(filler >= 0);
    const std::string block(4096, 'f');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    Require(errno == EAGAIN);
    Report(1);
    close(filler);
    close(reader);
}

// The reader goes once the writer has filled the pipe and waits for room.
void FifoReaderLeaves(const Target& target) {
    const int reader = MakeFifoWithReader(target.eventPath);
    std::thread leave([reader] {
        WaitReadable(reader);
        close(reader);
    });
    Report(1, kPastPipeCapacity);
    leave.join();
}

void FragmentOfAKilledWriter(const Target&) { Report(1); }

// While the writer is still inside (the line is longer than the pipe holds),
// the reader looks whether descriptor 2 is the FIFO.
void StandardErrorClosed(const Target& target) {
    const int reader = MakeFifoWithReader(target.eventPath);
    struct stat fifo;
    Require(fstat(reader, &fifo) == 0);
    bool standardErrorWasFifo = false;
    std::string received;
    std::thread drain([&] {
        WaitReadable(reader);
        struct stat two;
        standardErrorWasFifo = fstat(STDERR_FILENO, &two) == 0 && two.st_dev == fifo.st_dev &&
                               two.st_ino == fifo.st_ino;
        received = ReadUntilEnd(reader);
    });
    close(STDERR_FILENO);
    Report(1, kPastPipeCapacity);
    drain.join();
    WriteWholeFile(target.receivedPath, received);
    if (standardErrorWasFifo) _exit(kStandardErrorWasTheEventFile);
}

void LockHeldByAnotherProcess(const Target& target) {
    const pid_t holder = StartLockHolder({target.eventPath}, false, kChildSeconds + 10);
    Require(holder > 0);
    Report(1);
    EndLockHolder(holder);
}

void LockHeldByStoppedProcess(const Target& target) {
    const pid_t holder = StartLockHolder({target.eventPath}, true, kChildSeconds + 10);
    Require(holder > 0);
    Report(1);
    EndLockHolder(holder);
}

void StandardErrorLockHeld(const Target&) {
    unsetenv("DORVEL_EVENT_FILE");
    const pid_t holder = StartLockHolder({""}, false, kChildSeconds + 10);
    Require(holder > 0);
    Report(1);
    EndLockHolder(holder);
}

// Under Valgrind, fewer forks that may each take longer.
const int kForks = UnderValgrind() ? 20 : 200;
const unsigned kForkedChildSeconds = UnderValgrind() ? 60 : 5;
constexpr int kFirstForkedId = 1000;
constexpr int kBackgroundId = 7;

// Threads write one ready line over and over, so that the writer's lock is
// held nearly all the time and nearly every fork() lands while one of them is
// inside; each forked child must still report.
void ForkWhileOtherThreadsWrite(const Target&) {
    const std::string line = service_event::FormatLine(
            "dorvel", kBackgroundId, {{"n", std::to_string(kBackgroundId)}, {"pad", "p"}});
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&stop, &line] {
            while (!stop.load()) service_event::Emit("DORVEL_EVENT_FILE", line);
        });
    }
    int failure = 0;
    for (int i = 0; i < kForks && failure == 0; ++i) {
        const pid_t pid = ForkRetryingWhileBusy();
        if (pid == 0) {
            alarm(kForkedChildSeconds);
            Report(kFirstForkedId + i);
            _exit(0);
        }
        if (pid < 0 || !ForkedChildEnded(pid)) failure = kForkedChildFailed;
    }
    stop = true;
    for (std::thread& writer : writers) writer.join();
    if (failure != 0) _exit(failure);
}

void CannotOpen(const Target& target) {
    const std::string missing = target.dir + "/missing/events";
    setenv("DORVEL_EVENT_FILE", missing.c_str(), 1);
    Report(1);
    Report(2);
    setenv("DORVEL_EVENT_FILE", target.dir.c_str(), 1);
    Report(3);
    const std::string newline = target.dir + "/new\nline/events";
    setenv("DORVEL_EVENT_FILE", newline.c_str(), 1);
    Report(4);
    setenv("SELVANE_EVENT_FILE", missing.c_str(), 1);
    Report("SELVANE_EVENT_FILE", "selvane", 5);
    setenv("DORVEL_EVENT_FILE", target.eventPath.c_str(), 1);
    Report(6);
    setenv("DORVEL_EVENT_FILE", missing.c_str(), 1);
    Report(7);
}

std::vector<int> Ids(int first, int count) {
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) ids.push_back(first + i);
    return ids;
}

std::string WithDir(std::string text, const std::string& dir) {
    for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
    return text;
}

std::string CannotOpenWarning(const char* service, const char* variable, const char* path,
                              const char* reason) {
    return std::string(service) + ": cannot open " + variable + " '" + path + "': " + reason +
           "; record written to standard error";
}

TEST_F(EventWriterTest, HostileTargetsNeitherKillNorHangNorTearRecords) {
    const char kWholeLine[] =
            "{\"service\":\"dorvel\",\"event_id\":8,\"params\":[],"
            "\"time\":\"2024-05-01T12:00:00.000000Z\",\"pid\":1}\n";
    const std::string fragment =
            std::string(kWholeLine) + "{\"service\":\"dorvel\",\"event_id\":9,\"par";
    const std::string missing = "{dir}/missing/events";
    struct {
        const char* name;
        void (*run)(const Target&);
        const char* preset;  // the event file's content before, null: no file made
        bool fifo;           // a FIFO: what its reader recorded, empty when nothing records it
        std::vector<int> inTarget;
        int backgroundId;  // records left out of inTarget, 0: none
        std::vector<std::string> onStderr;
    } const cases[] = {
            {"file-size limit, default SIGXFSZ action",
             SizeLimitWithDefaultAction,
             "",
             false,
             {1, 3},
             0,
             {"dorvel 2"}},
            {"FIFO without reader",
             FifoWithoutReader,
             nullptr,
             true,
             {},
             0,
             {CannotOpenWarning("dorvel", "DORVEL_EVENT_FILE", "{dir}/events",
                                "No such device or address"),
              "dorvel 1", "dorvel 2"}},
            {"FIFO that is full", FifoThatIsFull, nullptr, true, {}, 0, {"dorvel 1"}},
            {"FIFO whose reader leaves", FifoReaderLeaves, nullptr, true, {}, 0, {"dorvel 1"}},
            {"fragment of a killed writer",
             FragmentOfAKilledWriter,
             fragment.c_str(),
             false,
             {1},
             0,
             {}},
            {"standard error closed", StandardErrorClosed, nullptr, true, {1}, 0, {}},
            {"lock held by another process",
             LockHeldByAnotherProcess,
             "",
             false,
             {},
             0,
             {"dorvel 1"}},
            {"lock held by a stopped process",
             LockHeldByStoppedProcess,
             "",
             false,
             {},
             0,
             {"dorvel 1"}},
            {"lock of standard error held", StandardErrorLockHeld, "", false, {}, 0, {"dorvel 1"}},
            {"fork while other threads write",
             ForkWhileOtherThreadsWrite,
             "",
             false,
             Ids(kFirstForkedId, kForks),
             kBackgroundId,
             {}},
            {"cannot be opened",
             CannotOpen,
             "",
             false,
             {6},
             0,
             {CannotOpenWarning("dorvel", "DORVEL_EVENT_FILE", missing.c_str(),
                                "No such file or directory"),
              "dorvel 1", "dorvel 2",
              CannotOpenWarning("dorvel", "DORVEL_EVENT_FILE", "{dir}", "Is a directory"),
              "dorvel 3",
              CannotOpenWarning("dorvel", "DORVEL_EVENT_FILE", "{dir}/new\\x0aline/events",
                                "No such file or directory"),
              "dorvel 4",
              CannotOpenWarning("selvane", "SELVANE_EVENT_FILE", missing.c_str(),
                                "No such file or directory"),
              "selvane 5",
              CannotOpenWarning("dorvel", "DORVEL_EVENT_FILE", missing.c_str(),
                                "No such file or directory"),
              "dorvel 7"}},
    };
    for (const auto& c : cases) {
        const Target target = MakeTarget();
        if (c.preset != nullptr) WriteWholeFile(target.eventPath, c.preset);
        Pipe errors;
        const pid_t child = StartChild(errors.writeEnd, [&c, &target] {
            alarm(kChildSeconds);
            signal(SIGPIPE, SIG_DFL);
            signal(SIGXFSZ, SIG_DFL);
            setenv("DORVEL_EVENT_FILE", target.eventPath.c_str(), 1);
            const SignalState before = CurrentSignalState();
            c.run(target);
            if (!SameSignalState(CurrentSignalState(), before)) _exit(kSignalStateChanged);
        });
        const StandardError onStderr = ReadStandardError(ReadToEnd(errors), c.name);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child) << c.name;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << c.name << ": " << DescribeStatus(status);

        std::string content = ReadFile(c.fifo ? target.receivedPath : target.eventPath);
        if (c.preset != nullptr) {
            const std::string preset = c.preset;
            ASSERT_EQ(content.substr(0, preset.size()), preset) << c.name;
            content.erase(0, preset.size());
            if (!preset.empty() && preset.back() != '\n' && !content.empty()) {
                EXPECT_EQ(content[0], '\n') << c.name << ": a record was appended to the fragment";
                if (content[0] == '\n') content.erase(0, 1);
            }
        }
        std::vector<int> inTarget;
        for (const EventRecord& record : DecodeLines(content, c.name)) {
            EXPECT_EQ(ParamOf(record, "n"), std::to_string(record.eventId)) << c.name;
            if (record.eventId != c.backgroundId)
                inTarget.push_back(static_cast<int>(record.eventId));
        }
        EXPECT_EQ(inTarget, c.inTarget) << c.name;

        for (const EventRecord& record : onStderr.records) {
            EXPECT_EQ(ParamOf(record, "n"), std::to_string(record.eventId)) << c.name;
        }
        std::vector<std::string> expected;
        for (const std::string& line : c.onStderr) expected.push_back(WithDir(line, target.dir));
        EXPECT_EQ(onStderr.lines, expected) << c.name;
        RemoveTarget(target);
    }
}

}  // namespace
