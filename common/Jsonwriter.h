#pragma once
// JSON as our programs write it: one small writer shared by the update's run report, zelbtool,
// xbtool and the station export, so every JSON output escapes and formats the same way.
//
// Strings are UTF-8 in and UTF-8 out: control characters (and DEL) are escaped, every other
// character passes as it is, and bytes that are no UTF-8 become U+FFFD (a JSON text must be
// Unicode). Numbers are written in their shortest exact form with "." whatever the process
// locale; a value JSON cannot hold (NaN, infinity) is null.

#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Text as a JSON string, quotes included.
std::string JsonString(std::string_view text);
// A number as JSON: "88.1", "-3", "1e+100"; "null" when not finite.
std::string JsonNumber(double value);

// Appends one JSON value to a string, on one line, the commas and colons put where they belong.
// The caller may write out and clear the string between two calls (long lists are streamed so).
class TJsonWriter {
  public:
    explicit TJsonWriter(std::string& out) : out_(out) {}

    TJsonWriter& BeginObject();
    TJsonWriter& EndObject();
    TJsonWriter& BeginArray();
    TJsonWriter& EndArray();
    // The name of the next member of the object being written.
    TJsonWriter& Key(std::string_view name);
    TJsonWriter& String(std::string_view text);
    TJsonWriter& Number(double value);
    TJsonWriter& Integer(long long value);
    TJsonWriter& Bool(bool value);
    TJsonWriter& Null();
    // A value already written as JSON (JsonString, JsonNumber or another writer's output).
    TJsonWriter& Raw(std::string_view json);

    // Shorthands for one member.
    TJsonWriter& Member(std::string_view name, std::string_view text) {
        return Key(name).String(text);
    }
    TJsonWriter& Member(std::string_view name, const char* text) { return Key(name).String(text); }
    TJsonWriter& Member(std::string_view name, double value) { return Key(name).Number(value); }
    TJsonWriter& Member(std::string_view name, int value) { return Key(name).Integer(value); }
    TJsonWriter& Member(std::string_view name, long long value) { return Key(name).Integer(value); }
    TJsonWriter& Member(std::string_view name, bool value) { return Key(name).Bool(value); }

  private:
    // The comma before a value that is not the first of its array or object.
    void BeforeValue();

    std::string& out_;
    std::vector<bool> empty_;  // per open array or object: nothing written in it yet
    bool afterKey_ = false;
};

}  // namespace kv
