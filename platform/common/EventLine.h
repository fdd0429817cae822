// One event record of a host service stand-in as one line of JSON.
//
// A record line is a single JSON object:
//
//   {"service":"dorvel","event_id":927009035,
//    "params":[{"key":"CONTENT","value":"..."},{"key":"IC_NAME","value":"sensor_a"}],
//    "time":"2024-05-01T12:00:00.123456Z","pid":4242}
//
// (shown wrapped; a real record is one line ending in "\n"). "params" keeps the
// parameters in the order they were put, repeats included. "time" is the UTC
// wall-clock time of the record with microseconds.
//
// Escaping of keys and values, one rule for every byte:
//   '"' -> \"   '\' -> \\   bytes 0x00-0x1F, 0x7F and 0x80-0xFF -> \u00XX (lower-case hex)
//   every other byte (printable ASCII) is written as it is.
// A line is therefore plain printable ASCII and valid JSON whatever the bytes
// were. A JSON decoder gives back a string whose every code point is below 256;
// each code point is one byte of the original key or value.
#ifndef PLATFORM_EVENT_LINE_H
#define PLATFORM_EVENT_LINE_H

#include <string>
#include <utility>
#include <vector>

// Both services call the one writer in libservice_event.so, so they share its
// process-wide write lock.
#define SERVICE_EVENT_API __attribute__((visibility("default")))

namespace service_event {

using Params = std::vector<std::pair<std::string, std::string>>;

// Appends the escaped form of bytes (without surrounding quotes) to out.
SERVICE_EVENT_API void AppendJsonString(std::string& out, const std::string& bytes);

// The whole record line, "\n" included.
SERVICE_EVENT_API std::string FormatLine(const char* service, int eventId, const Params& params);

// Appends line to the file named by the environment variable envName
// (created when missing). When the variable is unset or empty, the file
// cannot be opened, or the write fails before any of the line stayed in the
// file, the whole line goes to standard error instead, once.
//
// Each line is written while holding a process-wide lock and a POSIX write
// lock (fcntl F_SETLKW) over the whole of the event file or standard error.
// So lines of this writer never interleave: not between threads, not
// between the two services, and not between processes (POSIX locks hold
// across processes even when they share one inherited descriptor), on
// regular files, pipes and terminals alike.
//
// A write that fails midway on a regular file (disk full, file-size limit) is
// taken back by truncating the file to its size before the write, so no torn
// fragment stays behind. Where a fragment cannot be taken back (a pipe or
// device, or a failed truncate) the line is not written a second time.
//
// Not covered: writers that do not take the lock, such as anything else
// writing to the same standard error. Their writes can fall between the
// pieces of a line longer than PIPE_BUF (4096 bytes) sent to a pipe, and a
// truncate after a failed write would also cut what they appended meanwhile.
// Where fcntl locks are refused (some network file systems) the line is
// written without the cross-process lock.
SERVICE_EVENT_API void Emit(const char* envName, const std::string& line);

}  // namespace service_event

#endif  // PLATFORM_EVENT_LINE_H
