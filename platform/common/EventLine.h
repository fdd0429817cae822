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

namespace service_event {

using Params = std::vector<std::pair<std::string, std::string>>;

// Appends the escaped form of bytes (without surrounding quotes) to out.
void AppendJsonString(std::string& out, const std::string& bytes);

// The whole record line, "\n" included.
std::string FormatLine(const char* service, int eventId, const Params& params);

// Appends line to the file named by the environment variable envName
// (created when missing), or writes it to standard error when the variable is
// unset or empty. The line goes out in one write() whenever the system allows,
// so records of concurrent writers never interleave.
void Emit(const char* envName, const std::string& line);

}  // namespace service_event

#endif  // PLATFORM_EVENT_LINE_H
