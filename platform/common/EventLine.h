// SPDX-License-Identifier: Apache-2.0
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

// The "time" text of a record for a moment given as seconds and nanoseconds
// since 1970-01-01T00:00:00Z, e.g. "2024-05-01T12:00:00.123456Z".
SERVICE_EVENT_API std::string UtcTimestamp(long long seconds, long nanoseconds);

// The whole record line, "\n" included.
SERVICE_EVENT_API std::string FormatLine(const char* service, int eventId, const Params& params);

// Appends line to the file named by the environment variable envName
// (created when missing), or writes it to standard error when the variable is
// unset or empty or the file does not take the whole line. Every record ends
// up whole in one of the two, once; nothing is thrown, no memory is taken and
// errno is left as it was.
//
// Exclusion. Each line is written while holding a process-wide lock and a
// POSIX write lock (fcntl) over the whole of the event file or standard
// error, so lines of this writer never interleave: not between threads, not
// between the two services, and not between processes, on regular files,
// pipes and terminals alike. A lock that another process keeps (or holds
// while stopped) is waited for at most a second; the event file then counts
// as unable to take the line, and standard error is written without its lock
// rather than not at all. Where fcntl locks are refused (some network file
// systems) the line is written without the cross-process lock.
//
// Hostile targets, none of which kills, blocks for ever or tears a record:
// - A write that fails midway on a regular file (disk full, file-size limit)
//   is taken back by truncating the file to its size before the write.
// - SIGPIPE and SIGXFSZ that the writer's own writes raise are consumed: the
//   write fails with EPIPE or EFBIG instead. The process's dispositions and
//   the thread's signal mask are left as they were.
// - The event file is opened non-blocking: a FIFO with no reader (ENXIO) or
//   a full one (EAGAIN before any byte went in) cannot take the line now.
//   Once part of a line is in a pipe, the rest is waited for up to a second.
// - A regular event file that does not end in "\n" (a writer was killed
//   mid-line) gets one before the line, so the fragment stays on a line of its
//   own and the new record is whole. This needs read access to the file.
// - The event file never takes descriptors 0 to 2, so with a standard stream
//   closed it is not mistaken for one by other code.
// - fork() waits for a line being written, so a child never inherits a held
//   lock or an open event file, and can report.
//
// An event file that cannot be opened gets one warning line on standard
// error, before the record:
//   dorvel: cannot open DORVEL_EVENT_FILE '/x/y': No such file or directory; record written to
//   standard error
// (the service is the variable's name up to its first '_', in lower case;
// control bytes of the path appear as \xNN). It is written once per process
// for each distinct failure of a variable: again only when the path or the
// error changes, or after the file could be opened in between.
//
// Not covered: writers that do not take the lock, such as anything else
// writing to the same standard error. Their writes can fall between the
// pieces of a line longer than PIPE_BUF (4096 bytes) sent to a pipe, and a
// truncate after a failed write would also cut what they appended meanwhile.
// A fragment left in a pipe whose reader stalled for a second mid-line cannot
// be taken back: the reader gets it, torn, and the whole record goes to
// standard error.
SERVICE_EVENT_API void Emit(const char* envName, const std::string& line) noexcept;

}  // namespace service_event

#endif  // PLATFORM_EVENT_LINE_H
