// SPDX-License-Identifier: Apache-2.0
// A small strict JSON reader for checking the services' record lines. It is
// written apart from the services' escaping code on purpose: a line passes
// only if an independent reader accepts it and gives the bytes back.
#ifndef TESTS_JSON_RECORD_H
#define TESTS_JSON_RECORD_H

#include <string>
#include <utility>
#include <vector>

struct JsonValue {
    enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
    Kind kind = Kind::kNull;
    bool boolean = false;
    std::string text;  // kNumber: the literal; kString: the decoded string (see below)
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    // The member named key, or null when absent.
    const JsonValue* Find(const std::string& key) const;
};

// Parses text, which must hold exactly one JSON value (blanks around it
// allowed). Strings decode to bytes: a code point below 256 becomes that one
// byte, any other code point its UTF-8 bytes. Returns false with a reason in
// *error when the text is not valid JSON.
bool ParseJson(const std::string& text, JsonValue* value, std::string* error);

// One record line of a host service, decoded.
struct EventRecord {
    std::string service;
    long long eventId = 0;
    std::vector<std::pair<std::string, std::string>> params;
    std::string time;
    long long pid = 0;
    // Records of the process dropped before this one; 0 when the line has no
    // "dropped" member.
    long long dropped = 0;
};

// Decodes a record line (without its "\n"): it must be printable ASCII, valid
// JSON, and an object with exactly the members service, event_id, params,
// time and pid, each of its kind, and, last, a "dropped" count above 0 where
// the writer dropped records before it.
bool DecodeEventRecord(const std::string& line, EventRecord* record, std::string* error);

#endif  // TESTS_JSON_RECORD_H
