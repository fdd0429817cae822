#include "EventLine.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <mutex>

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

static std::string UtcTimestamp() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm utc;
    gmtime_r(&now.tv_sec, &utc);
    char seconds[32];
    strftime(seconds, sizeof(seconds), "%Y-%m-%dT%H:%M:%S", &utc);
    char micros[8];
    snprintf(micros, sizeof(micros), ".%06d", static_cast<int>(now.tv_nsec / 1000));
    return std::string(seconds) + micros + "Z";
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
    line += UtcTimestamp();
    line += "\",\"pid\":";
    line += std::to_string(getpid());
    line += "}\n";
    return line;
}

// Retries after a signal and finishes a short write. Returns how many bytes
// went out; a write() that makes no progress counts as a failure.
static size_t WriteAll(int fd, const std::string& line) {
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t written = write(fd, line.data() + done, line.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done += static_cast<size_t>(written);
    }
    return done;
}

// A POSIX write lock over the whole of fd. Best effort: where the system
// refuses the lock, the line is still written.
static void LockWhole(int fd, short type) {
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    while (fcntl(fd, F_SETLKW, &range) < 0 && errno == EINTR) {
    }
}

enum class Appended { kWhole, kNothing, kFragment };

static Appended AppendToFile(int fd, const std::string& line) {
    LockWhole(fd, F_WRLCK);
    struct stat before;
    const bool regular = fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
    const size_t written = WriteAll(fd, line);
    Appended result = Appended::kWhole;
    if (written < line.size()) {
        // Every writer appends under the lock, so the file still ends with
        // this fragment and cutting it off restores the file.
        const bool takenBack = written == 0 || (regular && ftruncate(fd, before.st_size) == 0);
        result = takenBack ? Appended::kNothing : Appended::kFragment;
    }
    LockWhole(fd, F_UNLCK);
    return result;
}

void Emit(const char* envName, const std::string& line) {
    static std::mutex writeLock;
    const char* path = getenv(envName);
    std::lock_guard<std::mutex> hold(writeLock);
    if (path != nullptr && path[0] != '\0') {
        const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const Appended appended = AppendToFile(fd, line);
            close(fd);
            if (appended != Appended::kNothing) return;
        }
        // The record is not dropped: it goes to standard error instead.
    }
    LockWhole(STDERR_FILENO, F_WRLCK);
    WriteAll(STDERR_FILENO, line);
    LockWhole(STDERR_FILENO, F_UNLCK);
}

}  // namespace service_event
