// JSON writing and reading.
#include "tools/velkcal/json.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace velkcal {

namespace {

// Length of the valid UTF-8 sequence at `s[i]`, or 0.
size_t Utf8Length(const std::string& s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t len = 0;
  uint32_t min = 0;
  // A byte below 0x80 stands for itself, so it needs none of the checks below.
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    // The smallest code point that needs this many bytes. The final check uses it to refuse
    // overlong forms: C0 80 decodes to 0, which is below 0x80.
    min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    min = 0x10000;
  } else {
    // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a sequence.
    return 0;
  }
  // Must come before the loop, which reads s[i + k] without a bound of its own; a sequence cut off
  // by the end of the string is invalid.
  if (i + len > s.size()) return 0;
  // The shift leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three or four
  // bytes. E2 82 AC starts with 2, grows to 0x82 and ends as 0x20AC.
  uint32_t cp = c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  // Surrogates are refused too, since they are halves of a UTF-16 pair and not characters.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Does not check its input. The reader's String turns lone surrogates into U+FFFD first, and the
// largest pair gives 0x10FFFF, so four bytes are enough.
void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::string JsonQuote(const std::string& bytes) {
  std::string out = "\"";
  // Each branch advances i itself, by one byte or by a whole sequence; the `continue` in the
  // switch belongs to this loop and skips the checks after it.
  for (size_t i = 0; i < bytes.size();) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        ++i;
        continue;
      case '\\':
        out += "\\\\";
        ++i;
        continue;
      case '\n':
        out += "\\n";
        ++i;
        continue;
      case '\t':
        out += "\\t";
        ++i;
        continue;
      case '\r':
        out += "\\r";
        ++i;
        continue;
      default:
        break;
    }
    if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof(buf), "\\u%04x", c);
      out += buf;
      ++i;
      continue;
    }
    size_t len = Utf8Length(bytes, i);
    if (len == 0) {
      out += "\\ufffd";
      // Skips a single byte, so that decoding resumes at the very next one. A cut-off E2 82
      // therefore gives two replacement characters.
      ++i;
      continue;
    }
    out.append(bytes, i, len);
    i += len;
  }
  out += "\"";
  return out;
}

// Indents by the containers still open, so callers must push or pop their frame at the right
// moment: Close pops first, which lines the bracket up with its parent.
void JsonWriter::Newline() {
  out_ += "\n";
  out_.append(stack_.size() * 2, ' ');
}

// Runs before every key and value, and writes the separator, line break and indentation the
// enclosing container needs. A value that follows a key gets nothing, because Key has already done
// this for the pair, which also makes the pair count once.
void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (stack_.empty()) return;
  Frame& f = stack_.back();
  if (f.count > 0) out_ += f.compact ? ", " : ",";
  if (!f.compact) Newline();
  ++f.count;
}

void JsonWriter::BeginObject() {
  BeforeValue();
  out_ += "{";
  // Pushed only after BeforeValue, so that the separator and the count go to the parent's frame
  // and not to the new one.
  stack_.push_back({true, false, 0});
}

void JsonWriter::BeginArray(bool compact) {
  BeforeValue();
  out_ += "[";
  stack_.push_back({false, compact, 0});
}

// Needs an open container, as back() on an empty stack is undefined. It does not compare the
// bracket with the frame, so Begin and End calls must be paired by the caller.
void JsonWriter::Close(char bracket) {
  Frame f = stack_.back();
  stack_.pop_back();
  // An empty container stays on one line, as {} or [].
  if (f.count > 0 && !f.compact) Newline();
  out_ += bracket;
}

void JsonWriter::EndObject() { Close('}'); }
void JsonWriter::EndArray() { Close(']'); }

JsonWriter& JsonWriter::Key(const std::string& key) {
  BeforeValue();
  out_ += JsonQuote(key) + ": ";
  // Makes the next BeforeValue write nothing, so the value lands right after the colon.
  after_key_ = true;
  return *this;
}

void JsonWriter::String(const std::string& value) {
  BeforeValue();
  out_ += JsonQuote(value);
}

