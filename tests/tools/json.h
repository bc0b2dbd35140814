// A strict reader of JSON text for the tests of talverin-assoc's output:
// what it accepts is JSON (RFC 8259) and valid UTF-8, nothing more, so that
// an unescaped control character or a stray byte fails the test.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

struct JsonValue {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  double number = 0;
  std::string text;  // UTF-8
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  // The member, or a null value when there is none.
  const JsonValue& operator[](const std::string& name) const {
    static const JsonValue none;
    auto it = members.find(name);
    return it == members.end() ? none : it->second;
  }
  const JsonValue& operator[](size_t i) const { return items.at(i); }
  size_t size() const { return kind == kArray ? items.size() : members.size(); }
};

// Parses the whole text (white space around the value allowed); false with
// *error naming the offset when it is not one valid JSON value.
bool ParseJson(const std::string& text, JsonValue* out, std::string* error);
