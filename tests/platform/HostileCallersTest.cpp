// SPDX-License-Identifier: Apache-2.0
// What the reporting process itself may do to the writer and the reporters:
// cancel reporting threads, fork while threads report, hold locks of its own
// or in another process, stall or close standard error, receive signals,
// throw from a service or from the logger. Each row runs in a forked child
// under alarm() and must exit normally, with no report call over two seconds
// (the writer's deadline is one), the signal state as it was around every
// call, whole record lines only, and every record once in an event file or
// on standard error or counted as dropped.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iostream>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "CamDorvelUtils.h"
#include "CamSelvane.h"
#include "ChildProcess.h"
#include "Dorvel.h"
#include "DorvelTesting.h"
#include "EventFiles.h"
#include "JsonRecord.h"
#include "SelvaneTesting.h"
#include "ThrowingLog.h"
#include "selvane.h"

namespace {

// The sanitizer of this build: GCC defines a macro for each, Clang answers
// __has_feature.
#if defined(__has_feature)
#define HOSTILE_HAS_FEATURE(name) __has_feature(name)
#else
#define HOSTILE_HAS_FEATURE(name) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || HOSTILE_HAS_FEATURE(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#if defined(__SANITIZE_THREAD__) || HOSTILE_HAS_FEATURE(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#ifdef CAMDORVEL_TESTS_UNDER_EMULATOR
constexpr bool kUnderEmulator = true;
#else
constexpr bool kUnderEmulator = false;
#endif

// A sanitizer's shadow memory, or an emulator (a cross build's tests), makes
// every fork() far slower.
constexpr bool kSlowForks = kAddressSanitizer || kThreadSanitizer || kUnderEmulator;

// AddressSanitizer's allocator, in the runtimes here, takes no lock around
// fork(): a child forked while another thread refills its allocation cache
// waits forever on its first allocation. ThreadSanitizer, glibc and bionic
// take theirs.
constexpr bool kAllocatorUnlockedAcrossFork = kAddressSanitizer;

const unsigned kChildSeconds = UnderValgrind() ? 600 : 120;
const unsigned kForkedChildSeconds = UnderValgrind() ? 60 : 10;
// Fewer forks where each one costs far more.
const int kForks = UnderValgrind() ? 100 : kSlowForks ? 1000 : 10000;
// The memcheck lane's --error-exitcode.
constexpr int kMemcheckErrorExit = 99;
constexpr long long kLongestCallAllowed = 2LL * 1000 * 1000 * 1000;

// Exit codes of a row's child besides 0.
constexpr int kForkedChildFailed = 91;
constexpr int kOutsideSignalLost = 92;
constexpr int kOwnLockLost = 93;
constexpr int kTooManyRecords = 94;

// Event ids of the records that are counted; 0 marks a record that is only
// checked to be whole (background load, calls that throw before sending).
constexpr int kIds = 1 << 15;
constexpr int kUncounted = 0;

// What the row's child and every process it forks did, in memory shared
// with the test.
struct Outcome {
    std::atomic<unsigned char> issued[kIds];
    std::atomic<unsigned char> returned[kIds];
    std::atomic<int> lastId;
    std::atomic<unsigned long long> uncountedIssued;
    std::atomic<long long> longestCall;
    std::atomic<unsigned long long> dropped;
    std::atomic<bool> signalStateChanged;
    // Why a forked child of the row failed: the errno of its fork, or its
    // wait status.
    std::atomic<int> forkErrno;
    std::atomic<int> forkedStatus;
};

Outcome* outcome = nullptr;

// The writer's count of this process's dropped records. Looked up rather
// than linked, at load time, so that the table also runs against a writer
// that keeps no count (which then fails every row that drops).
using Counter = unsigned long long (*)();
const Counter droppedCounter =
        reinterpret_cast<Counter>(dlsym(RTLD_DEFAULT, "service_event_dropped"));

// Called by every process of a row as it ends.
void AddDroppedHere() {
    if (droppedCounter != nullptr) outcome->dropped += droppedCounter();
}

long long MonotonicNow() {
    struct timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

enum class Via {
    kFaultReporter,            // CamDorvelUtils::Report without camera id
    kFaultReporterWithCamera,  // CamDorvelUtils::Report with camera id
    kRavletReporter,           // CamDorvelUtils::ReportRavlet
    kMonitorReporter,          // CamSelvane::ReportEvent
    kFaultService,             // Dorvel::Report, straight
    kMonitorService,           // selvane_send_event, straight
};

void Send(Via via, int id) {
    switch (via) {
        case Via::kFaultReporter:
            CamDorvelUtils::Report(id, "sensor_a", "errno -5");
            break;
        case Via::kFaultReporterWithCamera:
            CamDorvelUtils::Report(id, 1, "sensor_a", "errno -5");
            break;
        case Via::kRavletReporter:
            CamDorvelUtils::ReportRavlet(id, {{"IC_NAME", "sensor_a"}});
            break;
        case Via::kMonitorReporter:
            CamSelvane::ReportEvent(id, "ae_stats", "luma_overflow");
            break;
        case Via::kFaultService: {
            Ravlet ravlet(id);
            ravlet.PutString("IC_NAME", "sensor_a");
            Dorvel::Report(ravlet);
            break;
        }
        case Via::kMonitorService: {
            void* event = selvane_create_eventobj(id);
            selvane_set_param_string_v2(event, "algo_name", "ae_stats");
            selvane_send_event(event);
            selvane_destroy_eventobj(event);
            break;
        }
    }
}

// One record, timed; counted unless uncounted.
void Deliver(Via via, bool counted = true) {
    const int id = counted ? ++outcome->lastId : kUncounted;
    if (id >= kIds) _exit(kTooManyRecords);
    if (!counted) ++outcome->uncountedIssued;
    outcome->issued[id] = 1;
    const SignalState before = CurrentSignalState();
    const long long start = MonotonicNow();
    Send(via, id);
    const long long took = MonotonicNow() - start;
    if (!SameSignalState(before, CurrentSignalState())) outcome->signalStateChanged = true;
    for (long long longest = outcome->longestCall; took > longest;) {
        if (outcome->longestCall.compare_exchange_weak(longest, took)) break;
    }
    outcome->returned[id] = 1;
}

void RunThreads(int count, const std::function<void(int)>& body) {
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t) threads.emplace_back(body, t);
    for (std::thread& thread : threads) thread.join();
}

// A forked child of the row's child: reports, then ends at once.
void ForkReporter(const std::function<void()>& body) {
    const pid_t pid = ForkRetryingWhileBusy();
    if (pid == 0) {
        alarm(kForkedChildSeconds);
        body();
        AddDroppedHere();
        _exit(0);
    }
    if (pid < 0) {
        outcome->forkErrno = errno;
        _exit(kForkedChildFailed);
    }
    int status = 0;
    if (!ForkedChildEnded(pid, &status)) {
        outcome->forkedStatus = status;
        _exit(kForkedChildFailed);
    }
}

struct Paths {
    std::string dorvel;         // DORVEL_EVENT_FILE
    std::string selvane;        // SELVANE_EVENT_FILE
    std::string standardError;  // the child's standard error, for a row that has it in a file
};

// Between reports the thread has a cancellation point of its own, as an
// application's thread has, for a reporter that holds cancellation off.
void* ReportUntilCancelled(void* via) {
    for (;;) {
        Deliver(*static_cast<const Via*>(via));
        pthread_testcancel();
    }
}

// Reporting threads of both services are cancelled wherever they are; later
// reports and forks must still work.
void CancellationStorm(const Paths&) {
    static const Via kVias[] = {Via::kFaultReporter, Via::kMonitorReporter,
                                Via::kFaultReporterWithCamera, Via::kMonitorReporter};
    for (int round = 0; round < 20; ++round) {
        pthread_t threads[4];
        for (int t = 0; t < 4; ++t) {
            Require(pthread_create(&threads[t], nullptr, ReportUntilCancelled,
                                   const_cast<Via*>(&kVias[t])) == 0);
        }
        const struct timespec twoMilliseconds = {0, 2 * 1000 * 1000};
        nanosleep(&twoMilliseconds, nullptr);
        for (pthread_t thread : threads) pthread_cancel(thread);
        for (pthread_t thread : threads) pthread_join(thread, nullptr);
    }
    Deliver(Via::kFaultReporter);
    Deliver(Via::kMonitorReporter);
    ForkReporter([] {
        Deliver(Via::kFaultReporter);
        Deliver(Via::kMonitorReporter);
    });
}

void EightThreadsWithTheEventFileLocked(const Paths& paths) {
    const pid_t holder = StartLockHolder({paths.dorvel}, false, kChildSeconds);
    Require(holder > 0);
    RunThreads(8, [](int) {
        for (int i = 0; i < 3; ++i) Deliver(Via::kFaultService);
    });
    EndLockHolder(holder);
}

void EightThreadsWithTheEventFileAndStandardErrorLocked(const Paths& paths) {
    const pid_t holder = StartLockHolder({paths.dorvel, ""}, false, kChildSeconds);
    Require(holder > 0);
    RunThreads(8, [](int) {
        for (int i = 0; i < 3; ++i) Deliver(Via::kFaultService);
    });
    EndLockHolder(holder);
}

// Standard error is a pipe that nobody reads, full; then the process forks.
// Afterwards the pipe's content is passed on to the real standard error,
// followed by one more record, which says how many were dropped.
void StalledStandardErrorThenFork(const Paths&) {
    unsetenv("DORVEL_EVENT_FILE");
    const int saved = dup(STDERR_FILENO);
    int stalled[2];
    Require(saved >= 0 && pipe(stalled) == 0 && dup2(stalled[1], STDERR_FILENO) >= 0);
    close(stalled[1]);
    const int filler = open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK);
    Require(filler >= 0);
    while (write(filler, "filler\n", 7) == 7) {
    }
    close(filler);
    for (int i = 0; i < 3; ++i) Deliver(Via::kFaultService);
    ForkReporter([] { Deliver(Via::kFaultService); });
    Require(fcntl(stalled[0], F_SETFL, O_NONBLOCK) == 0);
    std::string received;
    char buffer[65536];
    for (ssize_t got; (got = read(stalled[0], buffer, sizeof(buffer))) > 0;) {
        received.append(buffer, static_cast<size_t>(got));
    }
    close(stalled[0]);
    Require(dup2(saved, STDERR_FILENO) >= 0);
    close(saved);
    Require(write(STDERR_FILENO, received.data(), received.size()) ==
            static_cast<ssize_t>(received.size()));
    Deliver(Via::kFaultService);
}

