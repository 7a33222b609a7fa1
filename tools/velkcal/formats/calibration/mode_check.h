// The checks of one "Mode" element: its id for the file's kind, its
// attributes and colour words, its features and its LUT set.
#ifndef VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_MODE_CHECK_H_
#define VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_MODE_CHECK_H_

#include <tinyxml2.h>

#include "tools/velkcal/formats/calibration/finding_list.h"

namespace velkcal {

void CheckMode(const tinyxml2::XMLElement* mode, FileKind kind,
               FindingList* out);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_MODE_CHECK_H_
