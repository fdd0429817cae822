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

#include <algorithm>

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

constexpr long long kSecond = 1000LL * 1000 * 1000;
// One deadline bounds a whole call. The event file may take the first three
// quarters of it, so that a record it cannot take in time still has a
// quarter of a second for standard error; standard error's lock of another
// process is waited for until the last tenth, which is left for this
// process's other writers and the write itself.
constexpr long long kCallNanoseconds = kSecond;
constexpr long long kEventFileNanoseconds = kSecond * 3 / 4;
constexpr long long kStandardErrorLockNanoseconds = kSecond * 9 / 10;
// Retries of a lock that another process holds start at this pause and
// double up to a millisecond.
constexpr long long kFirstPauseNanoseconds = 20LL * 1000;
constexpr long long kLongestPauseNanoseconds = 1000LL * 1000;

long long MonotonicNow() {
    struct timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * kSecond + now.tv_nsec;
}

class Deadline {
  public:
    Deadline(long long start, long long span) : end_(start + span) {}
    // Nanoseconds left, 0 when passed.
    long long Left() const {
        const long long left = end_ - MonotonicNow();
        return left > 0 ? left : 0;
    }
    bool Passed() const { return Left() == 0; }
    long long End() const { return end_; }

  private:
    long long end_;
};

// A target that the writer holds for one record at a time. Threads of this
// process exclude each other by `busy`, processes by an open-file-description
// lock (F_OFD_SETLK) on `fd`, a description of the writer's own: such a lock
// is not dropped by a close() of another descriptor of the file, and it
// conflicts with every other description's lock, the application's own
// classic locks included. A regular file's description is kept open between
// records, so that the writer never closes a descriptor of a file the
// application may hold classic locks on (any close drops them); any other
// (a FIFO, a pipe, a terminal) is opened for one record, so that the writer
// never keeps its reader from seeing the end.
struct Target {
    int fd = -1;
    bool kept = false;      // fd stays open between records
    bool readable = false;  // fd can be read: the fragment check of a regular file
    bool busy = false;      // a thread of this process is writing through it
    bool locked = false;    // the lock on fd is held (false: written without it)
    dev_t device = 0;       // the file of fd, or of the last record
    ino_t inode = 0;
    bool fragmentLeft = false;  // a pipe of that file holds part of a line
};

// An event-file variable and its target.
struct EventFile {
    char variable[64] = {};
    Target target;
};

// The failures already warned about, one per variable.
struct OpenFailure {
    char variable[64];
    char path[PATH_MAX];
    int error;  // 0: none remembered
};

// Everything the writer shares between threads. The lock is held only for
// short steps that do not wait (opening a file, trying a lock), never while
// waiting for a lock of another process or for room in a pipe, so that
// fork() and the other threads never wait long for it.
struct State {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t released = PTHREAD_COND_INITIALIZER;  // a target stopped being busy
    EventFile eventFiles[4] = {};
    Target standardError;
    OpenFailure failures[4] = {};
    size_t failureCount = 0;
    unsigned long long undelivered = 0;  // dropped since the last line delivered
    unsigned long long deliveredTotal = 0;
    unsigned long long droppedTotal = 0;
};

// Globals: the fork handlers need them from load time on.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
State gState;
pthread_condattr_t gMonotonicClock;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

void LockState() { pthread_mutex_lock(&gState.lock); }
void UnlockState() { pthread_mutex_unlock(&gState.lock); }

void CloseTarget(Target& target) {
    if (target.fd >= 0) close(target.fd);
    target.fd = -1;
    target.busy = false;
    target.locked = false;
}

// fork() takes the state lock, so that the child gets the state whole. The
// child has no writer threads and holds no lock yet: it drops its copies of
// the parent's descriptions (sharing them would share their locks) and
// whatever the parent's threads were doing, and reports on its own.
void BeforeFork() { LockState(); }
void AfterForkInParent() { UnlockState(); }
void AfterForkInChild() {
    for (EventFile& eventFile : gState.eventFiles) CloseTarget(eventFile.target);
    CloseTarget(gState.standardError);
    pthread_cond_init(&gState.released, &gMonotonicClock);
    gState.undelivered = 0;
    gState.deliveredTotal = 0;
    gState.droppedTotal = 0;
    UnlockState();
}

