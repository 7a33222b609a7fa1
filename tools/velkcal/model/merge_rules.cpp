// The merge rules, worded for the person who edits the files.
#include "tools/velkcal/model/merge_rules.h"

#include <cstring>
#include <vector>

#include "tools/velkcal/support/quoting.h"
#include "tools/velkcal/support/word_list.h"

namespace velkcal {

namespace {

// Explains in words why a generic and a factory mode do not merge; an empty string means no
// obstacle was found. FactoryMergeProblem and GenericMergeProblem judge one mode alone, while
// PairMergeProblem judges two together and compares their gamut words. The pair check borrows the
// messages of the other two but keeps the combiner's order of tests, so the first reason it gives
// is the one that the combiner meets first.
constexpr int kMaxGenericId = 999;
constexpr int kMinFactoryId = 1000;
constexpr int kMaxFactoryId = 1999;
// The same four types are written out again in the `merged` test and in the message of
// MergedFeatureProblem, so a change here has to be made there too.
constexpr uint32_t kMergedTypes[] = {3, 4, 7, 8};

// An exact match on "hdr"; an empty or any other word counts as not HDR.
bool IsHdr(const orv::ModeInfo& info) {
  return std::strcmp(info.dynamic_range, "hdr") == 0;
}

// The features 3, 4, 7 and 8 that are missing or disabled, and the types
// outside the merged ones that the mode carries, which is where a feature
// filed under a wrong type ends up.
std::string MergedFeatureProblem(const orv::DispMode& mode) {
  std::vector<std::string> missing;
  std::vector<std::string> disabled;
  for (uint32_t t : kMergedTypes) {
    const orv::DispFeature* f = mode.features[t];
    if (f == nullptr) {
      missing.push_back(std::to_string(t));
    } else if (f->disable) {
      disabled.push_back(std::to_string(t));
    }
  }
  if (missing.empty() && disabled.empty()) return "";
  std::string text =
      "a factory mode gives its calibration only when it carries features "
      "3, 4, 7 and 8, all enabled; here ";
  std::vector<std::string> parts;
  if (!missing.empty()) {
    parts.push_back((missing.size() == 1 ? "feature " : "features ") +
                    WordList(missing, " and ") +
                    (missing.size() == 1 ? " is" : " are") + " missing");
  }
  if (!disabled.empty()) {
    parts.push_back((disabled.size() == 1 ? "feature " : "features ") +
                    WordList(disabled, " and ") +
                    (disabled.size() == 1 ? " is" : " are") + " disabled");
  }
  text += WordList(parts, " and ");
  std::vector<std::string> others;
  for (int t = 0; t < orv::kNumFeatureSlots; ++t) {
    bool merged = MergedFeature(static_cast<uint32_t>(t));
    bool converted = t == 2 || t == 14 || t == 20 || t == 22 || t == 23 ||
                     t == 28 || t == 29;
    if (mode.features[t] != nullptr && !merged && !converted) {
      others.push_back(std::to_string(t));
    }
  }
  if (!missing.empty() && !others.empty()) {
    text += " (the mode has " +
            std::string(others.size() == 1 ? "a feature of type "
                                           : "features of types ") +
            WordList(others, " and ") + ": filed under another type?)";
  }
  return text;
}

}  // namespace

bool MergeRuleReads(const std::string& attribute) {
  // The ids are read too, but an id change is another mode, not a change.
  return attribute == "ColorGamut" || attribute == "DynamicRange" ||
         attribute == "IsMerge";
}

bool MergedFeature(uint32_t type) {
  for (uint32_t t : kMergedTypes) {
    if (t == type) return true;
  }
  return false;
}

std::string FactoryMergeProblem(const orv::DispMode& factory) {
  const orv::ModeInfo& info = factory.mode_info;
  // Both ends are included: 1000 and 1999 pass, 999 and 2000 do not.
  if (info.mode_id < kMinFactoryId || info.mode_id > kMaxFactoryId) {
    return "factory mode id " + std::to_string(info.mode_id) +
           " is outside 1000 to 1999: only factory modes with ids 1000 to "
           "1999 give their calibration";
  }
  std::string features = MergedFeatureProblem(factory);
  if (!features.empty()) return features;
  if (IsHdr(info)) {
    return "the factory mode is an HDR mode (\"DynamicRange\" \"hdr\"): HDR "
           "modes never merge";
  }
  if (info.color_gamut[0] == '\0') {
    return "the factory mode names no colour gamut: a merge needs the same "
           "\"ColorGamut\" word on both modes";
  }
  return "";
}

std::string GenericMergeProblem(const orv::DispMode& generic) {
  const orv::ModeInfo& info = generic.mode_info;
  // There is an upper limit only: 999 passes, 1000 does not, and low or negative ids are not
  // refused here.
  if (info.mode_id > kMaxGenericId) {
    return "generic mode id " + std::to_string(info.mode_id) +
           " is above 999: only generic modes up to 999 take a factory "
           "mode's calibration";
  }
  if (!info.is_merge) {
    return "the generic mode has \"IsMerge\" 0: it never takes a factory "
           "mode's calibration";
  }
  if (IsHdr(info)) {
    return "the generic mode is an HDR mode (\"DynamicRange\" \"hdr\"): HDR "
           "modes never merge";
  }
  if (info.color_gamut[0] == '\0') {
    return "the generic mode names no colour gamut: a merge needs the same "
           "\"ColorGamut\" word on both modes";
  }
  return "";
}

std::string PairMergeProblem(const orv::DispMode& generic,
                             const orv::DispMode& factory) {
  // The combiner tests the ids of both before anything else, then the
  // generic mode's IsMerge, then the factory features, then HDR and the
  // gamut words.
  const orv::ModeInfo& g = generic.mode_info;
  const orv::ModeInfo& f = factory.mode_info;
  if (g.mode_id > kMaxGenericId) return GenericMergeProblem(generic);
  if (f.mode_id < kMinFactoryId || f.mode_id > kMaxFactoryId) {
    return FactoryMergeProblem(factory);
  }
  if (!g.is_merge) return GenericMergeProblem(generic);
  std::string problem = MergedFeatureProblem(factory);
  if (!problem.empty()) return problem;
  problem = GenericMergeProblem(generic);
  if (problem.empty()) problem = FactoryMergeProblem(factory);
  if (!problem.empty()) return problem;
  if (std::strcmp(g.color_gamut, f.color_gamut) != 0) {
    // Worded without the factory mode's word, so that one rule covers every
    // factory mode of another gamut.
    return "the generic mode's colour gamut " + Quoted(g.color_gamut) +
           " is not the factory mode's: a factory mode merges only into a "
           "generic mode with the same \"ColorGamut\" word";
  }
  return "";
}

}  // namespace velkcal
