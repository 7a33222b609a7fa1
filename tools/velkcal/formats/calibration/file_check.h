// Checks the text of a calibration file against the file format and its
// limits, and says what the library would make of each deviation.
//
// It parses with TinyXML-2 (the library's own parser, with the library's
// settings: entities processed, whitespace kept) because a finding needs a
// line number; the meaning of modes is left to the library.
#ifndef VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_FILE_CHECK_H_
#define VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_FILE_CHECK_H_

#include <string>
#include <vector>

#include "tools/velkcal/formats/calibration/finding.h"

namespace velkcal {

// The findings of one document, ordered by line.
std::vector<Finding> CheckCalibration(const std::string& content,
                                      FileKind kind);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_FILE_CHECK_H_