// At load time, not on first use: a fork during a lazy registration in
// another thread would leave the child with a half-done once-guard.
__attribute__((constructor)) void SetUpState() {
    pthread_condattr_init(&gMonotonicClock);
    pthread_condattr_setclock(&gMonotonicClock, CLOCK_MONOTONIC);
    pthread_cond_init(&gState.released, &gMonotonicClock);
    pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild);
}

// With the state lock held: waits until a target is released or for pause,
// never past deadline, the lock given up meanwhile.
void WaitForRelease(const Deadline& deadline, long long pause) {
    const long long until = std::min(MonotonicNow() + pause, deadline.End());
    struct timespec at = {static_cast<time_t>(until / kSecond), static_cast<long>(until % kSecond)};
    pthread_cond_timedwait(&gState.released, &gState.lock, &at);
}

enum class Lock { kHeld, kHeldElsewhere, kRefused };

// A write lock over the whole of fd's file at once, on fd's description.
Lock TryLock(int fd) {
    struct flock range = {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    for (;;) {
        if (fcntl(fd, F_OFD_SETLK, &range) == 0) return Lock::kHeld;
        if (errno == EINTR) continue;
        return errno == EACCES || errno == EAGAIN ? Lock::kHeldElsewhere : Lock::kRefused;
    }
}

// open() with descriptors 0 to 2 taken while it runs, so that the file never
// becomes a standard stream that other code writes to, not even for a
// moment. The stand-ins are directory descriptors opened for reading only:
// a write to them fails as it would on a closed descriptor.
int OpenPastStandardStreams(const char* path, int flags, mode_t mode = 0) {
    int standIns[3];
    int standInCount = 0;
    while (standInCount < 3) {
        const int standIn = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (standIn > STDERR_FILENO) close(standIn);
        if (standIn < 0 || standIn > STDERR_FILENO) break;
        standIns[standInCount++] = standIn;
    }
    int fd = open(path, flags, mode);
    int error = errno;
    if (fd >= 0 && fd <= STDERR_FILENO) {
        // Standard streams closed while this ran, by other code.
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        error = errno;
        close(fd);
        fd = moved;
    }
    for (int i = 0; i < standInCount; ++i) close(standIns[i]);
    errno = error;
    return fd;
}

// One record as it is written: the line, with the count of records dropped
// before it put in as "dropped" after the last member, when there were any.
struct Record {
    explicit Record(const std::string& text) : line(text) {}
    const std::string& line;
    unsigned long long dropped = 0;
    char droppedMember[40] = {};
    // With the state lock held: this record is to say how many were dropped.
    void TakeUndelivered() {
        dropped += gState.undelivered;
        gState.undelivered = 0;
        droppedMember[0] = '\0';
        if (dropped > 0)
            snprintf(droppedMember, sizeof(droppedMember), ",\"dropped\":%llu", dropped);
    }
    // With the state lock held: the record did not go out here.
    void GiveBackUndelivered() {
        gState.undelivered += dropped;
        dropped = 0;
    }
};

// Lets go of a taken target after the record went out through it whole, or
// not, and returns whole.
bool Release(Target& target, Record& record, bool whole) {
    if (target.locked) {
        struct flock range = {};
        range.l_type = F_UNLCK;
        range.l_whence = SEEK_SET;
        while (fcntl(target.fd, F_OFD_SETLK, &range) < 0 && errno == EINTR) {
        }
    }
    LockState();
    if (!whole) record.GiveBackUndelivered();
    target.busy = false;
    target.locked = false;
    if (!target.kept) {
        if (target.fd >= 0) close(target.fd);
        target.fd = -1;
    }
    pthread_cond_broadcast(&gState.released);
    UnlockState();
    return whole;
}

// The pieces of one write: a newline that ends a fragment, a warning line,
// the record in up to three parts.
struct Pieces {
    struct iovec parts[5] = {};
    int count = 0;
    size_t total = 0;
    void Add(const char* data, size_t size) {
        if (size == 0) return;
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): writev only reads iov_base.
        parts[count].iov_base = const_cast<char*>(data);
        parts[count].iov_len = size;
        ++count;
        total += size;
    }
    void Add(const Record& record) {
        const std::string& line = record.line;
        const size_t droppedSize = strlen(record.droppedMember);
        const size_t end = line.size() >= 2 && line.compare(line.size() - 2, 2, "}\n") == 0
                                   ? line.size() - 2
                                   : line.size();
        Add(line.data(), droppedSize > 0 ? end : line.size());
        if (droppedSize > 0) {
            Add(record.droppedMember, droppedSize);
            Add(line.data() + end, line.size() - end);
        }
    }
};