// Threads of both services use the stand-ins (their test-control locks),
// mostly without sending; every forked child must report at once. Where the
// allocator is not locked across fork(), the threads pause between turns
// while each fork is made: the fork handlers still run, but no thread is
// inside a call when the process is copied.
void ForksWhileThreadsUseBothServices(const Paths&) {
    constexpr int kThreads = 6;
    std::atomic<bool> stop{false};
    std::atomic<bool> forking{false};
    std::atomic<int> paused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&stop, &forking, &paused, t] {
            for (unsigned i = 0; !stop; ++i) {
                // Checked again after every pause, so that no turn starts
                // between the forking thread's count and its fork.
                while (kAllocatorUnlockedAcrossFork && forking && !stop) {
                    ++paused;
                    while (forking && !stop) std::this_thread::yield();
                    --paused;
                }
                if (i % 1024 == 0) {
                    Deliver(t % 2 == 0 ? Via::kFaultService : Via::kMonitorService, false);
                } else if (t % 2 == 0) {
                    Ravlet ravlet(kUncounted);
                    ravlet.PutString("IC_NAME", "sensor_a");
                } else {
                    void* event = selvane_create_eventobj(kUncounted);
                    selvane_set_param_string_v2(event, "algo_name", "ae_stats");
                    selvane_destroy_eventobj(event);
                }
            }
        });
    }
    for (int i = 0; i < kForks; ++i) {
        if (kAllocatorUnlockedAcrossFork) {
            forking = true;
            while (paused < kThreads) std::this_thread::yield();
        }
        ForkReporter([] {
            Deliver(Via::kFaultService);
            Deliver(Via::kMonitorService);
        });
        if (kAllocatorUnlockedAcrossFork) forking = false;
    }
    stop = true;
    for (std::thread& thread : threads) thread.join();
}

