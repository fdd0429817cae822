// Where the services' record lines go when the event file is unusable, and
// that long lines of both services, from threads or processes at once, stay
// whole in one file or one pipe. Each case runs its writers in forked
// children, whose standard error is a pipe read here.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Dorvel.h"
#include "EventFiles.h"
#include "JsonRecord.h"
#include "ServiceTest.h"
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

struct Pipe {
    int readEnd = -1;
    int writeEnd = -1;
    Pipe() {
        int ends[2];
        if (pipe(ends) != 0) abort();
        readEnd = ends[0];
        writeEnd = ends[1];
    }
    ~Pipe() {
        CloseWriteEnd();
        close(readEnd);
    }
    void CloseWriteEnd() {
        if (writeEnd >= 0) close(writeEnd);
        writeEnd = -1;
    }
};

// Runs body in a child whose standard error is stderrFd. The child exits 0
// when body returns.
pid_t StartChild(int stderrFd, const std::function<void()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (dup2(stderrFd, STDERR_FILENO) < 0) _exit(3);
        body();
        _exit(0);
    }
    return pid;
}

bool ExitedCleanly(pid_t pid) {
    int status;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads until every writer has closed the pipe.
std::string ReadToEnd(Pipe& pipe) {
    pipe.CloseWriteEnd();
    std::string text;
    char buffer[65536];
    for (ssize_t got; (got = read(pipe.readEnd, buffer, sizeof(buffer))) != 0;) {
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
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

class EventWriterTest : public ServiceTest {};

TEST_F(EventWriterTest, UnusableEventFileSendsTheRecordToStandardErrorOnce) {
    struct {
        const char* name;
        const char* variable;  // null: unset
    } const cases[] = {
            {"unset", nullptr},
            {"empty", ""},
            {"cannot be opened", "/nonexistent-directory/events"},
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
        const std::vector<EventRecord> records = DecodeLines(ReadToEnd(errors), c.name);
        EXPECT_TRUE(ExitedCleanly(child)) << c.name;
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

// The file-size limit stops a long record partway into the file. The file
// keeps only whole records, the next record starts on a line of its own, and
// the stopped record comes out whole on standard error, once.
TEST_F(EventWriterTest, WriteFailingMidwayLeavesNoFragment) {
    for (Service service : {Service::kDorvel, Service::kSelvane}) {
        const std::string& path = service == Service::kDorvel ? eventFiles().dorvelPath()
                                                              : eventFiles().selvanePath();
        Pipe errors;
        const pid_t child = StartChild(errors.writeEnd, [service, &path] {
            PutRecord(service, 1, "before", "fits");
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit unlimited;
            if (getrlimit(RLIMIT_FSIZE, &unlimited) != 0) _exit(4);
            struct rlimit limited = unlimited;
            limited.rlim_cur = ReadFile(path).size() + 64;
            if (setrlimit(RLIMIT_FSIZE, &limited) != 0) _exit(5);
            PutRecord(service, 2, "stopped", std::string(2000, 'x'));
            if (setrlimit(RLIMIT_FSIZE, &unlimited) != 0) _exit(6);
            PutRecord(service, 3, "after", "fits again");
        });
        const std::vector<EventRecord> onStderr = DecodeLines(ReadToEnd(errors), "standard error");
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

}  // namespace
