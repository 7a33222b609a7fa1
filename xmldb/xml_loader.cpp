// Loading a calibration file into a document, after checking its shape.
#include "xmldb/xml_loader.h"

#include <sys/stat.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/fs.h"

namespace orv {

namespace {

constexpr char kTooLarge[] = "file too large";
constexpr char kTooDeep[] = "elements nested too deeply";
constexpr char kBadCharRef[] = "bad numeric character reference";

constexpr unsigned long kMaxUnicode = 0x10FFFF;

bool StartsWith(const char* p, const char* end, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return static_cast<size_t>(end - p) >= n && std::memcmp(p, prefix, n) == 0;
}

// The position after the first `marker` at or after `p`, or `end`.
const char* SkipPast(const char* p, const char* end, const char* marker) {
  const size_t n = std::strlen(marker);
  while (static_cast<size_t>(end - p) >= n) {
    const void* hit = std::memchr(p, marker[0], static_cast<size_t>(end - p));
    if (hit == nullptr) return end;
    p = static_cast<const char*>(hit);
    if (static_cast<size_t>(end - p) >= n && std::memcmp(p, marker, n) == 0)
      return p + n;
    ++p;
  }
  return end;
}

bool IsAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
         (c >= 'A' && c <= 'Z');
}

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') v = c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v;
}

// Checks a reference starting at the '&' at `p`: false for a numeric one
// whose body is too long, or that is complete and names no Unicode
// character. A reference that is not complete is read as plain text.
bool CharRefAcceptable(const char* p, const char* end) {
  if (end - p < 2 || p[1] != '#') return true;
  const char* body = p + 2;
  const char* q = body;
  while (q < end && IsAlnum(*q)) ++q;
  const size_t length = static_cast<size_t>(q - body);
  if (length > kMaxCharRefLength) return false;
  if (q == end || *q != ';' || length == 0) return true;
  const int base = *body == 'x' ? 16 : 10;
  const char* digit = base == 16 ? body + 1 : body;
  if (digit == q) return true;
  unsigned long value = 0;
  for (; digit < q; ++digit) {
    const int v = DigitValue(*digit, base);
    if (v < 0) return true;  // not a number: read as plain text
    value = value * static_cast<unsigned long>(base) +
            static_cast<unsigned long>(v);
    if (value > kMaxUnicode) return false;
  }
  return true;
}

// Scans the markup the way the parser splits it (comments, CDATA,
// declarations and other "<!" constructs, end tags, start tags with quoted
// attribute values, text) and returns why the text is refused, or null.
// Malformed markup that the scan cannot follow is left to the parser.
const char* CheckShape(const char* p, const char* end) {
  int depth = 0;
  while (p < end) {
    const char c = *p;
    if (c == '\0') break;  // the parser stops here as well
    if (c == '&') {
      if (!CharRefAcceptable(p, end)) return kBadCharRef;
      ++p;
      continue;
    }
    if (c != '<') {
      ++p;
      continue;
    }
    if (StartsWith(p, end, "<!--")) {
      p = SkipPast(p + 4, end, "-->");
    } else if (StartsWith(p, end, "<![CDATA[")) {
      p = SkipPast(p + 9, end, "]]>");
    } else if (StartsWith(p, end, "<?")) {
      p = SkipPast(p + 2, end, "?>");
    } else if (StartsWith(p, end, "<!")) {
      p = SkipPast(p + 2, end, ">");
    } else if (StartsWith(p, end, "</")) {
      if (depth > 0) --depth;
      p = SkipPast(p + 2, end, ">");
    } else {
      const char* q = p + 1;
      char quote = '\0';
      for (; q < end; ++q) {
        const char t = *q;
        if (quote != '\0') {
          if (t == quote) {
            quote = '\0';
          } else if (t == '&' && !CharRefAcceptable(q, end)) {
            return kBadCharRef;
          }
        } else if (t == '"' || t == '\'') {
          quote = t;
        } else if (t == '>') {
          break;
        }
      }
      if (q == end) break;  // unterminated tag: the parser refuses it
      if (q[-1] != '/' && ++depth > kMaxXmlNestingDepth) return kTooDeep;
      p = q + 1;
    }
  }
  return nullptr;
}

struct FileCloser {
  void operator()(FILE* fp) const { std::fclose(fp); }
};

// Reads the whole file; false when it cannot be read. Sets `too_large`
// instead of reading past kMaxXmlFileSize.
bool ReadWholeFile(FILE* fp, std::string* buffer, bool* too_large) {
  struct stat st;
  size_t capacity = 64 * 1024;
  if (fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode)) {
    if (static_cast<unsigned long long>(st.st_size) > kMaxXmlFileSize) {
      *too_large = true;
      return true;
    }
    capacity = static_cast<size_t>(st.st_size) + 1;
  }
  size_t length = 0;
  try {
    buffer->resize(capacity);
    for (;;) {
      if (length == buffer->size()) {
        if (length > kMaxXmlFileSize) break;
        buffer->resize(std::min(length * 2, kMaxXmlFileSize + 1));
      }
      const size_t n =
          std::fread(&(*buffer)[length], 1, buffer->size() - length, fp);
      if (n == 0) break;
      length += n;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (std::ferror(fp)) return false;
  if (length > kMaxXmlFileSize) {
    *too_large = true;
    return true;
  }
  buffer->resize(length);
  return true;
}

}  // namespace

XmlLoadResult LoadXmlFile(const char* device_path, tinyxml2::XMLDocument* doc,
                          const char** reason) {
  std::unique_ptr<FILE, FileCloser> fp(
      velk::platform::Fopen(device_path, "rb"));
  if (fp == nullptr) return XmlLoadResult::kUnreadable;

  std::string text;
  bool too_large = false;
  if (!ReadWholeFile(fp.get(), &text, &too_large))
    return XmlLoadResult::kUnreadable;
  fp.reset();
  if (too_large) {
    *reason = kTooLarge;
    return XmlLoadResult::kRefused;
  }
  if (const char* why = CheckShape(text.data(), text.data() + text.size())) {
    *reason = why;
    return XmlLoadResult::kRefused;
  }
  if (doc->Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
    return XmlLoadResult::kMalformed;
  return XmlLoadResult::kLoaded;
}

}  // namespace orv
