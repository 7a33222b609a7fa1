// One mode's attributes, words, features and LUTs.
#include "tools/velkcal/formats/calibration/mode_check.h"

#include <cstring>
#include <map>
#include <string>

#include "tools/velkcal/formats/calibration/format_limits.h"
#include "tools/velkcal/formats/calibration/name_check.h"
#include "tools/velkcal/formats/calibration/payload_check.h"
#include "tools/velkcal/support/quoting.h"

namespace velkcal {

namespace {

using tinyxml2::XMLAttribute;
using tinyxml2::XMLElement;

// Compares contents exactly, so "HDR" does not match "hdr", and an empty value matches none of the
// words passed here.
bool OneOf(const std::string& s, std::initializer_list<const char*> words) {
  for (const char* w : words) {
    if (s == w) return true;
  }
  return false;
}

// Tests the id against the range of the file's kind. Only a factory id out of range is an error;
// for the other kinds it is a warning.
void CheckModeId(const XMLElement* m, FileKind kind, FindingList* out) {
  Number id = ReadNumber(m, "ModeID");
  if (!id.present) {
    out->Warning(
        m->GetLineNum(),
        "\"Mode\" without \"ModeID\": read as mode 0, and a read of any "
        "single mode id finds this one");
    return;
  }
  out->WarnUnclean(id, "ModeID");
  // The ranges are tested on the signed reading. "4294967295" is clean but compares as -1, which
  // passes the generic limit and falls below the user minimum.
  int32_t v = id.Signed();
  std::string text = std::to_string(v);
  switch (kind) {
    case FileKind::kFactory:
      if (v < kMinFactoryId || v > kMaxFactoryId) {
        out->Error(id.line, "factory mode id " + text +
                                " is outside 1000 to 1999: it is never merged");
      }
      break;
    case FileKind::kUser:
      if (v < kMinAppId) {
        out->Warning(id.line, "app mode id " + text +
                                  " is below 2000: the user storage cannot "
                                  "change or remove it");
      }
      break;
    case FileKind::kGeneric:
      if (v > kMaxGenericId) {
        out->Warning(id.line, "generic mode id " + text +
                                  " is above 999: it is never merged");
      }
      break;
  }
}

void CheckText(const XMLElement* m, const char* name, FindingList* out) {
  const XMLAttribute* a = m->FindAttribute(name);
  if (a == nullptr) return;
  // strlen counts bytes, so a letter that takes two bytes in UTF-8 counts twice. A value of 255
  // bytes passes and one of 256 is reported.
  size_t len = std::strlen(a->Value());
  if (len > kKeptTextLength) {
    out->Warning(a->GetLineNum(), Quote(name) + " has " + std::to_string(len) +
                                      " characters: the readers keep 255");
  }
  // A reference such as &#10; puts a control character in the text, which
  // a terminal or a log would show as a line or a move of its own.
  const std::string value = a->Value();
  // Only the first control byte is reported, with its position counted from 0. Escaping it keeps
  // the finding itself on one line.
  const size_t at = FirstControlByte(value);
  if (at != std::string::npos) {
    out->Warning(a->GetLineNum(), Quote(name) +
                                      " has a control character at byte " +
                                      std::to_string(at) + ": shown as " +
                                      Escaped(value.substr(at, 1)));
  }
}

void CheckWords(const XMLElement* m, FindingList* out) {
  const XMLAttribute* range = m->FindAttribute("DynamicRange");
  if (range != nullptr && !OneOf(range->Value(), {"hdr", "sdr"})) {
    out->Warning(range->GetLineNum(),
                 "\"DynamicRange\" " + Quote(range->Value()) +
                     " is not \"hdr\" or \"sdr\": the writer drops it");
  }
  const XMLAttribute* gamut = m->FindAttribute("ColorGamut");
  if (gamut != nullptr &&
      !OneOf(gamut->Value(), {"native", "srgb", "dcip3", "display_p3"})) {
    out->Warning(gamut->GetLineNum(),
                 "\"ColorGamut\" " + Quote(gamut->Value()) +
                     " is not \"native\", \"srgb\", \"dcip3\" or "
                     "\"display_p3\": the writer drops it");
  }
  const XMLAttribute* quality = m->FindAttribute("PictureQuality");
  // An empty "PictureQuality" counts as absent from here on, so a "RenderIntent" beside it is
  // reported as well.
  bool has_quality = quality != nullptr && quality->Value()[0] != '\0';
  if (quality != nullptr && !has_quality) {
    out->Warning(quality->GetLineNum(),
                 "empty \"PictureQuality\": the writer drops it");
  }
  Number intent = ReadNumber(m, "RenderIntent");
  out->WarnUnclean(intent, "RenderIntent");
  // The missing quality is tested first, so a negative intent without a quality gives one finding
  // about the drop and not two.
  if (intent.present && !has_quality) {
    out->Warning(intent.line,
                 "\"RenderIntent\" without \"PictureQuality\": the writer "
                 "drops it");
  } else if (intent.present && intent.Signed() < 0) {
    out->Warning(intent.line, "\"RenderIntent\" " +
                                  std::to_string(intent.Signed()) +
                                  " is negative: the writer drops it");
  }
}

}  // namespace

// Runs the checks from the mode's own attributes down to its features and LUTs. No finding ends
// the run early, so one pass shows the faults of the whole mode. Findings are added in the order
// of the checks, not of the lines.
void CheckMode(const XMLElement* m, FileKind kind, FindingList* out) {
  CheckNames(m, false, out);
  CheckModeId(m, kind, out);
  // The count is compared unsigned, so "-1" reads as 4294967295 and fails the limit, while 0 and
  // 29 pass. WarnUnclean runs only for a count within the limit, which keeps one number from
  // getting two findings.
  Number features = ReadNumber(m, "NumOfFeatures");
  if (!features.present) {
    out->Error(m->GetLineNum(),
               "\"Mode\" without \"NumOfFeatures\": the mode is rejected, and "
               "no mode of the file is read");
  } else if (features.Unsigned() > kMaxNumFeatures) {
    out->Error(features.line, "\"NumOfFeatures\" " + features.text +
                                  FindingList::Negative(features) +
                                  " above 29: the mode is rejected, and no "
                                  "mode of the file is read");
  } else {
    out->WarnUnclean(features, "NumOfFeatures");
  }
  for (const char* flag : {"IsDefaultMode", "IsAppMode", "IsMerge"}) {
    out->WarnFlag(m, flag);
  }
  // For these only the way the number is written matters; no range is tested here.
  for (const char* n :
       {"DisplayID", "WhitePoint", "EValue", "BValue", "RValue"}) {
    out->WarnUnclean(ReadNumber(m, n), n);
  }
  for (const char* t :
       {"Name", "DynamicRange", "ColorGamut", "PictureQuality"}) {
    CheckText(m, t, out);
  }
  CheckWords(m, out);

  // Maps a feature type to the line of the first feature that has it.
  std::map<uint32_t, int> type_lines;
  for (const XMLElement* f = m->FirstChildElement("Feature"); f;
       f = f->NextSiblingElement("Feature")) {
    uint32_t type = CheckFeature(f, out);
    // CheckFeature has already reported a type out of range, and such a feature has no slot to
    // compete for. A feature without a type comes back as 0, so it does collide with another one
    // of type 0.
    if (type > kMaxFeatureType) continue;
    // emplace leaves an existing entry alone, so a third feature of the same type is still told
    // the line of the first.
    auto seen = type_lines.emplace(type, f->GetLineNum());
    if (!seen.second) {
      out->Warning(f->GetLineNum(),
                   "another feature of type " + std::to_string(type) +
                       " (first at line " + std::to_string(seen.first->second) +
                       "): the later one takes the slot");
    }
  }
  const XMLElement* luts = m->FirstChildElement("Luts");
  // This sum is for reading the mode with all it holds; CheckLutSet below tests the LUTs again on
  // their own. Features and LUTs that each stay under the bound can therefore still fail together.
  CheckReadPayload(m->GetLineNum(),
                   FeaturePayload(m) + (luts != nullptr ? LutPayload(luts) : 0),
                   "the mode's features and LUTs", "the mode is not read alone",
                   out);
  if (luts != nullptr) {
    CheckLutSet(luts, out);
    // Further sets get this warning alone; their attributes and LUTs are not checked, and their
    // bytes are not in the sum above.
    for (const XMLElement* e = luts->NextSiblingElement("Luts"); e;
         e = e->NextSiblingElement("Luts")) {
      out->Warning(e->GetLineNum(),
                   "another \"Luts\" element in the mode: only one is read");
    }
  }
}

}  // namespace velkcal
