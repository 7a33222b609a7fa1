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

}  // namespace orv

#endif  // VELK_XMLDB_XML_LOADER_H_
