// The line index of a document's modes.
#include "tools/velkcal/check/mode_lines.h"

#include <tinyxml2.h>

#include <cstdlib>

namespace velkcal {

// Parses the document text and notes line numbers per mode, in document order, so that a mode's
// index in the result is its position among the "Mode" children of the first "Disp_Modes". A text
// that does not parse, or has no such list, gives an empty vector, so callers must check an index
// before using it. AttributeLine then looks up one mode's entry.
std::vector<ModeLines> IndexModes(const std::string& content) {
  std::vector<ModeLines> modes;
  tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  if (doc.Parse(content.data(), content.size()) != tinyxml2::XML_SUCCESS) {
    return modes;
  }
  const tinyxml2::XMLElement* root = doc.RootElement();
  const tinyxml2::XMLElement* list =
      root != nullptr ? root->FirstChildElement("Disp_Modes") : nullptr;
  if (list == nullptr) return modes;
  for (const tinyxml2::XMLElement* m = list->FirstChildElement("Mode"); m;
       m = m->NextSiblingElement("Mode")) {
    ModeLines lines;
    lines.line = m->GetLineNum();
    for (const tinyxml2::XMLAttribute* a = m->FirstAttribute(); a;
         a = a->Next()) {
      lines.attributes[a->Name()] = a->GetLineNum();
    }
    for (const tinyxml2::XMLElement* f = m->FirstChildElement("Feature"); f;
         f = f->NextSiblingElement("Feature")) {
      const char* type = f->Attribute("FeatureType");
      // A feature without a type counts as type 0. strtoul stops at the first character that is no
      // digit, so "3x" gives 3 and "abc" gives 0.
      unsigned t = type != nullptr
                       ? static_cast<unsigned>(std::strtoul(type, nullptr, 10))
                       : 0u;
      lines.features[t] = f->GetLineNum();
    }
    modes.push_back(lines);
  }
  return modes;
}

int AttributeLine(const ModeLines& mode, const std::string& name) {
  auto it = mode.attributes.find(name);
  return it != mode.attributes.end() ? it->second : mode.line;
}

}  // namespace velkcal
