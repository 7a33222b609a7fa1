// A small JSON writer (indented output, arrays of numbers on one line when
// asked) and a small reader for the mode descriptions that `user save`
// takes. Neither depends on anything beyond the standard library.
#ifndef VELK_TOOLS_VELKCAL_JSON_H_
#define VELK_TOOLS_VELKCAL_JSON_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velkcal {

class JsonWriter {
 public:
  void BeginObject();
  void EndObject();
  // A compact array prints its elements on one line.
  void BeginArray(bool compact = false);
  void EndArray();
  // The key of the next value inside an object.
  JsonWriter& Key(const std::string& key);

  void String(const std::string& value);
  void Int(int64_t value);
  void Uint(uint64_t value);
  void Bool(bool value);
  void Null();

  // The document so far; complete once every container is closed. Ends with
  // a newline.
  std::string str() const { return out_ + "\n"; }

 private:
  struct Frame {
    bool object;
    bool compact;
    int count;
  };
  void BeforeValue();
  void Close(char bracket);
  void Newline();

  std::vector<Frame> stack_;
  std::string out_;
  bool after_key_ = false;
};

// The JSON form of a byte string: escapes, and U+FFFD for bytes that are not
// valid UTF-8.
std::string JsonQuote(const std::string& bytes);

struct JsonValue {
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };
  Type type = Type::kNull;
  bool boolean = false;
  std::string text;  // the string's value, or the number as written
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;
  int line = 1;  // where the value starts

  // The member named `key` of an object, or null.
  const JsonValue* Find(const std::string& key) const;
  // An integral number within int64 (no fraction, no exponent).
  bool AsInt(int64_t* value) const;
};

// Parses a whole document. On failure returns false with `error` holding
// "line N: reason". Nesting deeper than 64 levels is refused.
bool ParseJson(const std::string& text, JsonValue* value, std::string* error);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_JSON_H_
