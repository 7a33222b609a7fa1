// Scanning the bytes of a document for what strict XML refuses.
#include "tools/velkcal/formats/calibration/xml_text.h"

#include <cctype>
#include <cstdio>

#include "tools/velkcal/support/markup.h"

namespace velkcal {

namespace {

// Beyond this many of one kind, the count is given instead.
constexpr int kShownPerKind = 5;

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == ':';
}

// True when `i` starts an entity or character reference: "&name;",
// "&#123;" or "&#x1F;".
bool IsReference(const std::string& s, size_t i) {
  size_t j = i + 1;
  if (j < s.size() && s[j] == '#') {
    ++j;
    bool hex = j < s.size() && s[j] == 'x';
    if (hex) ++j;
    size_t start = j;
    while (j < s.size() &&
           (std::isxdigit(static_cast<unsigned char>(s[j])) != 0) &&
           (hex || (s[j] >= '0' && s[j] <= '9'))) {
      ++j;
    }
    return j > start && j < s.size() && s[j] == ';';
  }
  size_t start = j;
  while (j < s.size() && IsNameChar(s[j])) ++j;
  return j > start && j < s.size() && s[j] == ';';
}

class Scanner {
 public:
  explicit Scanner(const std::string& s) : s_(s) {}

  std::vector<Finding> Run() {
    size_t i = 0;
    while (i < s_.size()) {
      if (Starts(i, "<!--")) {
        i = Skip(i, "-->");
      } else if (Starts(i, "<![CDATA[")) {
        i = Skip(i, "]]>");
      } else if (s_[i] == '&' && !IsReference(s_, i)) {
        Report(&ampersands_, i,
               "a bare \"&\" (write \"&amp;\"): other XML tools reject the "
               "file; the library reads it as it stands");
        Step(&i, 1);
      } else {
        size_t n = Utf8Length(s_, i);
        if (n == 0) {
          char text[160];
          std::snprintf(text, sizeof(text),
                        "byte 0x%02X is not UTF-8: other XML tools reject the "
                        "file; the library keeps the byte as it is",
                        static_cast<unsigned char>(s_[i]));
          Report(&bytes_, i, text);
          n = 1;
        }
        Step(&i, n);
      }
    }
    Summarise(ampersands_, "bare \"&\"");
    Summarise(bytes_, "bytes that are not UTF-8");
    return findings_;
  }

 private:
  struct Kind {
    int count = 0;
    int last_line = 0;
  };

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

  void Report(Kind* kind, size_t at, const std::string& text) {
    ++kind->count;
    kind->last_line = line_;
    if (kind->count > kShownPerKind) return;
    findings_.push_back(
        {line_, false,
         "column " + std::to_string(at - line_start_ + 1) + ": " + text});
  }

  void Summarise(const Kind& kind, const char* what) {
    if (kind.count <= kShownPerKind) return;
    findings_.push_back({kind.last_line, false,
                         std::to_string(kind.count - kShownPerKind) + " more " +
                             what + " up to this line"});
  }

  const std::string& s_;
  int line_ = 1;
  size_t line_start_ = 0;
  Kind ampersands_;
  Kind bytes_;
  std::vector<Finding> findings_;
};

}  // namespace

std::vector<Finding> StrictXmlFindings(const std::string& content) {
  return Scanner(content).Run();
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
