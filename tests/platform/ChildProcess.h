// SPDX-License-Identifier: Apache-2.0
// Forked children for the writer's tests: their standard error, their exit,
// other processes that hold locks, and the signal state that a writer must
// leave as it was.
#ifndef TESTS_PLATFORM_CHILD_PROCESS_H
#define TESTS_PLATFORM_CHILD_PROCESS_H

#include <signal.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct Pipe {
    int readEnd = -1;
    int writeEnd = -1;
    Pipe();
    ~Pipe();
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void CloseWriteEnd();
};

// Exit codes of a child: body let an exception out; setting up failed. A
// test's own codes follow them.
constexpr int kExceptionEscaped = 89;
constexpr int kSetupFailed = 90;

// In a child: ends it with kSetupFailed unless ok.
void Require(bool ok);

// Runs body in a child whose standard error is stderrFd. The child exits 0
// when body returns, kExceptionEscaped when it throws.
pid_t StartChild(int stderrFd, const std::function<void()>& body);

bool ExitedCleanly(pid_t pid);

// For a child forked from a threaded process: it exited normally, and with 0
// but under Valgrind. There the child holds the other threads' blocks, which
// Memcheck counts as lost when it exits and then sets the exit status.
bool ForkedChildEnded(pid_t pid, int* status = nullptr);

// fork(), tried again for a second while it fails for want of resources
// (EAGAIN, ENOMEM), as it can while many tests run at once: a row tests the
// library, not the machine's process limit.
pid_t ForkRetryingWhileBusy();

// "exit N", "killed by signal N".
std::string DescribeStatus(int status);

// Reads fd until its end: every writer has closed it.
std::string ReadUntilEnd(int fd);

// Reads until every writer has closed the pipe.
std::string ReadToEnd(Pipe& pipe);

// Valgrind runs every instruction many times slower, and more so on a
// loaded machine; its preload library names it.
bool UnderValgrind();

// A process that takes a classic write lock over the whole of each path (""
// standing for its standard error, the caller's) and keeps them, stopped
// when stop is set, for at most lifetimeSeconds or until ended. Returns -1
// when it could not take them.
pid_t StartLockHolder(const std::vector<std::string>& paths, bool stop, unsigned lifetimeSeconds);
void EndLockHolder(pid_t pid);

// The calling thread's mask and the process's dispositions of SIGPIPE and
// SIGXFSZ.
struct SignalState {
    bool blocked[2];
    void (*handler[2])(int);
};
SignalState CurrentSignalState();
bool SameSignalState(const SignalState& a, const SignalState& b);

#endif  // TESTS_PLATFORM_CHILD_PROCESS_H
