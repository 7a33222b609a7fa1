// The calibration-file checker: the document as a whole and its mode list;
// the checks of a mode, of payloads and of names have their own files.
#include "tools/velkcal/formats/calibration/file_check.h"

#include <tinyxml2.h>

#include <algorithm>
#include <map>
#include <string>

#include "tools/velkcal/formats/calibration/format_limits.h"
#include "tools/velkcal/formats/calibration/mode_check.h"
#include "tools/velkcal/formats/calibration/name_check.h"
#include "tools/velkcal/formats/calibration/payload_check.h"
#include "tools/velkcal/formats/calibration/xml_text.h"

namespace velkcal {

namespace {

using tinyxml2::XMLAttribute;
using tinyxml2::XMLElement;

// The parser's verdict in plain words, its own code in parentheses.
std::string ParseErrorWords(const tinyxml2::XMLDocument& doc) {
  const char* words = "not readable";
  switch (doc.ErrorID()) {
    case tinyxml2::XML_ERROR_PARSING_ELEMENT:
      words = "a malformed element";
      break;
    case tinyxml2::XML_ERROR_PARSING_ATTRIBUTE:
      words = "a malformed attribute (values are quoted)";
      break;
    case tinyxml2::XML_ERROR_PARSING_TEXT:
      words = "unexpected text";
      break;
    case tinyxml2::XML_ERROR_PARSING_CDATA:
      words = "a malformed CDATA section";
      break;
    case tinyxml2::XML_ERROR_PARSING_COMMENT:
      words = "a comment that does not end";
      break;
    case tinyxml2::XML_ERROR_PARSING_DECLARATION:
      words = "a malformed declaration";
      break;
    case tinyxml2::XML_ERROR_PARSING_UNKNOWN:
      words = "a markup the parser does not know";
      break;
    case tinyxml2::XML_ERROR_EMPTY_DOCUMENT:
      words = "no element at all";
      break;
    case tinyxml2::XML_ERROR_MISMATCHED_ELEMENT:
      words = "an end tag that does not match its start tag";
      break;
    case tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED:
      words = "elements nested too deeply";
      break;
    case tinyxml2::XML_ERROR_PARSING:
      words = "the text ends inside an element (cut short?)";
      break;
    // A code without words of its own keeps "not readable"; the parser's name for it is still
    // appended below.
    default:
      break;
  }
  return std::string(words) + " (" + doc.ErrorName() + ")";
}

// Compares the declared count with the elements present, then the payload of the modes that are
// read, then each mode, and last the default. The default has to wait, because it is looked up
// among the ids that the loop over the modes collects.
void CheckModes(const XMLElement* modes, FileKind kind, FindingList* out) {
  CheckNames(modes, false, out);
  std::vector<const XMLElement*> list;
  for (const XMLElement* m = modes->FirstChildElement("Mode"); m;
       m = m->NextSiblingElement("Mode")) {
    list.push_back(m);
  }
  const int count = static_cast<int>(list.size());
  Number num = ReadNumber(modes, "NumModes");
  if (!num.present) {
    // An empty list without a count loses nothing, so only a list with elements is an error.
    if (count > 0) {
      out->Error(modes->GetLineNum(),
                 "no \"NumModes\": the readers see none of the " +
                     std::to_string(count) + " \"Mode\" elements");
    }
  } else {
    out->WarnUnclean(num, "NumModes");
    int32_t n = num.Signed();
    if (n < 0) {
      // The limit is subtracted from n rather than added to count; n is not negative here, so this
      // cannot overflow. With 2 elements, 1001 passes (1001 - 999 = 2) and 1002 is refused.
      out->Error(num.line, "\"NumModes\" " + std::to_string(n) +
                               " is negative: the modes cannot be read");
    } else if (n - kMaxNumModes > count) {
      // ReadModes fills a list of the declared size, so it refuses a count
      // that the elements leave more than 999 default modes short of.
      out->Error(num.line, "\"NumModes\" " + std::to_string(n) +
                               " is more than 999 above the number of "
                               "\"Mode\" elements (" +
                               std::to_string(count) +
                               "): the modes cannot be read");
    } else if (n > kMaxNumModes) {
      out->Error(num.line, "\"NumModes\" " + std::to_string(n) +
                               " is above 999: the modes are read, but their "
                               "summaries (the user storage's list) are "
                               "refused");
    }
    // Tested apart from the limits above, so one count can earn two errors: 1000 declared for 1200
    // elements is both above 999 and too small.
    if (n >= 0 && count > n) {
      out->Error(num.line, "\"NumModes\" " + std::to_string(n) +
                               " is smaller than the number of \"Mode\" "
                               "elements (" +
                               std::to_string(count) + ")");
    } else if (n >= 0 && n - kMaxNumModes <= count && count < n) {
      // Reached only when the gap is small enough for the modes to be read; a wider gap already
      // has its error above. With 5 declared and 3 elements, the text speaks of 2 empty modes.
      out->Warning(num.line, "\"NumModes\" " + std::to_string(n) +
                                 " is larger than the number of \"Mode\" "
                                 "elements (" +
                                 std::to_string(count) + "): the readers add " +
                                 std::to_string(n - count) + " empty modes");
    }
  }

  // The sign is tested before the cast to size_t below, where a negative count would turn into a
  // huge one.
  if (num.present && num.Signed() > 0) {
    uint64_t payload = 0;
    // Only modes within the declared count add to the payload: with 2 declared and 5 elements, the
    // features of the first 2 are summed.
    const size_t read =
        std::min(list.size(), static_cast<size_t>(num.Signed()));
    for (size_t i = 0; i < read; ++i) payload += FeaturePayload(list[i]);
    CheckReadPayload(modes->GetLineNum(), payload, "the modes' features",
                     "no mode of the file is read", out);
  }

  // Each map holds the line where an id or name was first seen. A failed emplace leaves that entry
  // alone, so a third duplicate also points to the first line and not to the second.
  std::map<int32_t, int> id_lines;
  std::map<std::string, int> name_lines;
  // Goes over every element, including those past the declared count, so their ids also take part
  // in the duplicate and default checks.
  for (const XMLElement* m : list) {
    CheckMode(m, kind, out);
    Number id = ReadNumber(m, "ModeID");
    if (id.present) {
      auto seen = id_lines.emplace(id.Signed(), id.line);
      if (!seen.second) {
        out->Error(id.line, "duplicate mode id " + std::to_string(id.Signed()) +
                                " (first at line " +
                                std::to_string(seen.first->second) + ")");
      }
    }
    const XMLAttribute* name = m->FindAttribute("Name");
    if (kind == FileKind::kUser && name != nullptr) {
      // Names are compared after the cut to kKeptTextLength, so two long names that differ only
      // beyond it count as duplicates. This applies to user files only.
      std::string kept = std::string(name->Value()).substr(0, kKeptTextLength);
      auto seen = name_lines.emplace(kept, name->GetLineNum());
      if (!seen.second) {
        out->Warning(name->GetLineNum(),
                     "duplicate mode name " + Quote(kept) + " (first at line " +
                         std::to_string(seen.first->second) + ")");
      }
    }
  }

  Number def = ReadNumber(modes, "DefaultMode");
  out->WarnUnclean(def, "DefaultMode");
  // -1 is accepted without a matching mode. An absent attribute is not reported here either.
  if (def.present && def.Signed() != -1 && id_lines.count(def.Signed()) == 0) {
    out->Warning(def.line, "\"DefaultMode\" " + std::to_string(def.Signed()) +
                               " names no mode of the file");
  }
}

// Runs the checks from the coarsest to the finest. Empty, binary or unparsable content, or a
// document without a root, ends the run with that single finding, since the later steps need a
// parsed tree.
std::vector<Finding> Run(const std::string& content, FileKind kind) {
  FindingList list;
  FindingList* out = &list;
  if (content.empty()) {
    out->Error(1, "not well-formed XML: the file is empty");
    return list.findings();
  }
  if (LooksBinary(content)) {
    out->Error(1, "not XML (binary data)");
    return list.findings();
  }
  tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  if (doc.Parse(content.data(), content.size()) != tinyxml2::XML_SUCCESS) {
    out->Error(std::max(1, doc.ErrorLineNum()),
               std::string("not well-formed XML: ") + ParseErrorWords(doc));
    return list.findings();
  }
  // Parsing can succeed without any element, as with a document that holds only a comment, so the
  // root is tested separately.
  const XMLElement* root = doc.RootElement();
  if (root == nullptr) {
    out->Error(1, "no root element");
    return list.findings();
  }
  bool refused = false;
  for (Finding& f : StrictXmlFindings(content, &refused)) {
    list.findings().push_back(std::move(f));
  }
  // A refusal by the strict pass ends the run before any mode or table is checked; what that pass
  // found is still put in line order.
  if (refused) {
    SortFindings(&list.findings());
    return list.findings();
  }
  CheckAroundRoot(root, out);
  CheckNames(root, true, out);
  const XMLElement* modes = root->FirstChildElement("Disp_Modes");
  if (modes == nullptr) {
    out->Warning(root->GetLineNum(),
                 "no \"Disp_Modes\" element: the file holds no modes");
  } else {
    CheckModes(modes, kind, out);
    // Further lists get a warning each, but their modes are not checked, because they are not
    // read.
    for (const XMLElement* e = modes->NextSiblingElement("Disp_Modes"); e;
         e = e->NextSiblingElement("Disp_Modes")) {
      out->Warning(e->GetLineNum(),
                   "another \"Disp_Modes\" element: only the first is read");
    }
  }
  const XMLElement* luts = root->FirstChildElement("Luts");
  // A missing "Luts" element gives no finding, unlike a missing "Disp_Modes".
  if (luts != nullptr) {
    CheckLutSet(luts, out);
    for (const XMLElement* e = luts->NextSiblingElement("Luts"); e;
         e = e->NextSiblingElement("Luts")) {
      out->Warning(
          e->GetLineNum(),
          "another top-level \"Luts\" element: only the first is read");
    }
  }
  list.Finish();
  // The checks add findings by topic, not by position: the strict pass covers the whole text
  // before the first mode is looked at. Only this sort gives the line order that callers get.
  SortFindings(&list.findings());
  return list.findings();
}

}  // namespace

std::vector<Finding> CheckCalibration(const std::string& content,
                                      FileKind kind) {
  return Run(content, kind);
}

}  // namespace velkcal