// The reporters' log lines go to descriptor 2, closed: none may land in an
// event file.
void ClosedStandardErrorWithThreads(const Paths&) {
    close(STDERR_FILENO);
    RunThreads(4, [](int t) {
        for (int i = 0; i < 2000; ++i) {
            Deliver(t % 2 == 0 ? Via::kFaultReporter : Via::kMonitorReporter);
        }
    });
}

volatile sig_atomic_t pipeSignals = 0;
volatile sig_atomic_t fileSizeSignals = 0;

// Another process sends SIGPIPE and SIGXFSZ while a report waits for a lock:
// the process's handlers must get both.
void OutsideSignalsDuringAReport(const Paths& paths) {
    struct sigaction counting = {};
    counting.sa_handler = [](int signo) {
        if (signo == SIGPIPE) ++pipeSignals;
        if (signo == SIGXFSZ) ++fileSizeSignals;
    };
    Require(sigaction(SIGPIPE, &counting, nullptr) == 0 &&
            sigaction(SIGXFSZ, &counting, nullptr) == 0);
    const pid_t holder = StartLockHolder({paths.dorvel}, false, kChildSeconds);
    Require(holder > 0);
    const pid_t reporter = getpid();
    const pid_t sender = fork();
    if (sender == 0) {
        const struct timespec pause = {0, 200 * 1000 * 1000};
        nanosleep(&pause, nullptr);
        kill(reporter, SIGPIPE);
        kill(reporter, SIGXFSZ);
        _exit(0);
    }
    Require(sender > 0);
    Deliver(Via::kFaultService);
    Require(ExitedCleanly(sender));
    EndLockHolder(holder);
    if (pipeSignals != 1 || fileSizeSignals != 1) _exit(kOutsideSignalLost);
}

