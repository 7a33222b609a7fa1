// Loading a calibration file into a document, with the cheap checks that
// keep hostile or broken files from exhausting the stack or the memory.
#ifndef VELK_XMLDB_XML_LOADER_H_
#define VELK_XMLDB_XML_LOADER_H_

#include <sys/types.h>

#include <cstddef>

#include "xmldb/load_bounds.h"
#include "xmldb/markup_tokenizer.h"

namespace tinyxml2 {
class XMLDocument;
}

namespace orv {

enum class XmlLoadResult {
  kLoaded,      // parsed into the document
  kUnreadable,  // missing or could not be read
  kRefused,     // not a regular file, beyond a bound of load_bounds.h, a
                // bad character reference or markup XML does not allow
  kMalformed,   // not well-formed XML, or empty
};

// Reads the regular file at the device path `device_path` once, through the
// platform file layer, and parses it into `doc` (whose previous content is
// cleared by the parse), after checking its size and, piece by piece as the
// parser reads it, its markup (MarkupTokenizer). For kRefused, `reason`
// receives a short static text saying why.
XmlLoadResult LoadXmlFile(const char* device_path, tinyxml2::XMLDocument* doc,
                          const char** reason);

// The same verdict as LoadXmlFile on the same file, for an edit that
// replaces what the first element holds: the text is read and checked
// whole, then parsed without the content of its first element, which then
// has no children. Everything outside that content (declaration, comments,
// the first element's own tag and attributes, what follows it) is in the
// document as LoadXmlFile would put it there.
XmlLoadResult LoadXmlFileWithoutFirstElementContent(const char* device_path,
                                                    tinyxml2::XMLDocument* doc,
                                                    const char** reason);

// What the loaders and the streaming reader of Init share.

// The piece of a file read and checked at a time.
constexpr size_t kPieceSize = 64 * 1024;

// Up to `size` bytes of `fd` from `offset`, as pread gives them, read
// again when a signal interrupts the read.
ssize_t ReadAt(int fd, char* buf, size_t size, long long offset);

// The file at a device path, opened for one read and closed when this
// goes: `opened` with its descriptor and size, or not with the verdict (for
// kRefused with `reason` set).
struct RegularFile {
  RegularFile(const char* device_path, const char** reason);
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  int fd = -1;
  long long size = 0;
  bool opened = false;
  XmlLoadResult verdict = XmlLoadResult::kUnreadable;
};

// The verdict on a text the tokenizer refused.
XmlLoadResult FaultResult(MarkupFault fault, const char** reason);

}  // namespace orv

#endif  // VELK_XMLDB_XML_LOADER_H_