// Blocks SIGPIPE and SIGXFSZ in this thread while the writer writes. A
// write that raises one fails with EPIPE or EFBIG, and only then is one
// such signal consumed (the write's own, queued for this thread), unless one
// was pending before; any other, sent by someone else meanwhile, stays
// pending and arrives once the mask is restored. The dispositions are not
// touched.
class QuietWrites {
  public:
    QuietWrites() {
        sigset_t quieted;
        sigemptyset(&quieted);
        sigaddset(&quieted, SIGPIPE);
        sigaddset(&quieted, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &quieted, &saved_);
        sigpending(&pendingBefore_);
    }
    ~QuietWrites() {
        for (int signo : {SIGPIPE, SIGXFSZ}) {
            if (!sigismember(&raised_, signo) || sigismember(&pendingBefore_, signo)) continue;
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
    // The last write failed with error.
    void Failed(int error) {
        if (error == EPIPE) sigaddset(&raised_, SIGPIPE);
        if (error == EFBIG) sigaddset(&raised_, SIGXFSZ);
    }

  private:
    sigset_t saved_{};
    sigset_t pendingBefore_{};
    sigset_t raised_ = EmptySet();
    static sigset_t EmptySet() {
        sigset_t set;
        sigemptyset(&set);
        return set;
    }
};

// Waits until fd can take more; false when the deadline passed.
bool WaitWritable(int fd, const Deadline& deadline) {
    for (;;) {
        const long long left = deadline.Left();
        struct pollfd target = {fd, POLLOUT, 0};
        const int ready = poll(&target, 1, static_cast<int>((left + 999999) / 1000000));
        if (ready > 0) return (target.revents & POLLOUT) != 0;
        if (ready == 0 || errno != EINTR || deadline.Passed()) return false;
    }
}

enum class Descriptor {
    kNonBlocking,  // a write that would block fails with EAGAIN
    kRegular,      // a regular file or a block device: writes do not wait
    kBlocking,     // may block: polled first, and written PIPE_BUF bytes at a time,
                   // which a pipe that polls writable always takes at once
};

// Writes the pieces in order, finishing short writes and waiting for room
// until the deadline, and returns how many bytes went out.
size_t WriteAll(int fd, Pieces pieces, Descriptor kind, const Deadline& deadline) {
    QuietWrites quiet;
    size_t done = 0;
    int first = 0;
    while (done < pieces.total) {
        if (kind == Descriptor::kBlocking && !WaitWritable(fd, deadline)) break;
        struct iovec parts[5];
        int count = 0;
        size_t room = kind == Descriptor::kBlocking ? PIPE_BUF : pieces.total;
        for (int i = first; i < pieces.count && room > 0; ++i) {
            parts[count] = pieces.parts[i];
            parts[count].iov_len = std::min(parts[count].iov_len, room);
            room -= parts[count].iov_len;
            ++count;
        }
        const ssize_t written = writev(fd, parts, count);
        if (written > 0) {
            done += static_cast<size_t>(written);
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
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            kind != Descriptor::kRegular && WaitWritable(fd, deadline)) {
            continue;
        }
        if (written < 0) quiet.Failed(errno);
        break;
    }
    return done;
}

// Writes the record (and a warning before it) through a held target. A
// regular file that ends in a fragment gets a newline first, and with
// takeBack a part of the record that went into it is cut off again; a pipe
// in which a fragment was left gets a newline first.
bool WriteThrough(Target& target, int fd, Descriptor kind, bool takeBack, const char* warning,
                  const Record& record, const Deadline& deadline) {
    struct stat before = {};
    const bool regular = fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
    Pieces pieces;
    char last = '\n';
    if (regular && target.readable && before.st_size > 0 &&
        pread(target.fd, &last, 1, before.st_size - 1) == 1 && last != '\n') {
        pieces.Add("\n", 1);
    }
    if (!regular && target.fragmentLeft) pieces.Add("\n", 1);
    if (warning != nullptr) pieces.Add(warning, strlen(warning));
    pieces.Add(record);
    const size_t written = WriteAll(fd, pieces, kind, deadline);
    if (written == pieces.total) {
        target.fragmentLeft = false;
        return true;
    }
    if (written > 0 && regular && takeBack) {
        // Every writer appends under the lock, so the file still ends with
        // this fragment and cutting it off restores the file. Should that
        // fail, the fragment stays, and the next writer starts its line on a
        // new one.
        const int truncated = ftruncate(fd, before.st_size);
        static_cast<void>(truncated);
    }
    // A part that went into a pipe cannot be taken back.
    if (written > 0 && !regular) target.fragmentLeft = true;
    return false;
}

// With the state lock held: the event file of the variable, opened when it
// is not open or the path now names another file. Sets *openError when the
// file cannot be opened.
bool PrepareEventFile(Target& target, const char* path, int* openError) {
    struct stat named = {};
    const bool exists = stat(path, &named) == 0;
    if (target.fd >= 0 &&
        (!exists || named.st_dev != target.device || named.st_ino != target.inode)) {
        CloseTarget(target);
    }
    if (target.fd >= 0) return true;
    const int common = O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = -1;
    target.readable = false;
    if (!exists || S_ISREG(named.st_mode)) {
        // Read as well for the fragment check, where the file allows it.
        fd = OpenPastStandardStreams(path, O_RDWR | O_CREAT | common, 0644);
        target.readable = fd >= 0;
        if (fd < 0 && errno == EACCES) fd = OpenPastStandardStreams(path, O_WRONLY | common);
    } else {
        // Not for reading: that would make the writer a reader of a FIFO.
        fd = OpenPastStandardStreams(path, O_WRONLY | common);
    }
    struct stat opened = {};
    if (fd < 0 || fstat(fd, &opened) != 0) {
        *openError = errno;
        if (fd >= 0) close(fd);
        return false;
    }
    target.fd = fd;
    target.kept = S_ISREG(opened.st_mode);
    if (opened.st_dev != target.device || opened.st_ino != target.inode) {
        target.fragmentLeft = false;
    }
    target.device = opened.st_dev;
    target.inode = opened.st_ino;
    return true;
}

// With the state lock held: standard error's own description, kept for a
// regular file or a block device, opened for this record otherwise; -1
// where none could be opened (no /proc, a socket). Returns false when
// standard error is closed.
bool PrepareStandardError(Target& target, bool* regular) {
    struct stat now = {};
    if (fstat(STDERR_FILENO, &now) != 0) return false;
    *regular = S_ISREG(now.st_mode) || S_ISBLK(now.st_mode);
    if (target.fd >= 0 && (now.st_dev != target.device || now.st_ino != target.inode)) {
        CloseTarget(target);
    }
    if (target.device != now.st_dev || target.inode != now.st_ino) target.fragmentLeft = false;
    target.device = now.st_dev;
    target.inode = now.st_ino;
    if (target.fd >= 0) return true;
    const int fd = OpenPastStandardStreams(
            "/proc/self/fd/2", O_WRONLY | O_CLOEXEC | O_NOCTTY | (*regular ? 0 : O_NONBLOCK));
    struct stat opened = {};
    if (fd >= 0 &&
        (fstat(fd, &opened) != 0 || opened.st_dev != now.st_dev || opened.st_ino != now.st_ino)) {
        close(fd);
    } else if (fd >= 0) {
        target.fd = fd;
    }
    target.kept = target.fd >= 0 && *regular;
    return true;
}

// With the state lock held: takes target for this thread once no other
// thread has it and its lock is free, waiting until lockDeadline; past that,
// when takeUnlocked, without the lock, waiting for the other threads until
// deadline. Every wait gives up the state lock. prepare() opens the target;
// false: it cannot be used.
template <typename Prepare>
bool Take(Target& target, const Deadline& lockDeadline, const Deadline& deadline, bool takeUnlocked,
          Prepare prepare) {
    const Deadline& limit = takeUnlocked ? deadline : lockDeadline;
    long long pause = kFirstPauseNanoseconds;
    for (;;) {
        if (!target.busy) {
            if (!prepare()) return false;
            const Lock lock = target.fd >= 0 ? TryLock(target.fd) : Lock::kRefused;
            if (lock != Lock::kHeldElsewhere || (takeUnlocked && lockDeadline.Passed())) {
                target.busy = true;
                target.locked = lock == Lock::kHeld;
                return true;
            }
        }
        if (limit.Passed()) break;
        // A thread of this process wakes the waiters when it lets go; a lock
        // of another process is tried again after a pause.
        WaitForRelease(limit, target.busy ? limit.Left() : pause);
        pause = std::min(pause * 2, kLongestPauseNanoseconds);
    }
    if (!target.busy && !target.kept) CloseTarget(target);
    return false;
}

EventFile* EventFileOf(const char* envName) {
    for (EventFile& eventFile : gState.eventFiles) {
        if (strcmp(eventFile.variable, envName) == 0) return &eventFile;
    }
    const size_t length = strlen(envName);
    if (length >= sizeof(EventFile::variable)) return nullptr;
    for (EventFile& eventFile : gState.eventFiles) {
        if (eventFile.variable[0] == '\0') {
            memcpy(eventFile.variable, envName, length + 1);
            return &eventFile;
        }
    }
    return nullptr;
}

// Sets *openError to the reason when the file cannot be opened.
bool AppendToEventFile(const char* envName, const char* path, Record& record,
                       const Deadline& deadline, int* openError) {
    LockState();
    EventFile* eventFile = EventFileOf(envName);
    // More variables than the table holds: a target of this record alone.
    Target unlisted;
    Target& target = eventFile != nullptr ? eventFile->target : unlisted;
    const bool taken = Take(target, deadline, deadline, false, [&] {
        const bool opened = PrepareEventFile(target, path, openError);
        if (eventFile == nullptr) target.kept = false;
        return opened;
    });
    if (taken) record.TakeUndelivered();
    UnlockState();
    if (!taken) return false;
    const bool whole = WriteThrough(target, target.fd, Descriptor::kNonBlocking, true, nullptr,
                                    record, deadline);
    return Release(target, record, whole);
}

bool WriteToStandardError(const char* warning, Record& record, const Deadline& lockDeadline,
                          const Deadline& deadline) {
    Target& target = gState.standardError;
    bool regular = false;
    LockState();
    const bool taken = Take(target, lockDeadline, deadline, true,
                            [&] { return PrepareStandardError(target, &regular); });
    if (taken) record.TakeUndelivered();
    UnlockState();
    if (!taken) return false;
    // A regular file is written through standard error itself, at its own
    // offset; anything else through the writer's non-blocking description of
    // it, or, without one, polled first.
    const bool own = !regular && target.fd >= 0;
    const Descriptor kind = regular ? Descriptor::kRegular
                            : own   ? Descriptor::kNonBlocking
                                    : Descriptor::kBlocking;
    const bool whole = WriteThrough(target, own ? target.fd : STDERR_FILENO, kind, false, warning,
                                    record, deadline);
    return Release(target, record, whole);
}

OpenFailure* OpenFailureOf(const char* envName) {
    for (size_t i = 0; i < gState.failureCount; ++i) {
        if (strcmp(gState.failures[i].variable, envName) == 0) return &gState.failures[i];
    }
    const size_t length = strlen(envName);
    if (gState.failureCount == sizeof(gState.failures) / sizeof(gState.failures[0]) ||
        length >= sizeof(OpenFailure::variable)) {
        return nullptr;
    }
    OpenFailure& added = gState.failures[gState.failureCount++];
    memcpy(added.variable, envName, length + 1);
    added.error = 0;
    return &added;
}

constexpr size_t kShownPathSize = 4 * static_cast<size_t>(PATH_MAX);
constexpr size_t kWarningSize = 64 + sizeof(OpenFailure::variable) + kShownPathSize + 128;

// With the state lock held: writes the warning for a failed open into
// warning and returns true, or returns false when this failure was warned
// about already. A failure that cannot be remembered (a path too long, too
// many variables) is warned about every time.
bool OpenWarning(const char* envName, const char* path, int error, char (&warning)[kWarningSize]) {
    OpenFailure* failure = OpenFailureOf(envName);
    if (failure != nullptr) {
        if (failure->error == error && strcmp(failure->path, path) == 0) return false;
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
    char shown[kShownPathSize];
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
    snprintf(warning, sizeof(warning),
             "%s: cannot open %s '%s': %s; record written to standard error\n", service, envName,
             shown, reason);
    return true;
}

void ForgetOpenFailure(const char* envName) {
    OpenFailure* failure = OpenFailureOf(envName);
    if (failure != nullptr) failure->error = 0;
}

}  // namespace

void Emit(const char* envName, const std::string& line) noexcept {
    const int savedErrno = errno;
    // The record is finished whatever a cancellation asks meanwhile: it acts
    // at the caller's next cancellation point, with no lock of the writer
    // held and no record torn.
    int cancelState = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancelState);
    const long long start = MonotonicNow();
    const Deadline eventFileDeadline(start, kEventFileNanoseconds);
    const Deadline standardErrorLockDeadline(start, kStandardErrorLockNanoseconds);
    const Deadline deadline(start, kCallNanoseconds);
    // Read for every record, so that a test can point it elsewhere; the
    // services never change the environment.
    const char* path = getenv(envName);  // NOLINT(concurrency-mt-unsafe)
    Record record(line);
    bool delivered = false;
    char warning[kWarningSize];
    bool warn = false;
    if (path != nullptr && path[0] != '\0') {
        int openError = 0;
        delivered = AppendToEventFile(envName, path, record, eventFileDeadline, &openError);
        LockState();
        if (openError != 0) {
            warn = OpenWarning(envName, path, openError, warning);
        } else {
            ForgetOpenFailure(envName);
        }
        UnlockState();
    }
    if (!delivered) {
        delivered = WriteToStandardError(warn ? warning : nullptr, record,
                                         standardErrorLockDeadline, deadline);
    }
    LockState();
    if (delivered) {
        ++gState.deliveredTotal;
    } else {
        ++gState.droppedTotal;
        gState.undelivered += record.dropped + 1;
    }
    UnlockState();
    pthread_setcancelstate(cancelState, nullptr);
    errno = savedErrno;
}

}  // namespace service_event

unsigned long long service_event_delivered(void) {
    service_event::LockState();
    const unsigned long long delivered = service_event::gState.deliveredTotal;
    service_event::UnlockState();
    return delivered;
}

unsigned long long service_event_dropped(void) {
    service_event::LockState();
    const unsigned long long dropped = service_event::gState.droppedTotal;
    service_event::UnlockState();
    return dropped;
}
