// Loading a calibration file into a document, checked as it is read.
#include "xmldb/xml_loader.h"

#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/fs.h"
#include "xmldb/markup_tokenizer.h"

namespace orv {

namespace {

constexpr char kTooLarge[] = "file too large";
constexpr char kNotRegular[] = "not a regular file";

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

// The file as the parser reads it: one regular file, read once, each piece
// checked by the tokenizer before the parser gets it, so that the parser
// sees exactly the bytes the check has passed. Nothing beyond the size
// taken before the read is delivered, however the file grows meanwhile.
//
// XMLDocument::LoadFile(FILE*) reads one byte, seeks to the end, asks the
// position (the size), seeks back to the start and reads that many bytes.
// A read from the start after the first byte starts the check afresh; a
// read from anywhere else than where the check stands is refused.
struct CheckedSource {
  int fd = -1;
  long long size = 0;
  long long position = 0;  // of the next read
  long long checked = 0;   // bytes from the start through the tokenizer
  MarkupTokenizer tokenizer;
  MarkupFault fault = MarkupFault::kNone;
  bool finished = false;  // the whole text was checked

  static ssize_t Read(void* cookie, char* buf, size_t size);
  // The offset type is the C library's own (off64_t or off_t).
  template <typename Offset>
  static int Seek(void* cookie, Offset* offset, int whence);
};

ssize_t CheckedSource::Read(void* cookie, char* buf, size_t size) {
  auto* s = static_cast<CheckedSource*>(cookie);
  if (s->fault != MarkupFault::kNone) {
    errno = EINVAL;
    return -1;
  }
  if (s->position != s->checked) {
    if (s->position != 0) {
      errno = ESPIPE;
      return -1;
    }
    s->tokenizer = MarkupTokenizer();
    s->checked = 0;
    s->finished = false;
  }
  const auto left = static_cast<unsigned long long>(s->size - s->position);
  const size_t want = left < size ? static_cast<size_t>(left) : size;
  size_t done = 0;
  while (done < want) {
    // The parser asks for the whole file at once; read and check it in
    // pieces that stay in the cache between the two.
    const size_t piece = want - done < kPieceSize ? want - done : kPieceSize;
    const ssize_t n = ReadAt(s->fd, buf + done, piece, s->position);
    if (n < 0 && done == 0) return -1;
    if (n <= 0) break;  // a file cut short ends early: a short read
    s->position += n;
    s->checked += n;
    MarkupFault fault = s->tokenizer.Feed(buf + done, static_cast<size_t>(n));
    if (fault == MarkupFault::kNone && s->checked == s->size) {
      fault = s->tokenizer.Finish();
      s->finished = true;
    }
    if (fault != MarkupFault::kNone) {
      // The parser gets a read error and never parses the text.
      s->fault = fault;
      errno = EINVAL;
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

template <typename Offset>
int CheckedSource::Seek(void* cookie, Offset* offset, int whence) {
  auto* s = static_cast<CheckedSource*>(cookie);
  long long base;
  switch (whence) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = s->position;
      break;
    case SEEK_END:
      base = s->size;
      break;
    default:
      errno = EINVAL;
      return -1;
  }
  if (*offset < -base || *offset > s->size - base) {
    errno = EINVAL;
    return -1;
  }
  s->position = base + *offset;
  *offset = s->position;
  return 0;
}

}  // namespace

ssize_t ReadAt(int fd, char* buf, size_t size, long long offset) {
  ssize_t n;
  do {
    n = ::pread(fd, buf, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n;
}

RegularFile::RegularFile(const char* device_path, const char** reason) {
  fd = velk::platform::OpenForReading(device_path);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    verdict = XmlLoadResult::kUnreadable;
  } else if (!S_ISREG(st.st_mode)) {
    // A FIFO would block the reader (and the service's lock) until a
    // writer came; a device or a directory is no calibration file either.
    verdict = Refused(kNotRegular, reason);
  } else if (static_cast<unsigned long long>(st.st_size) > kMaxXmlFileSize) {
    verdict = Refused(kTooLarge, reason);
  } else {
    size = st.st_size;
    opened = true;
  }
}

RegularFile::~RegularFile() {
  if (fd >= 0) ::close(fd);
}

XmlLoadResult FaultResult(MarkupFault fault, const char** reason) {
  if (ParserRefusesToo(fault)) return XmlLoadResult::kMalformed;
  return Refused(MarkupFaultText(fault), reason);
}

XmlLoadResult LoadXmlFile(const char* device_path, tinyxml2::XMLDocument* doc,
                          const char** reason) {
  const RegularFile file(device_path, reason);
  if (!file.opened) return file.verdict;

  CheckedSource source;
  source.fd = file.fd;
  source.size = file.size;
  cookie_io_functions_t io = {};
  io.read = &CheckedSource::Read;
  io.seek = &CheckedSource::Seek;
  // The C library reads a stream of ours through its buffer only, in pieces
  // of the buffer's size: a larger one than its own costs fewer calls, and
  // is small enough to stay in the cache from the read to the check and on
  // to the parser's copy.
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kPieceSize]);
  if (buffer == nullptr) return XmlLoadResult::kUnreadable;
  FILE* fp = fopencookie(&source, "r", io);
  if (fp == nullptr) return XmlLoadResult::kUnreadable;
  setvbuf(fp, buffer.get(), _IOFBF, kPieceSize);
  const tinyxml2::XMLError error = doc->LoadFile(fp);
  std::fclose(fp);

  if (source.fault != MarkupFault::kNone)
    return FaultResult(source.fault, reason);
  // Parsed text that did not all pass the check is never taken.
  if (error == tinyxml2::XML_SUCCESS && !source.finished) {
    doc->Clear();
    return XmlLoadResult::kUnreadable;
  }
  return ParseResult(error);
}

XmlLoadResult LoadXmlFileWithoutFirstElementContent(const char* device_path,
                                                    tinyxml2::XMLDocument* doc,
                                                    const char** reason) {
  const RegularFile file(device_path, reason);
  if (!file.opened) return file.verdict;

  // The whole text, read once and checked piece by piece as it comes in.
  const size_t length = static_cast<size_t>(file.size);
  std::unique_ptr<char[]> text(new (std::nothrow) char[length + 1]);
  if (text == nullptr) return XmlLoadResult::kUnreadable;
  MarkupTokenizer tokenizer;
  MarkupFault fault = MarkupFault::kNone;
  size_t done = 0;
  while (done < length && fault == MarkupFault::kNone) {
    const size_t piece =
        length - done < kPieceSize ? length - done : kPieceSize;
    const ssize_t n =
        ReadAt(file.fd, text.get() + done, piece, static_cast<long long>(done));
    // An error, or a file cut short since it was measured.
    if (n <= 0) return XmlLoadResult::kUnreadable;
    fault = tokenizer.Feed(text.get() + done, static_cast<size_t>(n));
    done += static_cast<size_t>(n);
  }
  if (fault == MarkupFault::kNone) fault = tokenizer.Finish();
  if (fault != MarkupFault::kNone) return FaultResult(fault, reason);
  text[length] = '\0';

  // What the parser is given is the checked text with the content of the
  // first element cut out, so that its bytes are never parsed. Whatever
  // the tokenizer accepts, the parser loads, but for nesting beyond the
  // parser's own bound: such a text is parsed whole, and the parser
  // refuses it.
  size_t parsed = length;
  unsigned long long begin = 0;
  unsigned long long end = 0;
  const bool cut = tokenizer.max_depth() + kParserNestingLevelsAboveElements <
                       static_cast<size_t>(TINYXML2_MAX_ELEMENT_DEPTH) &&
                   tokenizer.FirstElementContent(&begin, &end);
  if (cut) {
    std::memmove(text.get() + begin, text.get() + end,
                 length - static_cast<size_t>(end));
    parsed = length - static_cast<size_t>(end - begin);
  }
  const XmlLoadResult result = ParseResult(doc->Parse(text.get(), parsed));
  // Should a parser ever count nesting otherwise and load a text parsed
  // whole, the first element is still left without its content.
  if (!cut && result == XmlLoadResult::kLoaded &&
      doc->FirstChildElement() != nullptr) {
    doc->FirstChildElement()->DeleteChildren();
  }
  return result;
}

}  // namespace orv
