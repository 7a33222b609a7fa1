// Loading a calibration file into a document, with the cheap checks that
// keep hostile or broken files from exhausting the stack or the memory.
#ifndef VELK_XMLDB_XML_LOADER_H_
#define VELK_XMLDB_XML_LOADER_H_

#include <cstddef>

namespace tinyxml2 {
class XMLDocument;
}

namespace orv {

// Files above this size are not read at all. A mode with every feature of
// a panel is about 320 KB of text (the 3D LUT alone is 236 KB), so the
// largest panels, of 256 modes, have files of about 81 MB; the bound admits
// those with room to spare and refuses a file of 100 MB or more before
// reading it, so that a stray file cannot take the device's memory.
constexpr size_t kMaxXmlFileSize = size_t{96} << 20;

enum class XmlLoadResult {
  kLoaded,      // parsed into the document
  kUnreadable,  // missing or could not be read
  kRefused,     // too large, too deeply nested or a bad character reference
  kMalformed,   // not well-formed XML, or empty
};

// Reads the file at the device path `device_path` through the platform file
// layer, checks its size and its markup (ShapeCheck) and parses it into
// `doc` (whose previous content is cleared by the parse). For kRefused,
// `reason` receives a short static text saying why.
XmlLoadResult LoadXmlFile(const char* device_path, tinyxml2::XMLDocument* doc,
                          const char** reason);

}  // namespace orv

#endif  // VELK_XMLDB_XML_LOADER_H_
