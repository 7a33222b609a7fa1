// Scanning the bytes of a document for what strict XML refuses.
#include "tools/velkcal/formats/calibration/xml_text.h"

#include <algorithm>
#include <cstdio>

#include "tools/velkcal/formats/calibration/format_limits.h"
#include "tools/velkcal/support/markup.h"

namespace velkcal {

namespace {

// Beyond this many of one kind, the count is given instead.
constexpr int kShownPerKind = 5;

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == ':';
}

// The references the parser knows by name.
const char* const kNamedReferences[] = {"&amp;", "&lt;", "&gt;", "&quot;",
                                        "&apos;"};

// The characters XML 1.0 allows in a document.
bool IsXmlChar(unsigned long c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= kMaxCharRefValue);
}

int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A numeric character reference from the "&#" at `i`, judged as the
// library's markup check judges it: its length up to the byte that decides
// (the ';' included), and why the library refuses it (null when it does
// not).
struct NumericReference {
  size_t length;
  const char* fault;
};

NumericReference ReadNumericReference(const std::string& s, size_t i) {
  size_t j = i + 2;
  const bool hex = j < s.size() && s[j] == 'x';
  if (hex) ++j;
  const size_t first = j;
  int digits = 0;
  unsigned long value = 0;
  for (; j < s.size(); ++j) {
    const int d = DigitValue(s[j], hex);
    if (d < 0) break;
    if (digits == 0 && d == 0) continue;
    if (++digits > (hex ? kMaxCharRefHexDigits : kMaxCharRefDecimalDigits)) {
      return {j + 1 - i,
              "numeric character reference with more digits than any "
              "character needs"};
    }
    value = value * (hex ? 16 : 10) + static_cast<unsigned long>(d);
  }
  if (j == s.size() || s[j] != ';') {
    return {j - i, "\"&#\" not followed by digits and \";\""};
  }
  if (j == first) {
    return {j + 1 - i, "numeric character reference without digits"};
  }
  if (!IsXmlChar(value)) {
    return {j + 1 - i,
            "numeric character reference to a character XML does not allow"};
  }
  return {j + 1 - i, nullptr};
}

// The reference text for a message: at most a few characters of it.
std::string ShownReference(const std::string& s, size_t i, size_t length) {
  constexpr size_t kShown = 16;
  std::string shown = s.substr(i, std::min(length, kShown));
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 ||
        static_cast<unsigned char>(c) >= 0x7F || c == '"')
      c = '?';
  }
  return "\"" + shown + (length > kShown ? "...\"" : "\"");
}

// The parser expands references in character data and attribute values
// only; it reads comments, CDATA sections, processing instructions and the
// rest of a tag as they stand. Each text or value is one string to it: a
// '&' that starts no reference is kept as it is only while nothing before
// it in the string has been made shorter (a reference, or a line end of
// two characters); after that, the parser would write the byte that stood
// a few places earlier in its stead, and the library refuses the file.
class Scanner {
 public:
  explicit Scanner(const std::string& s) : s_(s) {}

  std::vector<Finding> Run() {
    size_t i = 0;
    while (i < s_.size()) {
      const char c = s_[i];
      if (c == '<' && quote_ == '\0') {
        if (Starts(i, "<!--")) {
          i = Skip(i, "-->");
        } else if (Starts(i, "<![CDATA[")) {
          i = Skip(i, "]]>");
        } else if (Starts(i, "<?")) {
          i = Skip(i, "?>");
        } else {
          in_tag_ = true;
          Step(&i, 1);
        }
        shrunk_ = false;  // a new string begins after the markup
        continue;
      }
      if (in_tag_) {
        if (quote_ != '\0' && c == quote_) {
          quote_ = '\0';
        } else if (quote_ == '\0' && (c == '"' || c == '\'')) {
          quote_ = c;
          shrunk_ = false;
        } else if (quote_ == '\0' && c == '>') {
          in_tag_ = false;
          shrunk_ = false;
        } else if (quote_ != '\0') {
          i = Character(i);
          continue;
        }
        Step(&i, 1);
        continue;
      }
      i = Character(i);
    }
    Summarise(references_,
              "numeric character references the library "
              "refuses");
    Summarise(ampersands_, "bare \"&\"");
    Summarise(bytes_, "bytes that are not UTF-8");
    return findings_;
  }

 private:
  struct Kind {
    bool error;  // of the summary of those not shown
    int count = 0;
    int last_line = 0;
  };

