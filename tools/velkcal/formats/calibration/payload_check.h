// The checks of what carries bytes: a "Feature" with its payload text, and
// a LUT set ("Luts" and its "Lut" elements) with their packet texts.
#ifndef VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_PAYLOAD_CHECK_H_
#define VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_PAYLOAD_CHECK_H_

#include <tinyxml2.h>

#include <cstdint>

#include "tools/velkcal/formats/calibration/finding_list.h"

namespace velkcal {

// Checks one "Feature"; returns its type as the reader takes it.
uint32_t CheckFeature(const tinyxml2::XMLElement* feature, FindingList* out);

// Checks a "Luts" element (a mode's or the file's).
void CheckLutSet(const tinyxml2::XMLElement* luts, FindingList* out);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_PAYLOAD_CHECK_H_
