// SPDX-License-Identifier: Apache-2.0
#include "ChildProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts child processes for tests, collects what they write and judges how they ended. StartChild
// sends a child's standard error to a descriptor, typically a pipe's write end; reading to the end
// before waiting avoids a deadlock with a child blocked on a full pipe. Waiting reaps the child,
// so each pid can be waited for to its end only once. A second kind of child holds file locks
// until EndLockHolder kills it, and the signal helpers take and compare snapshots.
Pipe::Pipe() {
    int ends[2];
    if (pipe(ends) != 0) abort();
    readEnd = ends[0];
    writeEnd = ends[1];
}

Pipe::~Pipe() {
    CloseWriteEnd();
    close(readEnd);
}

// The -1 makes a second call harmless, such as the destructor's after ReadToEnd; otherwise it
// could close a reused descriptor number.
void Pipe::CloseWriteEnd() {
    if (writeEnd >= 0) close(writeEnd);
    writeEnd = -1;
}

void Require(bool ok) {
    if (!ok) _exit(kSetupFailed);
}

pid_t StartChild(int stderrFd, const std::function<void()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (dup2(stderrFd, STDERR_FILENO) < 0) _exit(3);
        // Only as standard error, so that closing that closes the pipe.
        if (stderrFd != STDERR_FILENO) close(stderrFd);
        // Not out into the test framework, which would go on in the child.
        try {
            body();
        } catch (...) {
            _exit(kExceptionEscaped);
        }
        // _exit skips the exit handlers and buffered output inherited from the parent.
        _exit(0);
    }
    return pid;
}

bool ExitedCleanly(pid_t pid) {
    int status;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ForkedChildEnded(pid_t pid, int* status) {
    int waited = 0;
    if (waitpid(pid, &waited, 0) != pid) return false;
    // Stored before the verdict, so a caller can describe a failure too. Under Valgrind a nonzero
    // exit code passes, but death by a signal does not.
    if (status != nullptr) *status = waited;
    if (!WIFEXITED(waited)) return false;
    return UnderValgrind() || WEXITSTATUS(waited) == 0;
}

pid_t ForkRetryingWhileBusy() {
    pid_t pid = fork();
    for (int attempt = 0; pid < 0 && (errno == EAGAIN || errno == ENOMEM) && attempt < 100;
         ++attempt) {
        usleep(10000);
        pid = fork();
    }
    return pid;
}

std::string DescribeStatus(int status) {
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// The end comes only when every copy of the write end is closed. An interrupted read is retried;
// another error returns the text gathered so far.
std::string ReadUntilEnd(int fd) {
    std::string text;
    char buffer[65536];
    for (ssize_t got; (got = read(fd, buffer, sizeof(buffer))) != 0;) {
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}

std::string ReadToEnd(Pipe& pipe) {
    pipe.CloseWriteEnd();
    return ReadUntilEnd(pipe.readEnd);
}

bool UnderValgrind() {
    const char* preload = getenv("LD_PRELOAD");
    return preload != nullptr && strstr(preload, "vgpreload") != nullptr;
}

pid_t StartLockHolder(const std::vector<std::string>& paths, bool stop, unsigned lifetimeSeconds) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        bool keepsStandardError = false;
        std::vector<int> fds;
        for (const std::string& path : paths) {
            keepsStandardError = keepsStandardError || path.empty();
            fds.push_back(path.empty() ? STDERR_FILENO : open(path.c_str(), O_WRONLY));
        }
        // Not holding the caller's standard error open otherwise: a holder
        // that outlives a failed caller must not keep a test reading.
        if (!keepsStandardError) {
            const int devNull = open("/dev/null", O_WRONLY);
            if (devNull < 0 || dup2(devNull, STDERR_FILENO) < 0) _exit(1);
        }
        // Start and length stay zero, and a zero length reaches to the end of the file however far
        // it grows.
        struct flock whole = {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        for (int fd : fds) {
            // Record locks are not inherited through fork and vanish when the process closes any
            // descriptor of the file, so the child takes them itself and keeps fds open.
            if (fd < 0 || fcntl(fd, F_SETLK, &whole) != 0) _exit(1);
        }
        alarm(lifetimeSeconds);
        if (write(ready[1], "L", 1) != 1) _exit(1);
        if (stop) raise(SIGSTOP);
        for (;;) pause();
    }
    // Without this, a child that exits before reporting its locks would leave the read below
    // waiting forever.
    close(ready[1]);
    char locked;
    const bool ok = pid > 0 && read(ready[0], &locked, 1) == 1;
    close(ready[0]);
    int status;
    // WUNTRACED reports the stop without reaping, so EndLockHolder can still wait for the pid.
    if (ok && stop && (waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status))) return -1;
    if (!ok && pid > 0) waitpid(pid, nullptr, 0);
    return ok ? pid : -1;
}

// Takes only a pid from a successful start: kill treats -1 as every process it may signal.
void EndLockHolder(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

SignalState CurrentSignalState() {
    SignalState state;
    sigset_t mask;
    // With a null new set this only reads the mask.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    const int signals[2] = {SIGPIPE, SIGXFSZ};
    for (int i = 0; i < 2; ++i) {
        struct sigaction action;
        sigaction(signals[i], nullptr, &action);
        state.blocked[i] = sigismember(&mask, signals[i]) == 1;
        state.handler[i] = action.sa_handler;
    }
    return state;
}

bool SameSignalState(const SignalState& a, const SignalState& b) {
    for (int i = 0; i < 2; ++i) {
        if (a.blocked[i] != b.blocked[i] || a.handler[i] != b.handler[i]) return false;
    }
    return true;
}
