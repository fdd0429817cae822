// SPDX-License-Identifier: Apache-2.0
#include "EventLine.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

namespace service_event {

void AppendJsonString(std::string& out, const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    for (char c : bytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7f) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
}

// By hand rather than with gmtime_r, which takes the C library's time-zone
// lock: a child forked while another thread held it could never format a
// record. Days since 1970-01-01 to a civil date, years of 400 at a time.
std::string UtcTimestamp(long long seconds, long nanoseconds) {
    long long days = seconds / 86400;
    long long secondOfDay = seconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    // From here on the year starts on 1 March, so that the leap day is last.
    const long long shifted = days + 719468;
    const long long era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const long long dayOfEra = shifted - era * 146097;
    const long long yearOfEra =
            (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthFromMarch = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const long long month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // Room for every field at its widest, so the text is never cut.
    char text[7 * sizeof("-9223372036854775808")];
    snprintf(text, sizeof(text), "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%06dZ", year, month,
             day, secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60,
             static_cast<int>(nanoseconds / 1000));
    return text;
}

std::string FormatLine(const char* service, int eventId, const Params& params) {
    std::string line = "{\"service\":\"";
    line += service;
    line += "\",\"event_id\":";
    line += std::to_string(eventId);
    line += ",\"params\":[";
    for (size_t i = 0; i < params.size(); ++i) {
        line += i == 0 ? "{\"key\":\"" : ",{\"key\":\"";
        AppendJsonString(line, params[i].first);
        line += "\",\"value\":\"";
        AppendJsonString(line, params[i].second);
        line += "\"}";
    }
    line += "],\"time\":\"";
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    line += UtcTimestamp(now.tv_sec, now.tv_nsec);
    line += "\",\"pid\":";
    line += std::to_string(getpid());
    line += "}\n";
    return line;
}

namespace {

// How long a lock held elsewhere, or a pipe that stopped taking a line, is
// waited for.
constexpr long kWaitNanoseconds = 1000L * 1000 * 1000;

// Serialises the writers of this process. fcntl locks do not exclude threads
// of one process, and closing any descriptor of a file drops all of the
// process's fcntl locks on it, so one thread at a time has an event file open.
//
// fork() takes this lock first (handlers below), so no thread is inside the
// writer while the child's memory is copied: the child finds it free and no
// event file open. The price is that fork() waits for a line being written,
// which the waits of the writer bound. Locks on open file descriptions
// (F_OFD_SETLK) instead of this lock were no way out: threads share the one
// description of standard error, so those locks do not exclude them there.
// A global: the fork handlers need it from load time on.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
pthread_mutex_t gWriteLock = PTHREAD_MUTEX_INITIALIZER;

void LockBeforeFork() { pthread_mutex_lock(&gWriteLock); }
void UnlockAfterFork() { pthread_mutex_unlock(&gWriteLock); }

// At load time, not on first use: a fork during a lazy registration in
// another thread would leave the child with a half-done once-guard.
__attribute__((constructor)) void RegisterForkHandlers() {
    pthread_atfork(LockBeforeFork, UnlockAfterFork, UnlockAfterFork);
}

struct timespec Now() {
    struct timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

class Deadline {
  public:
    Deadline() : end_(Now()) {
        end_.tv_nsec += kWaitNanoseconds % 1000000000L;
        end_.tv_sec += kWaitNanoseconds / 1000000000L + end_.tv_nsec / 1000000000L;
        end_.tv_nsec %= 1000000000L;
    }
    // Nanoseconds left, 0 when passed.
    long long Left() const {
        const struct timespec now = Now();
        const long long left = (static_cast<long long>(end_.tv_sec) - now.tv_sec) * 1000000000LL +
                               (end_.tv_nsec - now.tv_nsec);
        return left > 0 ? left : 0;
    }

  private:
    struct timespec end_;
};

// Blocks SIGPIPE and SIGXFSZ in this thread for its lifetime. One that the
// writer's writes made pending (a pipe without reader, the file-size limit)
// is consumed before the mask is restored, so it neither kills the process
// nor reaches a handler of the caller; the failed write reports EPIPE or
// EFBIG instead. One already pending before is left for its owner. The
// dispositions are not touched: they stay the process's for every other
// write.
class QuietWrites {
  public:
    QuietWrites() {
        sigemptyset(&quieted_);
        sigaddset(&quieted_, SIGPIPE);
        sigaddset(&quieted_, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &quieted_, &saved_);
        sigpending(&pendingBefore_);
    }
    ~QuietWrites() {
        sigset_t pending;
        sigpending(&pending);
        for (int signo : {SIGPIPE, SIGXFSZ}) {
            if (!sigismember(&pending, signo) || sigismember(&pendingBefore_, signo)) continue;
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, signo);
            const struct timespec none = {0, 0};
            while (sigtimedwait(&one, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    QuietWrites(const QuietWrites&) = delete;
    QuietWrites& operator=(const QuietWrites&) = delete;

  private:
    sigset_t quieted_{};
    sigset_t saved_{};
    sigset_t pendingBefore_{};
};

enum class Lock { kHeld, kRefused, kTimedOut };

// A POSIX write lock over the whole of fd, waited for at most kWaitNanoseconds.
// F_SETLKW cannot be bounded without a signal, and signals are the caller's,
// so F_SETLK is retried with short naps that grow to about a millisecond.
Lock LockWhole(int fd) {
    struct flock range = {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    const Deadline deadline;
    long pause = 20L * 1000;
    for (;;) {
        if (fcntl(fd, F_SETLK, &range) == 0) return Lock::kHeld;
        if (errno == EINTR) continue;
        if (errno != EACCES && errno != EAGAIN) return Lock::kRefused;
        const long long left = deadline.Left();
        if (left == 0) return Lock::kTimedOut;
        const struct timespec nap = {0, static_cast<long>(pause < left ? pause : left)};
        nanosleep(&nap, nullptr);
        if (pause < 1000L * 1000) pause *= 2;
    }
}

void Unlock(int fd) {
    struct flock range = {};
    range.l_type = F_UNLCK;
    range.l_whence = SEEK_SET;
    while (fcntl(fd, F_SETLK, &range) < 0 && errno == EINTR) {
    }
}

// Moves fd to 3 or above, so that an event file opened while a standard
// stream is closed does not receive what other code writes to that stream.
int AboveStandardStreams(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    close(fd);
    errno = error;
    return moved;
}

// The pieces of one write: a warning line, a newline that ends a fragment,
// the record.
struct Pieces {
    struct iovec parts[2] = {};
    int count = 0;
    size_t total = 0;
    void Add(const char* data, size_t size) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): writev only reads iov_base.
        parts[count].iov_base = const_cast<char*>(data);
        parts[count].iov_len = size;
        ++count;
        total += size;
    }
};

// Waits until fd can take more; false when the deadline passed.
bool WaitWritable(int fd, const Deadline& deadline) {
    for (;;) {
        const long long left = deadline.Left();
        if (left == 0) return false;
        struct pollfd target = {fd, POLLOUT, 0};
        const int ready = poll(&target, 1, static_cast<int>((left + 999999) / 1000000));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// Writes the pieces in order, finishing short writes, and returns how many
// bytes went out. A descriptor that would block is waited for, up to
// kWaitNanoseconds after the last progress, once part of the line is out or
// at once when waitFromStart; a write that makes no progress ends it.
size_t WriteAll(int fd, Pieces pieces, bool waitFromStart) {
    Deadline deadline;
    size_t done = 0;
    int first = 0;
    while (done < pieces.total) {
        const ssize_t written = writev(fd, pieces.parts + first, pieces.count - first);
        if (written > 0) {
            done += static_cast<size_t>(written);
            deadline = Deadline();
            for (size_t rest = static_cast<size_t>(written); rest > 0;) {
                struct iovec& part = pieces.parts[first];
                const size_t taken = rest < part.iov_len ? rest : part.iov_len;
                part.iov_base = static_cast<char*>(part.iov_base) + taken;
                part.iov_len -= taken;
                rest -= taken;
                if (part.iov_len == 0) ++first;
            }
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        const bool wouldBlock = written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (wouldBlock && (done > 0 || waitFromStart) && WaitWritable(fd, deadline)) continue;
        break;
    }
    return done;
}

// With fd locked: appends line, on a new line if the file ends in a fragment.
// Returns whether the whole line went in; a part that went into a regular
// file is taken back.
bool AppendLocked(int fd, int tail, const std::string& line) {
    struct stat before = {};
    const bool regular = fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
    Pieces pieces;
    char last = '\n';
    if (regular && tail >= 0 && before.st_size > 0 &&
        pread(tail, &last, 1, before.st_size - 1) == 1 && last != '\n') {
        pieces.Add("\n", 1);
    }
    pieces.Add(line.data(), line.size());
    const size_t written = WriteAll(fd, pieces, false);
    if (written == pieces.total) return true;
    if (written > 0 && regular) {
        // Every writer appends under the lock, so the file still ends with
        // this fragment and cutting it off restores the file. Should that
        // fail, the fragment stays, and the next writer starts its line on a
        // new one.
        const int truncated = ftruncate(fd, before.st_size);
        static_cast<void>(truncated);
    }
    return false;
}

// Sets *openError to the reason when the file cannot be opened.
bool AppendToEventFile(const char* path, const std::string& line, int* openError) {
    const int fd = AboveStandardStreams(
            open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644));
    if (fd < 0) {
        *openError = errno;
        return false;
    }
    // The last byte is read through a descriptor of its own: the file may
    // be writable only, and opening a FIFO for reading as well would make
    // this writer its reader.
    struct stat opened = {};
    int tail = -1;
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
        tail = AboveStandardStreams(open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        struct stat readable = {};
        if (tail >= 0 && (fstat(tail, &readable) != 0 || readable.st_dev != opened.st_dev ||
                          readable.st_ino != opened.st_ino)) {
            close(tail);
            tail = -1;
        }
    }
    bool whole = false;
    const Lock lock = LockWhole(fd);
    if (lock != Lock::kTimedOut) {
        whole = AppendLocked(fd, tail, line);
        if (lock == Lock::kHeld) Unlock(fd);
    }
    // Only now: closing either descriptor drops the lock.
    if (tail >= 0) close(tail);
    close(fd);
    return whole;
}

// The failures already warned about, one per variable, under gWriteLock.
struct OpenFailure {
    char variable[64];
    char path[PATH_MAX];
    int error;  // 0: none remembered
};

OpenFailure* OpenFailureOf(const char* envName) {
    static OpenFailure failures[4];
    static size_t failureCount = 0;
    for (size_t i = 0; i < failureCount; ++i) {
        if (strcmp(failures[i].variable, envName) == 0) return &failures[i];
    }
    const size_t length = strlen(envName);
    if (failureCount == sizeof(failures) / sizeof(failures[0]) ||
        length >= sizeof(OpenFailure::variable)) {
        return nullptr;
    }
    OpenFailure& added = failures[failureCount++];
    memcpy(added.variable, envName, length + 1);
    added.error = 0;
    return &added;
}

// The warning for a failed open, or null when this failure was warned
// about already. A failure that cannot be remembered (a path too long, too
// many variables) is warned about every time.
const char* OpenWarning(const char* envName, const char* path, int error) {
    OpenFailure* failure = OpenFailureOf(envName);
    if (failure != nullptr) {
        if (failure->error == error && strcmp(failure->path, path) == 0) return nullptr;
        const size_t length = strlen(path);
        failure->error = length < sizeof(failure->path) ? error : 0;
        if (failure->error != 0) memcpy(failure->path, path, length + 1);
    }
    char service[32];
    size_t n = 0;
    for (; envName[n] != '\0' && envName[n] != '_' && n + 1 < sizeof(service); ++n) {
        const char c = envName[n];
        service[n] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    service[n] = '\0';
    // Control bytes would break the line.
    static char shown[4 * PATH_MAX];
    size_t used = 0;
    for (const char* p = path; *p != '\0' && used + 5 < sizeof(shown); ++p) {
        const unsigned char byte = static_cast<unsigned char>(*p);
        if (byte < 0x20 || byte == 0x7f) {
            used += static_cast<size_t>(snprintf(shown + used, 5, "\\x%02x", byte));
        } else {
            shown[used++] = *p;
        }
    }
    shown[used] = '\0';
    // glibc and bionic format the text of an unknown error in a buffer of the
    // calling thread.
    const char* reason = strerror(error);  // NOLINT(concurrency-mt-unsafe)
    static char warning[64 + sizeof(OpenFailure::variable) + sizeof(shown) + 128];
    snprintf(warning, sizeof(warning),
             "%s: cannot open %s '%s': %s; record written to standard error\n", service, envName,
             shown, reason);
    return warning;
}

void ForgetOpenFailure(const char* envName) {
    OpenFailure* failure = OpenFailureOf(envName);
    if (failure != nullptr) failure->error = 0;
}

void WriteToStandardError(const char* warning, const std::string& line) {
    // Past the wait the line is written without the lock: better next to
    // another writer's than lost.
    const Lock lock = LockWhole(STDERR_FILENO);
    Pieces pieces;
    if (warning != nullptr) pieces.Add(warning, strlen(warning));
    pieces.Add(line.data(), line.size());
    WriteAll(STDERR_FILENO, pieces, true);
    if (lock == Lock::kHeld) Unlock(STDERR_FILENO);
}

}  // namespace

void Emit(const char* envName, const std::string& line) noexcept {
    const int savedErrno = errno;
    // Read for every record, so that a test can point it elsewhere; the
    // services never change the environment.
    const char* path = getenv(envName);  // NOLINT(concurrency-mt-unsafe)
    {
        QuietWrites quiet;
        pthread_mutex_lock(&gWriteLock);
        bool written = false;
        const char* warning = nullptr;
        if (path != nullptr && path[0] != '\0') {
            int openError = 0;
            written = AppendToEventFile(path, line, &openError);
            if (openError != 0) {
                warning = OpenWarning(envName, path, openError);
            } else {
                ForgetOpenFailure(envName);
            }
        }
        if (!written) WriteToStandardError(warning, line);
        pthread_mutex_unlock(&gWriteLock);
    }
    errno = savedErrno;
}

}  // namespace service_event
