// SPDX-License-Identifier: Apache-2.0
#include "JsonRecord.h"

#include <cstdlib>

namespace {

// Reads JSON strictly by recursive descent and checks service record lines with it. ParseJson runs
// a Parser over the text: ParseValue picks a method by the first character, and objects and arrays
// call it again for their contents. The parse methods share one position, which only moves
// forward, and one error text; a false return travels straight up to the caller. DecodeEventRecord
// builds on this: it checks the bytes of the line, parses it, checks the shape of the tree and
// then copies the fields into an EventRecord.
class Parser {
  public:
    explicit Parser(const std::string& text) : text_(text) {}

    bool ParseDocument(JsonValue* value) {
        SkipBlanks();
        if (!ParseValue(value)) return false;
        SkipBlanks();
        // A complete value is not enough: "1 2" parses the 1 and then fails here at offset 2.
        return pos_ == text_.size() || Fail("text after the value");
    }

    const std::string& error() const { return error_; }

  private:
    // Keeps the first reason only, which is the innermost one, since callers may call Fail again
    // while they unwind. It returns false so that a caller can fail in one statement.
    bool Fail(const std::string& why) {
        if (error_.empty()) error_ = why + " at offset " + std::to_string(pos_);
        return false;
    }

    void SkipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r')) {
            ++pos_;
        }
    }

    bool Expect(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return Fail(std::string("expected '") + c + "'");
    }

    bool ParseLiteral(const char* word) {
        const std::string literal = word;
        // compare cuts the range at the end of the text, so a short tail such as "tru" simply
        // differs. Text right after a literal, as in "truex", is left for the caller to reject.
        if (text_.compare(pos_, literal.size(), literal) != 0) return Fail("bad literal");
        pos_ += literal.size();
        return true;
    }

    // Expects a freshly constructed value: strings, items and members are appended to what is
    // there, and "false" relies on boolean still having its default.
    bool ParseValue(JsonValue* value) {
        if (pos_ >= text_.size()) return Fail("missing value");
        switch (text_[pos_]) {
            case '{':
                value->kind = JsonValue::Kind::kObject;
                return ParseObject(value);
            case '[':
                value->kind = JsonValue::Kind::kArray;
                return ParseArray(value);
            case '"':
                value->kind = JsonValue::Kind::kString;
                return ParseString(&value->text);
            case 't':
                value->kind = JsonValue::Kind::kBool;
                value->boolean = true;
                return ParseLiteral("true");
            case 'f':
                value->kind = JsonValue::Kind::kBool;
                return ParseLiteral("false");
            case 'n':
                value->kind = JsonValue::Kind::kNull;
                return ParseLiteral("null");
            default:
                // Anything that starts no other value lands here, so "[1,]" fails with "bad
                // number" at offset 3, where the ']' stands.
                value->kind = JsonValue::Kind::kNumber;
                return ParseNumber(&value->text);
        }
    }

    bool ParseObject(JsonValue* value) {
        ++pos_;
        SkipBlanks();
        // The empty object is accepted only here, before the loop. After a comma the loop insists
        // on a member name, which rules out a trailing comma.
        if (pos_ < text_.size() && text_[pos_] == '}') return ++pos_, true;
        for (;;) {
            SkipBlanks();
            std::string key;
            if (pos_ >= text_.size() || text_[pos_] != '"') return Fail("expected a member name");
            if (!ParseString(&key)) return false;
            SkipBlanks();
            if (!Expect(':')) return false;
            SkipBlanks();
            JsonValue member;
            if (!ParseValue(&member)) return false;
            // Members keep their order in the text, and repeated names are kept too.
            // DecodeEventRecord relies on the order to find "dropped" last.
            value->members.emplace_back(std::move(key), std::move(member));
            SkipBlanks();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            return Expect('}');
        }
    }

    bool ParseArray(JsonValue* value) {
        ++pos_;
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == ']') return ++pos_, true;
        for (;;) {
            SkipBlanks();
            JsonValue item;
            if (!ParseValue(&item)) return false;
            value->items.push_back(std::move(item));
            SkipBlanks();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            return Expect(']');
        }
    }

    // Checks the number's grammar and keeps its literal unconverted, so no digits are lost and
    // callers can judge how it was written.
    bool ParseNumber(std::string* literal) {
        const size_t start = pos_;
        auto digits = [this] {
            const size_t first = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            return pos_ > first;
        };
        if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '0') {
            // A leading 0 stands alone. In "01" the number ends after the 0, and the 1 is then
            // refused by whoever expects a comma, a bracket or the end.
            ++pos_;
        } else if (!digits()) {
            return Fail("bad number");
        }
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            if (!digits()) return Fail("bad fraction");
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (!digits()) return Fail("bad exponent");
        }
        *literal = text_.substr(start, pos_ - start);
        return true;
    }

    bool ParseHex4(unsigned* unit) {
        // pos_ never passes the end of the text, so this unsigned subtraction cannot wrap.
        if (text_.size() - pos_ < 4) return Fail("short \\u escape");
        *unit = 0;
        for (int i = 0; i < 4; ++i) {
            // Each digit shifts the earlier ones up by 16: "00e9" runs through 0, 0, 14 and 14 *
            // 16 + 9 = 233.
            const char c = text_[pos_++];
            unsigned digit;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                return Fail("bad hex digit");
            }
            *unit = *unit * 16 + digit;
        }
        return true;
    }

    static void AppendCodePoint(std::string* out, unsigned cp) {
        // Code points from 0x80 to 0xff also become one raw byte, so the output need not be valid
        // UTF-8: 0xe9 gives the byte e9. From 0x100 on it is UTF-8: 0x20ac gives e2 82 ac.
        if (cp < 0x100) {
            *out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            *out += static_cast<char>(0xc0 | (cp >> 6));
            *out += static_cast<char>(0x80 | (cp & 0x3f));
        } else if (cp < 0x10000) {
            *out += static_cast<char>(0xe0 | (cp >> 12));
            *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            *out += static_cast<char>(0x80 | (cp & 0x3f));
        } else {
            *out += static_cast<char>(0xf0 | (cp >> 18));
            *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
            *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            *out += static_cast<char>(0x80 | (cp & 0x3f));
        }
    }

    bool ParseString(std::string* out) {
        ++pos_;
        for (;;) {
            if (pos_ >= text_.size()) return Fail("unterminated string");
            // Unsigned, because a byte from 0x80 up could be negative as a plain char and would
            // then be taken for a control byte below.
            const unsigned char c = static_cast<unsigned char>(text_[pos_++]);
            if (c == '"') return true;
            if (c < 0x20) return Fail("raw control byte in string");
            if (c != '\\') {
                *out += static_cast<char>(c);
                continue;
            }
            if (pos_ >= text_.size()) return Fail("unterminated escape");
            const char escaped = text_[pos_++];
            switch (escaped) {
                case '"':
                case '\\':
                case '/':
                    *out += escaped;
                    break;
                case 'b':
                    *out += '\b';
                    break;
                case 'f':
                    *out += '\f';
                    break;
                case 'n':
                    *out += '\n';
                    break;
                case 'r':
                    *out += '\r';
                    break;
                case 't':
                    *out += '\t';
                    break;
                case 'u': {
                    unsigned unit = 0;
                    if (!ParseHex4(&unit)) return false;
                    if (unit >= 0xd800 && unit < 0xdc00) {
                        unsigned low = 0;
                        if (text_.compare(pos_, 2, "\\u") != 0) return Fail("lone surrogate");
                        pos_ += 2;
                        // If ParseHex4 failed, its own reason is already stored and Fail leaves it
                        // in place.
                        if (!ParseHex4(&low) || low < 0xdc00 || low >= 0xe000) {
                            return Fail("bad surrogate pair");
                        }
                        // Each half carries ten bits above 0x10000: d83d and de00 give 0x10000 +
                        // 0xf400 + 0x200 = 0x1f600.
                        unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
                    } else if (unit >= 0xdc00 && unit < 0xe000) {
                        return Fail("lone surrogate");
                    }
                    AppendCodePoint(out, unit);
                    break;
                }
                default:
                    return Fail("bad escape");
            }
        }
    }

    // A reference, not a copy: the text must outlive the parser.
    const std::string& text_;
    size_t pos_ = 0;
    std::string error_;
};

