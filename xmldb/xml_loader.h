// Loading a calibration file into a document, with the cheap checks that
// keep hostile or broken files from exhausting the stack or the memory.
#ifndef VELK_XMLDB_XML_LOADER_H_
#define VELK_XMLDB_XML_LOADER_H_

#include <cstddef>

#include "xmldb/load_bounds.h"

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

}  // namespace orv

#endif  // VELK_XMLDB_XML_LOADER_H_