  // One character of a text or a value at `i`; returns the index after it.
  size_t Character(size_t i) {
    const char c = s_[i];
    if (c == '&') return Ampersand(i);
    if (c == '\r' && ((i > 0 && s_[i - 1] == '\n') ||
                      (i + 1 < s_.size() && s_[i + 1] == '\n'))) {
      shrunk_ = true;
    }
    size_t n = Utf8Length(s_, i);
    if (n == 0) {
      char text[160];
      std::snprintf(text, sizeof(text),
                    "byte 0x%02X is not UTF-8: other XML tools reject the "
                    "file; the library keeps the byte as it is",
                    static_cast<unsigned char>(c));
      Report(&bytes_, i, false, text);
      n = 1;
    }
    Step(&i, n);
    return i;
  }

  size_t Ampersand(size_t i) {
    if (i + 1 < s_.size() && s_[i + 1] == '#') {
      const NumericReference ref = ReadNumericReference(s_, i);
      if (ref.fault != nullptr) {
        // "&#" alone shows nothing the fault does not say.
        Report(&references_, i, true,
               (ref.length > 2 ? ShownReference(s_, i, ref.length) + ": "
                               : std::string()) +
                   ref.fault + ": the library refuses the file");
        refused_ = true;
        Step(&i, std::max<size_t>(ref.length, 2));
        return i;
      }
      shrunk_ = true;
      Step(&i, ref.length);
      return i;
    }
    for (const char* named : kNamedReferences) {
      if (Starts(i, named)) {
        shrunk_ = true;
        Step(&i, std::char_traits<char>::length(named));
        return i;
      }
    }
    size_t j = i + 1;
    while (j < s_.size() && IsNameChar(s_[j])) ++j;
    const bool entity = j > i + 1 && j < s_.size() && s_[j] == ';';
    const std::string what =
        entity ? "an undefined entity " + ShownReference(s_, i, j + 1 - i)
               : std::string("a bare \"&\" (write \"&amp;\")");
    if (shrunk_) {
      // The parser would write another byte in its place.
      Report(&ampersands_, i, true,
             what +
                 " after a reference or a two-character line end in the "
                 "same text: the library refuses the file");
      refused_ = true;
    } else {
      Report(&ampersands_, i, false,
             what +
                 ": other XML tools reject the file; the library reads "
                 "it as it stands");
    }
    Step(&i, 1);
    return i;
  }

  bool Starts(size_t i, const char* text) const {
    return s_.compare(i, std::char_traits<char>::length(text), text) == 0;
  }

  // Moves past the end marker, keeping the line count.
  size_t Skip(size_t i, const char* end) {
    size_t at = s_.find(end, i);
    size_t stop = at == std::string::npos
                      ? s_.size()
                      : at + std::char_traits<char>::length(end);
    while (i < stop) Step(&i, 1);
    return i;
  }

  void Step(size_t* i, size_t n) {
    for (size_t k = 0; k < n && *i < s_.size(); ++k, ++*i) {
      if (s_[*i] == '\n') {
        ++line_;
        line_start_ = *i + 1;
      }
    }
  }

  void Report(Kind* kind, size_t at, bool error, const std::string& text) {
    ++kind->count;
    kind->last_line = line_;
    if (kind->count > kShownPerKind) return;
    findings_.push_back(
        {line_, error,
         "column " + std::to_string(at - line_start_ + 1) + ": " + text});
  }

  void Summarise(const Kind& kind, const char* what) {
    if (kind.count <= kShownPerKind) return;
    findings_.push_back({kind.last_line, kind.error,
                         std::to_string(kind.count - kShownPerKind) + " more " +
                             what + " up to this line"});
  }

 public:
  bool refused() const { return refused_; }

 private:
  const std::string& s_;
  int line_ = 1;
  size_t line_start_ = 0;
  bool in_tag_ = false;
  char quote_ = '\0';    // of the attribute value being read
  bool shrunk_ = false;  // the current string was made shorter before here
  bool refused_ = false;
  Kind references_{true};
  Kind ampersands_{false};
  Kind bytes_{false};
  std::vector<Finding> findings_;
};

}  // namespace

std::vector<Finding> StrictXmlFindings(const std::string& content,
                                       bool* refused) {
  Scanner scanner(content);
  std::vector<Finding> findings = scanner.Run();
  *refused = scanner.refused();
  return findings;
}

bool LooksBinary(const std::string& content) {
  size_t control = 0;
  for (char ch : content) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == 0) return true;
    if (c < 0x20 && c != '\n' && c != '\r' && c != '\t') ++control;
  }
  return !content.empty() && control * 10 > content.size();
}

}  // namespace velkcal
