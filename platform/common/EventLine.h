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
// unset or empty or the file does not take the whole line. A record goes out
// whole, once, to one of the two, or is counted as dropped; nothing is
// thrown, no memory is taken and errno is left as it was.
//
// Time. One call takes at most a second, whatever it waits for: this
// process's other writers, a lock of another process, room in a pipe or a
// terminal. The event file may take the first 750 ms; standard error's lock
// is waited for until 900 ms, and then the line is written without it. No
// lock that another thread or fork() needs is held while waiting.
//
// Exclusion. Threads of this process take turns per target; processes
// exclude each other by an open-file-description lock (F_OFD_SETLK) over the
// whole file, taken on a description of the writer's own, so lines of this
// writer never interleave: not between threads, not between the two
// services, not between processes, on regular files, pipes and terminals
// alike. The application's own classic (fcntl F_SETLK) locks on a regular
// event file or a regular standard error are never released by the writer,
// which keeps its description of such a file open and closes it only once
// the path or standard error names another file; a lock the application
// holds there is waited for like any other. Where locks are refused, or
// standard error cannot be opened anew through /proc/self/fd (a socket, no
// /proc), the line is written without the cross-process lock.
//
// Hostile targets, none of which kills, blocks past the second or tears a
// record:
// - A write that fails midway on a regular event file (disk full, file-size
//   limit) is taken back by truncating the file to its size before the write.
// - A SIGPIPE or SIGXFSZ that the writer's own write raised is consumed: the
//   write fails with EPIPE or EFBIG instead. Signals sent by anyone else are
//   left to arrive; dispositions and the thread's signal mask are as before.
// - The event file is opened non-blocking, and standard error, unless it is
//   a regular file, is written through a non-blocking description of its
//   own (or polled first, written PIPE_BUF bytes at a time): a FIFO without
//   a reader (ENXIO), a full pipe, a reader that stopped reading or a
//   stopped terminal cannot hold the caller past the second.
// - A regular event file that does not end in "\n" (a writer was killed
//   mid-line) gets one before the line; so does a pipe or FIFO in which this
//   process left part of a line. This needs read access to a regular file.
// - No file the writer opens ever takes descriptors 0 to 2, not even for a
//   moment, so with a standard stream closed nothing meant for it lands in
//   the event file.
// - A thread cancelled while it reports finishes the record first; the
//   cancellation acts at its next cancellation point outside the writer.
// - fork() waits for no record: the child drops the parent's descriptions
//   and writer state and reports at once.
//
// Loss. A record that could be written nowhere in time (standard error
// closed or full, every target held past the deadline) is counted, and the
// next line this process delivers carries the count of records dropped
// since the last one as a last member, "dropped":N.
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
// A part of a line left in a pipe when the second ran out cannot be taken
// back: the reader gets it torn, ended by the next line's newline. A line
// that went whole into a pipe counts as delivered, even when its reader
// exits before reading it. A classic lock of the application on a FIFO, a
// pipe or a terminal is released when the writer closes its description of
// it after a record.
SERVICE_EVENT_API void Emit(const char* envName, const std::string& line) noexcept;

}  // namespace service_event

// Totals of this process (a forked child starts from 0): records delivered
// and records dropped by Emit. C names, so that a program can look them up
// with dlsym where the stand-ins are loaded.
extern "C" SERVICE_EVENT_API unsigned long long service_event_delivered(void);
extern "C" SERVICE_EVENT_API unsigned long long service_event_dropped(void);

#endif  // PLATFORM_EVENT_LINE_H
