// The calibration-file checker.
#include "tools/velkcal/check/file_check.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "tools/velkcal/check/known_names.h"
#include "tools/velkcal/check/xml_text.h"

namespace velkcal {

namespace {

using tinyxml2::XMLAttribute;
using tinyxml2::XMLElement;
using tinyxml2::XMLText;

// Limits of the format.
constexpr int32_t kMaxNumModes = 999;
// Types 0 to 29 are accepted. The comparison is unsigned, so a negative type lands above the limit
// too. The messages below spell this and the other limits out as literal numbers, so a changed
// constant needs its message changed with it.
constexpr uint32_t kMaxFeatureType = 29;
constexpr uint32_t kMaxNumFeatures = 29;
// In bytes, not hex digits: a payload of exactly 122023 bytes passes, and its text is then 244046
// digits long.
constexpr uint32_t kMaxPayload = 122023;
constexpr int32_t kMinNumLuts = 1;
constexpr int32_t kMaxNumLuts = 999;
constexpr uint32_t kMaxPackets = 122023;
// Two digits make a byte, so a packet is 16 bytes.
constexpr size_t kPacketHexDigits = 32;
// Also the length to which mode names are cut before they are compared for duplicates.
constexpr size_t kKeptTextLength = 255;

// The id ranges are inclusive at both ends: 999 is still generic, 1000 and 1999 are factory ids,
// and 2000 is the first app id.
constexpr int32_t kMaxGenericId = 999;
constexpr int32_t kMinFactoryId = 1000;
constexpr int32_t kMaxFactoryId = 1999;
constexpr int32_t kMinAppId = 2000;

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// An attribute read the way the library reads numbers: the leading decimal
// number (blanks and a sign allowed), 0 when there is none, cut to 32 bits.
struct Number {
  // While this is false the other fields keep their zero values, so Signed() and Unsigned() give
  // 0. Callers that treat a missing attribute differently from a written 0 must test it first.
  bool present = false;
  int line = 0;
  std::string text;
  // The value before the cut to 32 bits. Its sign lets Negative() tell "-1" from "4294967295",
  // which are the same number once cut.
  int64_t wide = 0;
  bool clean = false;  // the whole text is a plain 32-bit decimal number