void JsonWriter::Int(int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
}

void JsonWriter::Uint(uint64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
}

// A linear search that returns the first match, which matters because the reader keeps duplicate
// names. The pointer refers into `members` and lasts only while that vector is unchanged.
const JsonValue* JsonValue::Find(const std::string& key) const {
  for (const auto& m : members) {
    if (m.first == key) return &m.second;
  }
  return nullptr;
}

bool JsonValue::AsInt(int64_t* value) const {
  if (type != Type::kNumber) return false;
  // Judges the spelling, not the value: 1.0 and 1e3 are refused although they are whole numbers.
  if (text.find_first_of(".eE") != std::string::npos) return false;
  // strtoll reports overflow through errno and does not clear it on success, so an older error
  // would otherwise look like one here. 9223372036854775808 is one too large and fails.
  errno = 0;
  long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (errno != 0) return false;
  *value = v;
  return true;
}

namespace {

// Bounds the recursion of Value through Array and Object, so that deeply nested input cannot
// exhaust the stack.
constexpr int kMaxDepth = 64;

// A recursive-descent parser with one cursor, pos_. Each parsing method starts on the first
// character of its construct and leaves the cursor just past it; a failure passes straight up as
// false. It keeps a reference to the text, which must outlive it.
class Reader {
 public:
  explicit Reader(const std::string& text) : s_(text) {}

  bool Document(JsonValue* v, std::string* error) {
    bool ok = Value(v, 0);
    if (ok) {
      SkipBlanks();
      // Fail returns false, so this both records the reason and clears `ok`.
      ok = pos_ == s_.size() || Fail("text after the value");
    }
    if (!ok) *error = "line " + std::to_string(line_) + ": " + error_;
    return ok;
  }

 private:
  bool Fail(const std::string& why) {
    // Keeps the first reason, the one closest to the cause.
    if (error_.empty()) error_ = why;
    return false;
  }

