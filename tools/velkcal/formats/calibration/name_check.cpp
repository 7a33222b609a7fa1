// Names the format does not know, and the text around the root.
#include "tools/velkcal/formats/calibration/name_check.h"

#include "tools/velkcal/formats/calibration/known_names.h"

namespace velkcal {

using tinyxml2::XMLAttribute;
using tinyxml2::XMLElement;
using tinyxml2::XMLText;

// Looks one level deep: the attributes of the element and the names of its direct children. What
// lies below is left to the calls made for those children, as in CheckFeature and CheckLutSet. An
// element without a row in the tables gives no findings here.
void CheckNames(const tinyxml2::XMLElement* el, bool root, FindingList* out) {
  const ElementNames* names = NamesOf(el->Name(), root);
  if (names == nullptr) return;
  // The root's row lists no attributes, so without this test each attribute of the root would be
  // reported as unknown.
  if (!root) {
    for (const XMLAttribute* a = el->FirstAttribute(); a; a = a->Next()) {
      const std::string name = a->Name();
      bool known = false;
      for (const char* k : names->attributes) known = known || name == k;
      if (known) continue;
      const std::string near = NearestName(name, names->attributes);
      if (near.empty()) {
        out->Warning(a->GetLineNum(), "unknown attribute " + Quote(name) +
                                          " of " + Quote(el->Name()) +
                                          ": the readers ignore it");
        continue;
      }
      std::string text = "unknown attribute " + Quote(name) +
                         " (did you mean " + Quote(near) + "?)";
      // With the right name also present nothing is lost: "ColourGamut" beside "ColorGamut" is
      // only a spare, so this stays a warning whatever the attribute.
      if (el->FindAttribute(near.c_str()) != nullptr) {
        out->Warning(a->GetLineNum(),
                     text + ": the readers ignore it and read " + Quote(near));
        continue;
      }
      // From here the known name is absent, so the finding says what its absence does.
      // "FeatureTyp" is near "FeatureType" and gives an error ending in "so the feature is filed
      // as type 0"; "Nane" is near "Name" and gives a warning.
      const std::string effect = WithoutAttribute(near);
      text += ": the readers ignore it";
      if (!effect.empty()) text += ", so " + effect;
      if (RequiredAttribute(near)) {
        out->Error(a->GetLineNum(), text);
      } else {
        out->Warning(a->GetLineNum(), text);
      }
    }
  }
  for (const XMLElement* c = el->FirstChildElement(); c;
       c = c->NextSiblingElement()) {
    const std::string name = c->Name();
    bool known = false;
    for (const char* k : names->children) known = known || name == k;
    if (known) continue;
    // A near miss is an error because a whole subtree is lost with it, as with "Featrue" for
    // "Feature". A name near nothing is taken as foreign content and only warned about.
    const std::string near = NearestName(name, names->children);
    if (near.empty()) {
      out->Warning(c->GetLineNum(), "unknown element " + Quote(name) +
                                        ": the readers ignore it");
    } else {
      out->Error(c->GetLineNum(), "unknown element " + Quote(name) +
                                      " (did you mean " + Quote(near) +
                                      "?): the readers ignore it and all it "
                                      "holds");
    }
  }
}

namespace {

// Text that is more than blanks between the top-level nodes.
bool IsText(const tinyxml2::XMLNode* n) {
  // ToText gives null for comments, declarations and elements, so those do not count as text.
  const XMLText* text = n->ToText();
  return text != nullptr &&
         std::string(text->Value()).find_first_not_of(" \t\r\n") !=
             std::string::npos;
}

}  // namespace

void CheckAroundRoot(const tinyxml2::XMLElement* root, FindingList* out) {
  // Walks backwards from the root and reports only the text nearest to it.
  for (const tinyxml2::XMLNode* n = root->PreviousSibling(); n;
       n = n->PreviousSibling()) {
    if (IsText(n)) {
      out->Warning(n->GetLineNum(),
                   "text before the root element: other XML tools reject the "
                   "file");
      // Leaves only this loop, since the nodes after the root still have to be looked at.
      break;
    }
  }
  // Stops at the first element or text that is not blank; comments are passed over. The two sides
  // of the root together give at most two findings.
  for (const tinyxml2::XMLNode* n = root->NextSibling(); n;
       n = n->NextSibling()) {
    if (n->ToElement() != nullptr) {
      out->Warning(n->GetLineNum(),
                   "a second top-level element " +
                       Quote(n->ToElement()->Name()) +
                       ": the readers ignore it, other XML tools reject the "
                       "file");
      return;
    }
    if (IsText(n)) {
      out->Warning(n->GetLineNum(),
                   "text after the root element: other XML tools reject the "
                   "file");
      return;
    }
  }
}

}  // namespace velkcal