  int32_t Signed() const {
    // Keeps the low 32 bits: 4294967295 becomes -1 and 4294967296 becomes 0.
    return static_cast<int32_t>(static_cast<uint32_t>(wide));
  }
  uint32_t Unsigned() const { return static_cast<uint32_t>(wide); }
};

// An optional minus and then at least one digit. The empty text, "-", "+5" and " 5" fail although
// strtoll takes the last two; leading zeros pass.
bool PlainDecimal(const std::string& s) {
  size_t start = !s.empty() && s[0] == '-' ? 1 : 0;
  if (start == s.size()) return false;
  for (size_t i = start; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// Text without a leading number gives 0, and "12abc" gives 12; both are left with clean false, so
// the caller can report what the number reads as. A missing attribute returns the default Number.
Number ReadNumber(const XMLElement* el, const char* name) {
  Number n;
  const XMLAttribute* a = el->FindAttribute(name);
  if (a == nullptr) return n;
  n.present = true;
  n.line = a->GetLineNum();
  n.text = a->Value();
  // strtoll sets errno on overflow but does not reset it on success, so an ERANGE left by an
  // earlier call would pass for an overflow here.
  errno = 0;
  long long v = std::strtoll(n.text.c_str(), nullptr, 10);
  bool overflow = errno == ERANGE;
  // On overflow strtoll returns the nearest 64-bit limit, so twenty nines are stored as
  // 9223372036854775807, and Signed() then gives -1.
  n.wide = v;
  // The range runs from the lowest signed to the highest unsigned 32-bit value because the same
  // Number serves signed and unsigned attributes.
  n.clean = !overflow && PlainDecimal(n.text) && v >= INT32_MIN &&
            v <= static_cast<long long>(UINT32_MAX);
  return n;
}

// The text the readers take for a payload: the element's first child when
// it is text.
const XMLText* PayloadText(const XMLElement* el) {
  const tinyxml2::XMLNode* child = el->FirstChild();
  // A comment or an element in first place gives null even when text follows it; CheckPayload then
  // treats the payload as missing.
  return child != nullptr ? child->ToText() : nullptr;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
         (c >= 'A' && c <= 'F');
}

// The match is exact and case-sensitive: "HDR" is not "hdr".
bool OneOf(const std::string& s, std::initializer_list<const char*> words) {
  for (const char* w : words) {
    if (s == w) return true;
  }
  return false;
}

// Walks the parsed tree from the root down and collects findings as it goes. The checks append in
// whatever order suits them, and Run sorts at the end. Findings are not cleared between runs, so a
// Checker serves one document.
class Checker {
 public:
  explicit Checker(FileKind kind) : kind_(kind) {}

  // The first four tests return a single finding, because without a parsed root there is nothing
  // for the later checks to walk. After them a finding no longer stops the run, so one pass
  // reports problems from the whole file.
  std::vector<Finding> Run(const std::string& content) {
    if (content.empty()) {
      Error(1, "not well-formed XML: the file is empty");
      return findings_;
    }
    // Tested ahead of the parser, so that binary data gets this one plain verdict instead of a
    // syntax error.
    if (LooksBinary(content)) {
      Error(1, "not XML (binary data)");
      return findings_;
    }
    // The document owns its nodes, so the element pointers handed to the checks are valid only
    // until Run returns. Findings therefore hold copies of the names and values they quote.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(content.data(), content.size()) != tinyxml2::XML_SUCCESS) {
      Error(std::max(1, doc.ErrorLineNum()),
            std::string("not well-formed XML: ") + ParseError(doc));
      return findings_;
    }
    const XMLElement* root = doc.RootElement();
    // A text of nothing but comments or a declaration parses without an error and still has no
    // element.
    if (root == nullptr) {
      Error(1, "no root element");
      return findings_;
    }
    for (Finding& f : StrictXmlFindings(content)) {
      findings_.push_back(std::move(f));
    }
    AfterRoot(root);
    // The flag marks the root, whose own attributes are not compared with the known names; its
    // children are.
    UnknownNames(root, true);
    const XMLElement* modes = root->FirstChildElement("Disp_Modes");
    if (modes == nullptr) {
      Warning(root->GetLineNum(),
              "no \"Disp_Modes\" element: the file holds no modes");
    } else {
      CheckModes(modes);
      // Repeated elements are reported but not looked into, since their contents have no effect on
      // the readers.
      for (const XMLElement* e = modes->NextSiblingElement("Disp_Modes"); e;
           e = e->NextSiblingElement("Disp_Modes")) {
        Warning(e->GetLineNum(),
                "another \"Disp_Modes\" element: only the first is read");
      }
    }
    const XMLElement* luts = root->FirstChildElement("Luts");
    if (luts != nullptr) {
      CheckLutSet(luts);
      for (const XMLElement* e = luts->NextSiblingElement("Luts"); e;
           e = e->NextSiblingElement("Luts")) {
        Warning(e->GetLineNum(),
                "another top-level \"Luts\" element: only the first is read");
      }
    }
    // Checks report out of line order: "DefaultMode" is judged after the modes although it stands
    // on the element before them. The stable sort keeps findings of the same line in the order
    // they were made.
    std::stable_sort(
        findings_.begin(), findings_.end(),
        [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return findings_;
  }

 private:
  // The parser's verdict in plain words, its own code in parentheses.
  static std::string ParseError(const tinyxml2::XMLDocument& doc) {
    // Stands for the error codes without a case below; the parser's own code name added at the end
    // still tells them apart.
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
      case tinyxml2::XML_ERROR_PARSING:
        words = "the text ends inside an element (cut short?)";
        break;
      default:
        break;
    }
    return std::string(words) + " (" + doc.ErrorName() + ")";
  }

  // Strict XML has one root element and nothing but comments and blanks
  // after it; the library's parser takes the first element and goes on.
  void AfterRoot(const XMLElement* root) {
    // The root is the first top-level element, so no element can come before it and text is the
    // one thing to look for. The walk goes backwards, so the text nearest the root is the one
    // reported.
    for (const tinyxml2::XMLNode* n = root->PreviousSibling(); n;
         n = n->PreviousSibling()) {
      const XMLText* text = n->ToText();
      if (text != nullptr &&
          std::string(text->Value()).find_first_not_of(" \t\r\n") !=
              std::string::npos) {
        Warning(n->GetLineNum(),
                "text before the root element: other XML tools reject the "
                "file");
        // Leaves this loop but not the method: what follows the root still has to be looked at.
        break;
      }
    }
    for (const tinyxml2::XMLNode* n = root->NextSibling(); n;
         n = n->NextSibling()) {
      // The first element or non-blank text after the root ends the search, so a file with many
      // extra elements gets one finding here.
      if (n->ToElement() != nullptr) {
        Warning(n->GetLineNum(),
                "a second top-level element \"" +
                    std::string(n->ToElement()->Name()) +
                    "\": the readers ignore it, other XML tools reject the "
                    "file");
        return;
      }
      const XMLText* text = n->ToText();
      if (text != nullptr &&
          std::string(text->Value()).find_first_not_of(" \t\r\n") !=
              std::string::npos) {
        Warning(n->GetLineNum(),
                "text after the root element: other XML tools reject the "
                "file");
        return;
      }
    }
  }

  // Attributes and child elements the format does not know, with the
  // nearest known name. An error where the readers then miss a name they
  // need; a warning otherwise.
  void UnknownNames(const XMLElement* el, bool root) {
    const ElementNames* names = NamesOf(el->Name(), root);
    // An element without a table of known names has nothing to be compared with.
    if (names == nullptr) return;
    if (!root) {
      for (const XMLAttribute* a = el->FirstAttribute(); a; a = a->Next()) {
        const std::string name = a->Name();
        bool known = false;
        for (const char* k : names->attributes) known = known || name == k;
        if (known) continue;
        const std::string near = NearestName(name, names->attributes);
        // An empty result means that no known name is close enough to suggest.
        if (near.empty()) {
          Warning(a->GetLineNum(), "unknown attribute " + Quote(name) +
                                       " of \"" + el->Name() +
                                       "\": the readers ignore it");
          continue;
        }
        std::string text = "unknown attribute " + Quote(name) +
                           " (did you mean " + Quote(near) + "?)";
        // The rightly spelled attribute is there as well, so the readers lose nothing by the
        // misspelled one, and a warning is enough even for a required name.
        if (el->FindAttribute(near.c_str()) != nullptr) {
          Warning(a->GetLineNum(),
                  text + ": the readers ignore it and read " + Quote(near));
          continue;
        }
        // Adds what the readers do without the attribute that was probably meant, where there is
        // something to say. Whether that attribute is required decides between error and warning.
        const std::string effect = WithoutAttribute(near);
        text += ": the readers ignore it";
        if (!effect.empty()) text += ", so " + effect;
        if (RequiredAttribute(near)) {
          Error(a->GetLineNum(), text);
        } else {
          Warning(a->GetLineNum(), text);
        }
      }
    }
    // Looks one level down and does not recurse. CheckModes, CheckMode, CheckFeature and
    // CheckLutSet call this method for their own elements, so a new level of the format needs its
    // own call.
    for (const XMLElement* c = el->FirstChildElement(); c;
         c = c->NextSiblingElement()) {
      const std::string name = c->Name();
      bool known = false;
      for (const char* k : names->children) known = known || name == k;
      if (known) continue;
      const std::string near = NearestName(name, names->children);
      if (near.empty()) {
        Warning(c->GetLineNum(),
                "unknown element " + Quote(name) + ": the readers ignore it");
      } else {
        // An error in each case, because the whole subtree is lost. The checks below find elements
        // by exact name, so a misspelled "Mode" is also missing from the count that CheckModes
        // holds against "NumModes".
        Error(c->GetLineNum(), "unknown element " + Quote(name) +
                                   " (did you mean " + Quote(near) +
                                   "?): the readers ignore it and all it "
                                   "holds");
      }
    }
  }

  // A negative text in an unsigned attribute reads as a huge number.
  static std::string Negative(const Number& n) {
    // Both results leave the sentence open for the caller's " above ...". For a limit of 29, "40"
    // gives " is above 29", and "-1" gives " is negative: it reads as 4294967295, which is above
    // 29".
    if (n.wide >= 0) return " is";
    return " is negative: it reads as " + std::to_string(n.Unsigned()) +
           ", which is";
  }

  void Error(int line, std::string text) {
    findings_.push_back({line, true, std::move(text)});
  }
  void Warning(int line, std::string text) {
    findings_.push_back({line, false, std::move(text)});
  }

  // A number that is not written plainly reads as something the writer of
  // the file may not have meant.
  void WarnUnclean(const Number& n, const char* name) {
    // A missing attribute passes silently here; callers to whom absence matters report it
    // themselves.
    if (n.present && !n.clean) {
      Warning(n.line, Quote(name) + " " + Quote(n.text) + " reads as " +
                          std::to_string(n.Signed()));
    }
  }

  void CheckFlag(const XMLElement* el, const char* name) {
    Number n = ReadNumber(el, name);
    // The word "true" has no leading number, so it reads as 0 and is reported as false.
    if (n.present && !n.clean) {
      Warning(n.line, Quote(name) + " " + Quote(n.text) + " reads as " +
                          (n.Signed() != 0 ? "true" : "false") +
                          " (flags are the numbers 0 and 1)");
    }
  }

  // Counts the modes against "NumModes", then checks them one by one while noting their ids, and
  // judges "DefaultMode" last, when the ids are known.
  void CheckModes(const XMLElement* modes) {
    UnknownNames(modes, false);
    std::vector<const XMLElement*> list;
    for (const XMLElement* m = modes->FirstChildElement("Mode"); m;
         m = m->NextSiblingElement("Mode")) {
      list.push_back(m);
    }
    const int count = static_cast<int>(list.size());
    Number num = ReadNumber(modes, "NumModes");
    // With neither "NumModes" nor a "Mode" nothing is lost, so that case stays silent.
    if (!num.present) {
      if (count > 0) {
        Error(modes->GetLineNum(),
              "no \"NumModes\": the readers see none of the " +
                  std::to_string(count) + " \"Mode\" elements");
      }
    } else {
      WarnUnclean(num, "NumModes");
      int32_t n = num.Signed();
      if (n < 0) {
        Error(num.line, "\"NumModes\" " + std::to_string(n) +
                            " is negative: the modes cannot be read");
      } else if (n > kMaxNumModes) {
        Error(num.line, "\"NumModes\" " + std::to_string(n) +
                            " is above 999: the mode list is refused");
      }
      // Separate from the range test above, so both can report. The warning about empty modes is
      // held to valid counts, as a refused list is not filled up: 5 with 3 elements warns of 2
      // empty modes, while 2000 with 3 elements gives just the range error.
      if (n >= 0 && count > n) {
        Error(num.line, "\"NumModes\" " + std::to_string(n) +
                            " is smaller than the number of \"Mode\" "
                            "elements (" +
                            std::to_string(count) + ")");
      } else if (n >= 0 && n <= kMaxNumModes && count < n) {
        Warning(num.line, "\"NumModes\" " + std::to_string(n) +
                              " is larger than the number of \"Mode\" "
                              "elements (" +
                              std::to_string(count) + "): the readers add " +
                              std::to_string(n - count) + " empty modes");
      }
    }

    // Each map goes from a value to the line where it was first seen. emplace leaves an existing
    // entry alone, so a third duplicate still points to the first.
    std::map<int32_t, int> id_lines;
    std::map<std::string, int> name_lines;
    for (const XMLElement* m : list) {
      CheckMode(m);
      Number id = ReadNumber(m, "ModeID");
      // A mode without an id is not entered: CheckModeId has warned about it, and several such
      // modes are not reported as duplicates of id 0.
      if (id.present) {
        auto seen = id_lines.emplace(id.Signed(), id.line);
        if (!seen.second) {
          Error(id.line, "duplicate mode id " + std::to_string(id.Signed()) +
                             " (first at line " +
                             std::to_string(seen.first->second) + ")");
        }
      }
      const XMLAttribute* name = m->FindAttribute("Name");
      // Names are compared in user files alone, and after the cut to 255: two names that first
      // differ at the 256th character count as the same.
      if (kind_ == FileKind::kUser && name != nullptr) {
        std::string kept =
            std::string(name->Value()).substr(0, kKeptTextLength);
        auto seen = name_lines.emplace(kept, name->GetLineNum());
        if (!seen.second) {
          Warning(name->GetLineNum(),
                  "duplicate mode name " + Quote(kept) + " (first at line " +
                      std::to_string(seen.first->second) + ")");
        }
      }
    }

    Number def = ReadNumber(modes, "DefaultMode");
    WarnUnclean(def, "DefaultMode");
    // The value -1 is accepted without a mode of that id. This test must stay after the loop,
    // which fills id_lines.
    if (def.present && def.Signed() != -1 &&
        id_lines.count(def.Signed()) == 0) {
      Warning(def.line, "\"DefaultMode\" " + std::to_string(def.Signed()) +
                            " names no mode of the file");
    }
  }

  void CheckModeId(const XMLElement* m) {
    Number id = ReadNumber(m, "ModeID");
    if (!id.present) {
      Warning(m->GetLineNum(),
              "\"Mode\" without \"ModeID\": read as mode 0, and a read of any "
              "single mode id finds this one");
      return;
    }
    WarnUnclean(id, "ModeID");
    int32_t v = id.Signed();
    std::string text = std::to_string(v);
    // Which end of the range matters depends on the kind of file: both ends for factory ids, the
    // lower for app ids, the upper for generic ones.
    switch (kind_) {
      case FileKind::kFactory:
        if (v < kMinFactoryId || v > kMaxFactoryId) {
          Error(id.line, "factory mode id " + text +
                             " is outside 1000 to 1999: it is never merged");
        }
        break;
      case FileKind::kUser:
        if (v < kMinAppId) {
          Warning(id.line, "app mode id " + text +
                               " is below 2000: the user storage cannot "
                               "change or remove it");
        }
        break;
      case FileKind::kGeneric:
        if (v > kMaxGenericId) {
          Warning(id.line, "generic mode id " + text +
                               " is above 999: it is never merged");
        }
        break;
    }
  }

  void CheckText(const XMLElement* m, const char* name) {
    const XMLAttribute* a = m->FindAttribute(name);
    if (a == nullptr) return;
    // Counts bytes of the decoded value: "&amp;" counts as one, a letter outside ASCII as two or
    // more.
    size_t len = std::strlen(a->Value());
    if (len > kKeptTextLength) {
      Warning(a->GetLineNum(), Quote(name) + " has " + std::to_string(len) +
                                   " characters: the readers keep 255");
    }
  }

  // These findings concern what is lost when the file is written again, not whether it can be
  // read, so they are warnings.
  void CheckWords(const XMLElement* m) {
    const XMLAttribute* range = m->FindAttribute("DynamicRange");
    if (range != nullptr && !OneOf(range->Value(), {"hdr", "sdr"})) {
      Warning(range->GetLineNum(),
              "\"DynamicRange\" " + Quote(range->Value()) +
                  " is not \"hdr\" or \"sdr\": the writer drops it");
    }
    const XMLAttribute* gamut = m->FindAttribute("ColorGamut");
    if (gamut != nullptr &&
        !OneOf(gamut->Value(), {"native", "srgb", "dcip3", "display_p3"})) {
      Warning(gamut->GetLineNum(),
              "\"ColorGamut\" " + Quote(gamut->Value()) +
                  " is not \"native\", \"srgb\", \"dcip3\" or "
                  "\"display_p3\": the writer drops it");
    }
    const XMLAttribute* quality = m->FindAttribute("PictureQuality");
    // False for a missing and for an empty attribute. Just the empty one is reported by itself,
    // but either makes a "RenderIntent" useless.
    bool has_quality = quality != nullptr && quality->Value()[0] != '\0';
    if (quality != nullptr && !has_quality) {
      Warning(quality->GetLineNum(),
              "empty \"PictureQuality\": the writer drops it");
    }
    Number intent = ReadNumber(m, "RenderIntent");
    WarnUnclean(intent, "RenderIntent");
    if (intent.present && !has_quality) {
      Warning(intent.line,
              "\"RenderIntent\" without \"PictureQuality\": the writer "
              "drops it");
    } else if (intent.present && intent.Signed() < 0) {
      Warning(intent.line, "\"RenderIntent\" " +
                               std::to_string(intent.Signed()) +
                               " is negative: the writer drops it");
    }
  }

  void CheckMode(const XMLElement* m) {
    UnknownNames(m, false);
    CheckModeId(m);
    // Compared as unsigned, so the one upper limit also catches negative counts. Out of range is
    // an error because a single such mode costs the readers every mode of the file.
    Number features = ReadNumber(m, "NumOfFeatures");
    if (!features.present) {
      Error(m->GetLineNum(),
            "\"Mode\" without \"NumOfFeatures\": the mode is rejected, and "
            "no mode of the file is read");
    } else if (features.Unsigned() > kMaxNumFeatures) {
      Error(features.line, "\"NumOfFeatures\" " + features.text +
                               Negative(features) +
                               " above 29: the mode is rejected, and no "
                               "mode of the file is read");
    } else {
      WarnUnclean(features, "NumOfFeatures");
    }
    for (const char* flag : {"IsDefaultMode", "IsAppMode", "IsMerge"}) {
      CheckFlag(m, flag);
    }
    for (const char* n :
         {"DisplayID", "WhitePoint", "EValue", "BValue", "RValue"}) {
      WarnUnclean(ReadNumber(m, n), n);
    }
    // The words that CheckWords compares with fixed lists are measured here too, so an overlong
    // "DynamicRange" draws two warnings.
    for (const char* t :
         {"Name", "DynamicRange", "ColorGamut", "PictureQuality"}) {
      CheckText(m, t);
    }
    CheckWords(m);

    // Line of the first feature of each type. A feature without "FeatureType" comes back from
    // CheckFeature as type 0, so it clashes with a real type 0 feature.
    std::map<uint32_t, int> type_lines;
    for (const XMLElement* f = m->FirstChildElement("Feature"); f;
         f = f->NextSiblingElement("Feature")) {
      uint32_t type = CheckFeature(f);
      // Such a type has already drawn an error and has no slot that two features could compete
      // for.
      if (type > kMaxFeatureType) continue;
      auto seen = type_lines.emplace(type, f->GetLineNum());
      if (!seen.second) {
        Warning(f->GetLineNum(), "another feature of type " +
                                     std::to_string(type) + " (first at line " +
                                     std::to_string(seen.first->second) +
                                     "): the later one takes the slot");
      }
    }
    const XMLElement* luts = m->FirstChildElement("Luts");
    if (luts != nullptr) {
      CheckLutSet(luts);
      for (const XMLElement* e = luts->NextSiblingElement("Luts"); e;
           e = e->NextSiblingElement("Luts")) {
        Warning(e->GetLineNum(),
                "another \"Luts\" element in the mode: only one is read");
      }
    }
  }

  // Checks a payload text against the number of bytes it must hold.
  void CheckPayload(const XMLElement* el, uint64_t bytes, const char* what) {
    const XMLText* text = PayloadText(el);
    std::string value = text != nullptr ? text->Value() : "";
    // Covers an element without children, one whose first child is not text, and an empty text.
    // With 0 bytes expected that is just right; otherwise it is a warning, since the readers fill
    // in zeros.
    if (value.empty()) {
      if (bytes > 0) {
        Warning(el->GetLineNum(), std::string("no ") + what + " text: the " +
                                      std::to_string(bytes) +
                                      " bytes read as zeros");
      }
      return;
    }
    // text cannot be null here: a null text gave an empty value, which returned above.
    int line = text->GetLineNum();
    // Whitespace is kept by the parser and counts as characters. For 2 bytes, "0A 0B" is 5
    // characters where 4 are needed, and the loop below then also reports the blank as character
    // 3.
    if (value.size() != 2 * bytes) {
      Error(line, std::string(what) + " text has " +
                      std::to_string(value.size()) + " characters, " +
                      std::to_string(bytes) + " bytes need exactly " +
                      std::to_string(2 * bytes) + " hex digits");
    }
    // Runs even after a wrong length, as both faults may be present, and stops at the first bad
    // character so that one payload does not flood the list.
    for (size_t i = 0; i < value.size(); ++i) {
      if (!IsHexDigit(value[i])) {
        int at = line + static_cast<int>(
                            std::count(value.begin(), value.begin() + i, '\n'));
        char buf[80];
        // The position counts from 1. The cast keeps a byte above 0x7F at two digits: 0xe9, not
        // 0xffffffe9. The code is printed instead of the character, which may be unprintable.
        std::snprintf(buf, sizeof(buf),
                      " text: character %zu (0x%02x) is not a hex digit", i + 1,
                      static_cast<unsigned char>(value[i]));
        Error(at, what + std::string(buf));
        break;
      }
    }
  }

  // Returns the feature type as the reader takes it.
  uint32_t CheckFeature(const XMLElement* f) {
    UnknownNames(f, false);
    Number type = ReadNumber(f, "FeatureType");
    // A missing "DataSize" counts as 0 bytes, so a payload text next to it is reported as too
    // long.
    Number size = ReadNumber(f, "DataSize");
    if (!type.present) {
      Warning(f->GetLineNum(),
              "\"Feature\" without \"FeatureType\": filed as type 0");
    } else if (type.Unsigned() > kMaxFeatureType) {
      Error(type.line, "\"FeatureType\" " + type.text + Negative(type) +
                           " above 29: the mode is rejected, and no mode "
                           "of the file is read");
    } else {
      WarnUnclean(type, "FeatureType");
    }
    const XMLAttribute* disable = f->FindAttribute("Disable");
    bool ignored = false;
    // Read by the parser's own boolean rule, unlike the flags of CheckFlag: the words "true" and
    // "false" are valid here. The call is made for its success result; the value itself is not
    // needed.
    if (disable != nullptr &&
        !tinyxml2::XMLUtil::ToBool(disable->Value(), &ignored)) {
      Warning(disable->GetLineNum(), "\"Disable\" " + Quote(disable->Value()) +
                                         " is not a boolean: reads as false");
    }
    if (size.present && size.Unsigned() > kMaxPayload) {
      Error(size.line, "\"DataSize\" " + size.text + Negative(size) +
                           " above 122023: the mode is rejected, and no "
                           "mode of the file is read");
      // The payload is not compared with a size that is refused anyway. The type is still
      // returned, so that CheckMode can look for duplicates.
      return type.Unsigned();
    }
    WarnUnclean(size, "DataSize");
    CheckPayload(f, size.Unsigned(), "payload");
    return type.Unsigned();
  }

  // Serves both the top-level set and the set inside a mode; the rules are the same.
  void CheckLutSet(const XMLElement* luts) {
    UnknownNames(luts, false);
    Number num = ReadNumber(luts, "NumLuts");
    // This is 0 when the attribute is missing, so presence is tested first to give that case its
    // own message.
    int32_t n = num.Signed();
    if (!num.present) {
      Error(luts->GetLineNum(),
            "\"Luts\" without \"NumLuts\": the LUT set is refused");
    } else if (n < kMinNumLuts || n > kMaxNumLuts) {
      Error(num.line, "\"NumLuts\" " + std::to_string(n) +
                          " is outside 1 to 999: the LUT set is refused");
    } else {
      WarnUnclean(num, "NumLuts");
    }
    int index = 0;
    int pcc_line = 0;
    // The index advances in the loop header, so skipped "Lut" elements count towards "NumLuts" as
    // well.
    for (const XMLElement* l = luts->FirstChildElement("Lut"); l;
         l = l->NextSiblingElement("Lut"), ++index) {
      // Equality makes this fire once, at the first element too many: with "NumLuts" 2 the third
      // "Lut" has index 2. A count out of range was reported above and is not compared.
      if (num.present && n >= kMinNumLuts && n <= kMaxNumLuts && index == n) {
        Error(l->GetLineNum(), "more \"Lut\" elements than \"NumLuts\" " +
                                   std::to_string(n) +
                                   ": the reader stops with an error here");
      }
      UnknownNames(l, false);
      Number type = ReadNumber(l, "Type");
      // A missing type is not the same as type 0 here: the element is skipped, whereas a "Feature"
      // without a type is filed as 0.
      if (!type.present) {
        Warning(l->GetLineNum(), "\"Lut\" without \"Type\": skipped");
        continue;
      }
      WarnUnclean(type, "Type");
      if (type.Signed() != 0) {
        Warning(type.line, "\"Lut\" of type " + std::to_string(type.Signed()) +
                               ": skipped (only type 0, the PCC LUT, is read)");
        continue;
      }
      Number packets = ReadNumber(l, "NumPackets");
      if (!packets.present) {
        Warning(l->GetLineNum(), "PCC \"Lut\" without \"NumPackets\": skipped");
        continue;
      }
      if (pcc_line != 0) {
        Warning(l->GetLineNum(), "another PCC \"Lut\" (first at line " +
                                     std::to_string(pcc_line) +
                                     "): the later one replaces it");
      }
      pcc_line = l->GetLineNum();
      if (packets.Unsigned() > kMaxPackets) {
        Error(packets.line, "\"NumPackets\" " + packets.text +
                                Negative(packets) +
                                " above 122023: the LUT set is refused");
        continue;
      }
      WarnUnclean(packets, "NumPackets");
      // 2 packets are 32 bytes and need 64 hex digits. The product is formed in 64 bits, the width
      // CheckPayload takes. With 0 packets, text of whatever length is an error.
      CheckPayload(l, uint64_t{packets.Unsigned()} * (kPacketHexDigits / 2),
                   "packet");
    }
  }

  // Selects the id range in CheckModeId and turns on the duplicate name check in CheckModes; the
  // other checks are the same for the three kinds.
  FileKind kind_;
  std::vector<Finding> findings_;
};

}  // namespace

std::vector<Finding> CheckCalibration(const std::string& content,
                                      FileKind kind) {
  // A new Checker for each call, so no findings carry over from one document to the next.
  Checker checker(kind);
  return checker.Run(content);
}

}  // namespace velkcal
