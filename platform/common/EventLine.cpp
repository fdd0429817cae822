#include "EventLine.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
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

// Retries after a signal and finishes a short write; the caller holds the
// process-wide write lock, so a finished short write still cannot interleave
// with another thread of this process.
static bool WriteAll(int fd, const std::string& line) {
    const char* next = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t written = write(fd, next, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        next += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

void Emit(const char* envName, const std::string& line) {
    static std::mutex writeLock;
    const char* path = getenv(envName);
    std::lock_guard<std::mutex> hold(writeLock);
    if (path != nullptr && path[0] != '\0') {
        const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const bool written = WriteAll(fd, line);
            close(fd);
            if (written) return;
        }
        // The record is not dropped: it goes to standard error instead.
    }
    WriteAll(STDERR_FILENO, line);
}

}  // namespace service_event
