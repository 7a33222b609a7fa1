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
#include "xmldb/shape_check.h"

namespace orv {

namespace {

constexpr char kTooLarge[] = "file too large";

// The piece of a regular file read and checked at a time.
constexpr size_t kCheckPieceSize = 64 * 1024;

struct FileCloser {
  void operator()(FILE* fp) const { std::fclose(fp); }
};

XmlLoadResult Refused(const char* why, const char** reason) {
  *reason = why;
  return XmlLoadResult::kRefused;
}

XmlLoadResult ParseResult(tinyxml2::XMLError error) {
  switch (error) {
    case tinyxml2::XML_SUCCESS:
      return XmlLoadResult::kLoaded;
    case tinyxml2::XML_ERROR_FILE_READ_ERROR:
      return XmlLoadResult::kUnreadable;
    default:
      return XmlLoadResult::kMalformed;
  }
}

// A regular file is read twice: once in pieces for the check, then by the
// parser into its own buffer, so the text is held in memory only once
// (the check's copy of a whole file cost a third of the load and its size
// again in memory). The second read comes from the page cache. A file
// rewritten in place between the two reads could bring unchecked bytes to
// the parser; the library's own writes replace files whole, and the parser
// itself limits the nesting it follows.
XmlLoadResult LoadRegularFile(FILE* fp, off_t file_size,
                              tinyxml2::XMLDocument* doc, const char** reason) {
  if (static_cast<unsigned long long>(file_size) > kMaxXmlFileSize)
    return Refused(kTooLarge, reason);
  std::unique_ptr<char[]> piece(new (std::nothrow) char[kCheckPieceSize]);
  if (piece == nullptr) return XmlLoadResult::kUnreadable;
  ShapeCheck check;
  size_t total = 0;
  while (!check.done()) {
    const size_t n = std::fread(piece.get(), 1, kCheckPieceSize, fp);
    if (n == 0) break;
    total += n;
    if (total > kMaxXmlFileSize) return Refused(kTooLarge, reason);
    if (const char* why = check.Feed(piece.get(), n))
      return Refused(why, reason);
  }
  if (std::ferror(fp)) return XmlLoadResult::kUnreadable;
  if (const char* why = check.Finish()) return Refused(why, reason);
  piece.reset();
  if (std::fseek(fp, 0, SEEK_SET) != 0) return XmlLoadResult::kUnreadable;
  return ParseResult(doc->LoadFile(fp));
}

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

// Anything else (a pipe, a device) cannot be read twice: its text is read
// whole, up to one byte past the bound, checked, then parsed from a copy.
XmlLoadResult LoadOtherFile(FILE* fp, tinyxml2::XMLDocument* doc,
                            const char** reason) {
  Buffer text;
  if (!text.Reserve(kCheckPieceSize)) return XmlLoadResult::kUnreadable;
  for (;;) {
    if (text.length == text.capacity) {
      if (text.length > kMaxXmlFileSize) break;
      if (!text.Reserve(std::min(text.length * 2, kMaxXmlFileSize + 1)))
        return XmlLoadResult::kUnreadable;
    }
    const size_t n = std::fread(text.data.get() + text.length, 1,
                                text.capacity - text.length, fp);
    if (n == 0) break;
    text.length += n;
  }
  if (std::ferror(fp)) return XmlLoadResult::kUnreadable;
  if (text.length > kMaxXmlFileSize) return Refused(kTooLarge, reason);
  ShapeCheck check;
  const char* why = check.Feed(text.data.get(), text.length);
  if (why == nullptr) why = check.Finish();
  if (why != nullptr) return Refused(why, reason);
  return ParseResult(doc->Parse(text.data.get(), text.length));
}

}  // namespace

XmlLoadResult LoadXmlFile(const char* device_path, tinyxml2::XMLDocument* doc,
                          const char** reason) {
  std::unique_ptr<FILE, FileCloser> fp(
      velk::platform::Fopen(device_path, "rb"));
  if (fp == nullptr) return XmlLoadResult::kUnreadable;
  struct stat st;
  if (fstat(fileno(fp.get()), &st) == 0 && S_ISREG(st.st_mode)) {
    return LoadRegularFile(fp.get(), st.st_size, doc, reason);
  }
  return LoadOtherFile(fp.get(), doc, reason);
}

}  // namespace orv