// Whether a process other than pid sees pid's write lock over the whole of
// path.
bool LockStillHeld(const std::string& path, pid_t pid) {
    const pid_t checker = fork();
    if (checker == 0) {
        const int fd = open(path.c_str(), O_RDONLY);
        struct flock probe = {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        _exit(fd >= 0 && fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type == F_WRLCK &&
                              probe.l_pid == pid
                      ? 0
                      : 1);
    }
    return checker > 0 && ExitedCleanly(checker);
}

// The process holds classic locks on the event file and on standard error's
// file; reports must not release them.
void ApplicationsOwnLocks(const Paths& paths) {
    const int eventFile = open(paths.dorvel.c_str(), O_RDWR | O_CREAT, 0644);
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    Require(eventFile >= 0 && fcntl(eventFile, F_SETLK, &whole) == 0 &&
            fcntl(STDERR_FILENO, F_SETLK, &whole) == 0);
    Deliver(Via::kFaultService);
    Deliver(Via::kMonitorService);
    Deliver(Via::kFaultReporter);
    if (!LockStillHeld(paths.dorvel, getpid()) || !LockStillHeld(paths.standardError, getpid())) {
        _exit(kOwnLockLost);
    }
}

// Every reporter with a service that throws; then one that works.
void EveryReporterThrown(bool throwingDestructor, bool throwingLogger) {
    dorvel_testing::Reset();
    selvane_testing::Reset();
    dorvel_testing::ThrowFromReport(true);
    dorvel_testing::ThrowWithThrowingDestructor(throwingDestructor);
    selvane_testing::ThrowFromSend(true);
    selvane_testing::ThrowWithThrowingDestructor(throwingDestructor);
    throwing_log::ThrowFromNotReportedLines(throwingLogger);
    for (Via via : {Via::kFaultReporter, Via::kFaultReporterWithCamera, Via::kRavletReporter,
                    Via::kMonitorReporter}) {
        Deliver(via, false);
    }
    dorvel_testing::Reset();
    selvane_testing::Reset();
    throwing_log::ThrowFromNotReportedLines(false);
    Deliver(Via::kFaultReporter);
    Deliver(Via::kMonitorReporter);
}

void ServiceThrowsWithThrowingDestructor(const Paths&) { EveryReporterThrown(true, false); }

void LoggerThrowsInTheHandler(const Paths&) { EveryReporterThrown(false, true); }

// No event file and standard error closed, then full: those records are
// dropped, and the next line delivered says how many.
void NowhereToDeliver(const Paths&) {
    unsetenv("DORVEL_EVENT_FILE");
    unsetenv("SELVANE_EVENT_FILE");
    const int saved = dup(STDERR_FILENO);
    const int full = open("/dev/full", O_WRONLY);
    Require(saved >= 0 && full >= 0);
    close(STDERR_FILENO);
    Deliver(Via::kFaultService);
    Deliver(Via::kMonitorService);
    Require(dup2(saved, STDERR_FILENO) >= 0);
    Deliver(Via::kFaultService);
    Require(dup2(full, STDERR_FILENO) >= 0);
    Deliver(Via::kMonitorService);
    Require(dup2(saved, STDERR_FILENO) >= 0);
    Deliver(Via::kMonitorService);
}

struct Row {
    const char* name;
    void (*run)(const Paths&);
    bool standardErrorInFile;  // false: a pipe that the test reads
    // An exception's destructor throws. libstdc++ frees an exception only
    // once its destructor returned, so that one is never freed: under
    // Valgrind the row may end with Memcheck's status for the leak.
    // libc++abi destroys exceptions in a noexcept function, which ends the
    // process: the row is left out there.
    bool throwingDestructor;
    // The "dropped" members of the records delivered, in order; only for a
    // row that drops for certain (kNotChecked: their sum may not exceed the
    // records dropped).
    std::vector<long long> droppedMembers;
};
const std::vector<long long> kNotChecked = {-1};

// The lines of a target: every record decoded; any other line is allowed
// only on standard error (log lines, warnings).
void Collect(const std::string& text, bool recordsOnly, const std::string& where,
             std::vector<EventRecord>* records) {
    bool unterminated = false;
    for (const std::string& line : SplitLines(text, &unterminated)) {
        if (!recordsOnly && (line.empty() || line[0] != '{')) continue;
        EventRecord record;
        std::string error;
        if (DecodeEventRecord(line, &record, &error)) {
            records->push_back(record);
        } else {
            ADD_FAILURE() << where << ": not a whole record (" << error
                          << "): " << line.substr(0, 200);
        }
    }
    EXPECT_FALSE(unterminated) << where << " ends in a torn line";
}

TEST(HostileCallersTest, ThreadsForksSignalsLocksAndThrowsNeitherHangNorLoseRecords) {
    const Row rows[] = {
            {"cancellation storm", CancellationStorm, false, false, kNotChecked},
            {"8 threads, event file locked by another process", EightThreadsWithTheEventFileLocked,
             false, false, kNotChecked},
            {"8 threads, event file and standard error's file locked by another process",
             EightThreadsWithTheEventFileAndStandardErrorLocked, true, false, kNotChecked},
            {"stalled standard error pipe, then fork()",
             StalledStandardErrorThenFork,
             false,
             false,
             {3}},
            {"forks while 6 threads use both stand-ins", ForksWhileThreadsUseBothServices, false,
             false, kNotChecked},
            {"descriptor 2 closed, 4 threads", ClosedStandardErrorWithThreads, false, false,
             kNotChecked},
            {"SIGPIPE and SIGXFSZ from another process", OutsideSignalsDuringAReport, false, false,
             kNotChecked},
            {"the application's own locks", ApplicationsOwnLocks, true, false, kNotChecked},
            {"service throws, its exception's destructor too", ServiceThrowsWithThrowingDestructor,
             false, true, kNotChecked},
            {"logger throws in the handler", LoggerThrowsInTheHandler, false, false, kNotChecked},
            {"nowhere to deliver", NowhereToDeliver, false, false, {2, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
#ifdef _LIBCPP_VERSION
        if (row.throwingDestructor) {
            std::cout << "left out with libc++: " << row.name << "\n";
            continue;
        }
#endif
        ScopedEventFiles eventFiles;
        const Paths paths = {eventFiles.dorvelPath(), eventFiles.selvanePath(),
                             eventFiles.dorvelPath() + ".stderr"};
        void* shared = mmap(nullptr, sizeof(Outcome), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(shared, MAP_FAILED);
        outcome = new (shared) Outcome();
        Pipe errors;
        const int standardErrorFd =
                row.standardErrorInFile
                        ? open(paths.standardError.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                        : errors.writeEnd;
        ASSERT_GE(standardErrorFd, 0);
        const pid_t child = StartChild(standardErrorFd, [&row, &paths] {
            alarm(kChildSeconds);
            signal(SIGPIPE, SIG_DFL);
            signal(SIGXFSZ, SIG_DFL);
            row.run(paths);
            AddDroppedHere();
        });
        if (row.standardErrorInFile) close(standardErrorFd);
        const std::string piped = ReadToEnd(errors);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const int memcheckStatus =
                row.throwingDestructor && UnderValgrind() ? kMemcheckErrorExit : 0;
        EXPECT_TRUE(WIFEXITED(status) &&
                    (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == memcheckStatus))
                << DescribeStatus(status) << "; a forked child's fork errno " << outcome->forkErrno
                << ", its status: " << DescribeStatus(outcome->forkedStatus);
        EXPECT_LE(outcome->longestCall, kLongestCallAllowed)
                << "a call took " << outcome->longestCall / 1000000 << " ms";
        EXPECT_FALSE(outcome->signalStateChanged);

        std::vector<EventRecord> records;
        Collect(row.standardErrorInFile ? ReadFile(paths.standardError) : piped, false,
                "standard error", &records);
        Collect(ReadFile(paths.dorvel), true, "the fault event file", &records);
        Collect(ReadFile(paths.selvane), true, "the monitor event file", &records);
        std::map<long long, int> found;
        std::vector<long long> droppedMembers;
        long long droppedMemberSum = 0;
        unsigned long long uncountedFound = 0;
        for (const EventRecord& record : records) {
            if (record.dropped > 0) droppedMembers.push_back(record.dropped);
            droppedMemberSum += record.dropped;
            if (record.eventId == kUncounted) {
                ++uncountedFound;
                continue;
            }
            ASSERT_TRUE(record.eventId > 0 && record.eventId < kIds) << record.eventId;
            EXPECT_TRUE(outcome->issued[record.eventId]) << "never sent: " << record.eventId;
            EXPECT_EQ(++found[record.eventId], 1) << "twice: " << record.eventId;
        }
        // A record missing from every target must have been dropped; a
        // thread cancelled inside a call may or may not have sent its record,
        // and an uncounted one may have been dropped, or thrown before.
        unsigned long long returnedMissing = 0;
        EXPECT_LE(uncountedFound, outcome->uncountedIssued);
        unsigned long long issuedMissing =
                outcome->uncountedIssued -
                std::min<unsigned long long>(uncountedFound, outcome->uncountedIssued);
        for (int id = 1; id <= outcome->lastId && id < kIds; ++id) {
            if (found.count(id) != 0) continue;
            ++issuedMissing;
            if (outcome->returned[id]) ++returnedMissing;
        }
        const unsigned long long dropped = outcome->dropped;
        EXPECT_LE(returnedMissing, dropped) << "records lost without being counted";
        EXPECT_LE(dropped, issuedMissing) << "records counted as dropped but delivered";
        if (row.droppedMembers == kNotChecked) {
            EXPECT_LE(droppedMemberSum, static_cast<long long>(dropped));
        } else {
            EXPECT_EQ(droppedMembers, row.droppedMembers);
        }
        outcome->~Outcome();
        munmap(shared, sizeof(Outcome));
        unlink(paths.standardError.c_str());
    }
}

}  // namespace