  // The only place that counts lines. That is enough, because a raw line break inside a string is
  // an error and no other token can contain one.
  void SkipBlanks() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == '\n') {
        ++line_;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        break;
      }
      ++pos_;
    }
  }

  bool Literal(const char* word) {
    size_t n = std::char_traits<char>::length(word);
    // compare() clips the range at the end of the text, so a cut-off "tru" is simply unequal.
    if (s_.compare(pos_, n, word) != 0) return Fail("unexpected character");
    pos_ += n;
    return true;
  }

  // Expects a freshly constructed `v`: null sets no type and false sets no boolean, both relying
  // on the defaults.
  bool Value(JsonValue* v, int depth) {
    if (depth > kMaxDepth) return Fail("nested too deeply");
    SkipBlanks();
    if (pos_ >= s_.size()) return Fail("unexpected end of text");
    // Taken after the blanks, so it is the line of the value itself.
    v->line = line_;
    char c = s_[pos_];
    if (c == '{') return Object(v, depth);
    if (c == '[') return Array(v, depth);
    if (c == '"') {
      v->type = JsonValue::Type::kString;
      return String(&v->text);
    }
    if (c == 't') {
      v->type = JsonValue::Type::kBool;
      v->boolean = true;
      return Literal("true");
    }
    if (c == 'f') {
      v->type = JsonValue::Type::kBool;
      return Literal("false");
    }
    if (c == 'n') return Literal("null");
    if (c == '-' || (c >= '0' && c <= '9')) return Number(v);
    return Fail(std::string("unexpected character '") + c + "'");
  }

  bool Digits() {
    size_t start = pos_;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    // At least one digit is required, which makes "-", "1." and "1e" malformed.
    return pos_ > start || Fail("malformed number");
  }

  bool Number(JsonValue* v) {
    size_t start = pos_;
    if (s_[pos_] == '-') ++pos_;
    if (!Digits()) return false;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      if (!Digits()) return false;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (!Digits()) return false;
    }
    v->type = JsonValue::Type::kNumber;
    // The spelling is kept so that no precision is lost; AsInt converts on demand.
    v->text = s_.substr(start, pos_ - start);
    return true;
  }

  bool Hex4(uint32_t* cp) {
    // Covers all four reads of the loop below.
    if (pos_ + 4 > s_.size()) return Fail("malformed \\u escape");
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s_[pos_++];
      v <<= 4;
      if (c >= '0' && c <= '9') {
        v |= static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        v |= static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        v |= static_cast<uint32_t>(c - 'A' + 10);
      } else {
        return Fail("malformed \\u escape");
      }
    }
    *cp = v;
    return true;
  }

  bool String(std::string* out) {
    ++pos_;  // the opening quote
    while (true) {
      if (pos_ >= s_.size()) return Fail("unterminated string");
      char c = s_[pos_++];
      if (c == '"') return true;
      // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
      // taken for control characters.
      if (static_cast<unsigned char>(c) < 0x20) {
        return Fail("control character in a string");
      }
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      if (pos_ >= s_.size()) return Fail("unterminated string");
      char e = s_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out->push_back(e);
          break;
        case 'b':
          out->push_back('\b');
          break;
        case 'f':
          out->push_back('\f');
          break;
        case 'n':
          out->push_back('\n');
          break;
        case 'r':
          out->push_back('\r');
          break;
        case 't':
          out->push_back('\t');
          break;
        case 'u': {
          uint32_t cp = 0;
          if (!Hex4(&cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF && s_.compare(pos_, 2, "\\u") == 0) {
            pos_ += 2;
            uint32_t low = 0;
            if (!Hex4(&low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) {
              return Fail("malformed surrogate pair");
            }
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form, so the replacement character
            // takes its place.
            cp = 0xFFFD;
          }
          AppendUtf8(cp, out);
          break;
        }
        default:
          return Fail("unknown escape in a string");
      }
    }
  }

  bool Array(JsonValue* v, int depth) {
    v->type = JsonValue::Type::kArray;
    ++pos_;
    SkipBlanks();
    if (pos_ < s_.size() && s_[pos_] == ']') {
      ++pos_;
      return true;
    }
    while (true) {
      // The element is parsed in place. After a trailing comma, as in [1,], Value meets the
      // bracket and fails.
      v->items.emplace_back();
      if (!Value(&v->items.back(), depth + 1)) return false;
      SkipBlanks();
      if (pos_ >= s_.size()) return Fail("unterminated array");
      char c = s_[pos_++];
      if (c == ']') return true;
      if (c != ',') return Fail("expected ',' or ']'");
    }
  }

  bool Object(JsonValue* v, int depth) {
    v->type = JsonValue::Type::kObject;
    ++pos_;
    SkipBlanks();
    if (pos_ < s_.size() && s_[pos_] == '}') {
      ++pos_;
      return true;
    }
    while (true) {
      // Needed after a comma. In {"a":1,} the check below then finds a brace where a name must be.
      SkipBlanks();
      if (pos_ >= s_.size() || s_[pos_] != '"') {
        return Fail("expected a member name");
      }
      std::string key;
      if (!String(&key)) return false;
      SkipBlanks();
      if (pos_ >= s_.size() || s_[pos_] != ':') return Fail("expected ':'");
      ++pos_;
      // Duplicate names are appended in the order of the text, not merged.
      v->members.emplace_back(key, JsonValue());
      if (!Value(&v->members.back().second, depth + 1)) return false;
      SkipBlanks();
      if (pos_ >= s_.size()) return Fail("unterminated object");
      char c = s_[pos_++];
      if (c == '}') return true;
      if (c != ',') return Fail("expected ',' or '}'");
    }
  }

  const std::string& s_;
  size_t pos_ = 0;
  int line_ = 1;
  std::string error_;
};

}  // namespace

// Resets `value` first because the reader appends to its vectors and relies on its defaults. After
// a failure it may hold the part parsed so far.
bool ParseJson(const std::string& text, JsonValue* value, std::string* error) {
  *value = JsonValue();
  Reader reader(text);
  return reader.Document(value, error);
}

}  // namespace velkcal
