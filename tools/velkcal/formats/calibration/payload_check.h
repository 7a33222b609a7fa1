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

// The payload bytes the library allocates for the "Feature" children of a
// "Mode" element, and for a LUT set: the declared sizes, zero-filled when
// there is no text (one above the largest counts 0: it is refused alone).
uint64_t FeaturePayload(const tinyxml2::XMLElement* mode);
uint64_t LutPayload(const tinyxml2::XMLElement* luts);

// An error at `line` when a read that allocates `bytes` is above the
// library's bound on one read; `fate` says what the library then refuses.
void CheckReadPayload(int line, uint64_t bytes, const char* what,
                      const char* fate, FindingList* out);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_PAYLOAD_CHECK_H_