// Judges the spelling, not the value: "-5" passes, while "1e3" and "2.0" do not. What passes is an
// optional minus and digits, which strtoll reads to the end.
bool IsWholeInteger(const JsonValue& value) {
    return value.kind == JsonValue::Kind::kNumber &&
           value.text.find_first_of(".eE") == std::string::npos;
}

}  // namespace

// Returns the first match when a name is repeated. A value that is not an object has no members
// and so gives null, which lets callers look up before they check the kind.
const JsonValue* JsonValue::Find(const std::string& key) const {
    for (const auto& member : members) {
        if (member.first == key) return &member.second;
    }
    return nullptr;
}

// Pass a default-constructed value. After a failure it may hold the part parsed so far.
bool ParseJson(const std::string& text, JsonValue* value, std::string* error) {
    Parser parser(text);
    if (parser.ParseDocument(value)) return true;
    *error = parser.error();
    return false;
}

bool DecodeEventRecord(const std::string& line, EventRecord* record, std::string* error) {
    for (char c : line) {
        // Works whether char is signed or not: a byte from 0x80 up is either negative or above
        // 0x7e. A newline left on the line is refused too.
        if (c < 0x20 || c > 0x7e) {
            *error = "byte outside printable ASCII in the line";
            return false;
        }
    }
    JsonValue root;
    if (!ParseJson(line, &root, error)) return false;
    // A sixth member is allowed only as the last one and only under this name.
    const bool hasDropped = root.kind == JsonValue::Kind::kObject && root.members.size() == 6 &&
                            root.members.back().first == "dropped";
    if (root.kind != JsonValue::Kind::kObject || (root.members.size() != 5 && !hasDropped)) {
        *error = "not an object of five members (and a last \"dropped\")";
        return false;
    }
    const JsonValue* dropped = hasDropped ? &root.members.back().second : nullptr;
    // ParseNumber allows no leading zeros, so a whole number that starts with '0' is zero itself.
    if (dropped != nullptr &&
        (!IsWholeInteger(*dropped) || dropped->text[0] == '0' || dropped->text[0] == '-')) {
        *error = "\"dropped\" is not a count above 0";
        return false;
    }
    const JsonValue* service = root.Find("service");
    const JsonValue* eventId = root.Find("event_id");
    const JsonValue* params = root.Find("params");
    const JsonValue* time = root.Find("time");
    const JsonValue* pid = root.Find("pid");
    // Five distinct names found among five members leave no room for an extra or repeated one. The
    // order of these five is not checked.
    if (service == nullptr || service->kind != JsonValue::Kind::kString || eventId == nullptr ||
        !IsWholeInteger(*eventId) || params == nullptr || params->kind != JsonValue::Kind::kArray ||
        time == nullptr || time->kind != JsonValue::Kind::kString || pid == nullptr ||
        !IsWholeInteger(*pid)) {
        *error = "a member is missing or of the wrong kind";
        return false;
    }
    // The record is written only from here on, so earlier failures leave it untouched. A bad
    // parameter further down leaves it partly filled.
    record->service = service->text;
    record->eventId = std::strtoll(eventId->text.c_str(), nullptr, 10);
    record->time = time->text;
    record->pid = std::strtoll(pid->text.c_str(), nullptr, 10);
    record->dropped = dropped != nullptr ? std::strtoll(dropped->text.c_str(), nullptr, 10) : 0;
    record->params.clear();
    for (const JsonValue& param : params->items) {
        const JsonValue* key = param.Find("key");
        const JsonValue* value = param.Find("value");
        // With two members and both names found, the parameter holds exactly "key" and "value", in
        // either order.
        if (param.kind != JsonValue::Kind::kObject || param.members.size() != 2 || key == nullptr ||
            key->kind != JsonValue::Kind::kString || value == nullptr ||
            value->kind != JsonValue::Kind::kString) {
            *error = "a parameter is not {\"key\":string,\"value\":string}";
            return false;
        }
        record->params.emplace_back(key->text, value->text);
    }
    return true;
}
