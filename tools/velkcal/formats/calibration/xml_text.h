// What TinyXML-2 accepts but stricter XML tools refuse. The calibration
// files are also edited and checked with standard XML tools, which stop at
// a bare "&", at bytes that are not UTF-8, or at anything after the root
// element; the library reads such a file, so these are warnings, each with
// its line and column. Numeric character references the library refuses
// (not digits ended by ';', or naming a character XML does not allow), and
// a bare "&" that the parser would read as another character, are errors.
#ifndef VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_XML_TEXT_H_
#define VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_XML_TEXT_H_

#include <string>
#include <vector>

#include "tools/velkcal/formats/calibration/finding.h"

namespace velkcal {

// The findings about the raw bytes of a document that TinyXML-2 parses.
// `refused`: whether a reference or a bare "&" makes the library refuse
// the file; then its texts must not be read through the parser,
// which could take time in the square of their length.
std::vector<Finding> StrictXmlFindings(const std::string& content,
                                       bool* refused);

// True when the bytes are not text at all (NUL bytes, or mostly control
// characters): such a file is not XML, whatever a parser says of it.
bool LooksBinary(const std::string& content);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_XML_TEXT_H_
