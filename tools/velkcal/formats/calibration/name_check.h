// The checks of names: attributes and elements the format does not know
// (with the nearest known name), and what stands around the root element.
#ifndef VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_NAME_CHECK_H_
#define VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_NAME_CHECK_H_

#include <tinyxml2.h>

#include "tools/velkcal/formats/calibration/finding_list.h"

namespace velkcal {

// Attributes and child elements of `el` (the root when `root`) the format
// does not know, each with the nearest known name. An error where the
// readers then miss a name they need; a warning otherwise.
void CheckNames(const tinyxml2::XMLElement* el, bool root, FindingList* out);

// Text before the root element and anything but comments after it, which
// the library's parser passes over and strict XML tools refuse.
void CheckAroundRoot(const tinyxml2::XMLElement* root, FindingList* out);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_NAME_CHECK_H_
