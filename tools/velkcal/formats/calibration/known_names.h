// The element and attribute names of the calibration format, and the
// nearest of them to a name the format does not know: a misspelt
// "ColourGamut" is not an error of the XML, the readers just never see it.
#ifndef VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_KNOWN_NAMES_H_
#define VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_KNOWN_NAMES_H_

#include <string>
#include <vector>

namespace velkcal {

// What the format knows of one element.
struct ElementNames {
  const char* element;
  std::vector<const char*> attributes;
  std::vector<const char*> children;
};

// The known names of "Disp_Modes", "Mode", "Feature", "Luts", "Lut" and of
// the root (any name; only its children are known); null for another
// element.
const ElementNames* NamesOf(const std::string& element, bool root);

// The known name nearest to `name` (letter case aside, or at most two
// edits away), or "" when none is near.
std::string NearestName(const std::string& name,
                        const std::vector<const char*>& known);

// What the readers do when an attribute is absent, as the end of a
// sentence ("the feature is filed as type 0"); "" when nothing noteworthy.
const char* WithoutAttribute(const std::string& attribute);

// True for the attributes without which the readers refuse or misread the
// element (its id, counts, type and size).
bool RequiredAttribute(const std::string& attribute);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_KNOWN_NAMES_H_
