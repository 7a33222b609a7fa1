// Loading a calibration file into a document, after checking its shape.
#include "xmldb/xml_loader.h"

#include <sys/stat.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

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
    // Text up to the next markup: searched with memchr, as the payloads
    // make up most of a file.
    const char* lt = static_cast<const char*>(
        std::memchr(p, '<', static_cast<size_t>(end - p)));
    if (lt == nullptr) lt = end;
    const char* nul = static_cast<const char*>(
        std::memchr(p, '\0', static_cast<size_t>(lt - p)));
    const char* text_end = nul != nullptr ? nul : lt;
    for (const char* amp = p;
         (amp = static_cast<const char*>(std::memchr(
              amp, '&', static_cast<size_t>(text_end - amp)))) != nullptr;
         ++amp) {
      if (!CharRefAcceptable(amp, end)) return kBadCharRef;
    }
    if (nul != nullptr || lt == end) break;  // the parser stops at a '\0'
    p = lt;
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

// A byte buffer that grows without initialising what it adds.
struct Buffer {
  std::unique_ptr<char[]> data;
  size_t capacity = 0;
  size_t length = 0;

  bool Reserve(size_t n) {
    if (n <= capacity) return true;
    std::unique_ptr<char[]> grown(new (std::nothrow) char[n]);
    if (grown == nullptr) return false;
    if (length > 0) std::memcpy(grown.get(), data.get(), length);
    data = std::move(grown);
    capacity = n;
    return true;
  }
};

// Reads the whole file; false when it cannot be read. Sets `too_large`
// instead of reading past kMaxXmlFileSize.
bool ReadWholeFile(FILE* fp, Buffer* buffer, bool* too_large) {
  struct stat st;
  size_t capacity = 64 * 1024;
  if (fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode)) {
    if (static_cast<unsigned long long>(st.st_size) > kMaxXmlFileSize) {
      *too_large = true;
      return true;
    }
    capacity = static_cast<size_t>(st.st_size) + 1;  // + 1 to see the end
  }
  if (!buffer->Reserve(capacity)) return false;
  for (;;) {
    if (buffer->length == buffer->capacity) {
      if (buffer->length > kMaxXmlFileSize) break;
      if (!buffer->Reserve(std::min(buffer->length * 2, kMaxXmlFileSize + 1)))
        return false;
    }
    const size_t n = std::fread(buffer->data.get() + buffer->length, 1,
                                buffer->capacity - buffer->length, fp);
    if (n == 0) break;
    buffer->length += n;
  }
  if (std::ferror(fp)) return false;
  if (buffer->length > kMaxXmlFileSize) *too_large = true;
  return true;
}

}  // namespace

XmlLoadResult LoadXmlFile(const char* device_path, tinyxml2::XMLDocument* doc,
                          const char** reason) {
  std::unique_ptr<FILE, FileCloser> fp(
      velk::platform::Fopen(device_path, "rb"));
  if (fp == nullptr) return XmlLoadResult::kUnreadable;

  Buffer text;
  bool too_large = false;
  if (!ReadWholeFile(fp.get(), &text, &too_large))
    return XmlLoadResult::kUnreadable;
  fp.reset();
  if (too_large) {
    *reason = kTooLarge;
    return XmlLoadResult::kRefused;
  }
  const char* begin = text.data.get();
  if (const char* why = CheckShape(begin, begin + text.length)) {
    *reason = why;
    return XmlLoadResult::kRefused;
  }
  if (doc->Parse(begin, text.length) != tinyxml2::XML_SUCCESS)
    return XmlLoadResult::kMalformed;
  return XmlLoadResult::kLoaded;
}

}  // namespace orv
