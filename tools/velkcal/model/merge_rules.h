// The combiner's rules in plain words. The combiner's own messages say
// what it tested ("Invalid feature of factory mode:(1001) was enabled"),
// not what the calibration engineer must change; these functions read the
// same modes and name the rule that refuses a pair and the fact that breaks
// it. The verdict itself is always the library's: these only explain it.
#ifndef VELK_TOOLS_VELKCAL_MODEL_MERGE_RULES_H_
#define VELK_TOOLS_VELKCAL_MODEL_MERGE_RULES_H_

#include <cstdint>
#include <string>

#include "records/disp_mode.h"

namespace velkcal {

// Whether the merge rules read this attribute of a mode ("ColorGamut",
// "DynamicRange", "IsMerge"), named as the file names it: a change of it can
// make or break a merge.
bool MergeRuleReads(const std::string& attribute);

// Whether the merge rules need this feature type on a factory mode (3, 4, 7
// and 8, enabled).
bool MergedFeature(uint32_t type);

// Why a factory mode can give its calibration to no generic mode at all
// (its id, its merged features, the HDR rule, a missing colour gamut); ""
// when some generic mode could take it.
std::string FactoryMergeProblem(const orv::DispMode& factory);

// Why a generic mode can take no factory mode's calibration (its id, its
// "IsMerge", the HDR rule, a missing colour gamut); "" when it could.
std::string GenericMergeProblem(const orv::DispMode& generic);

// The rule that refuses this pair, in the combiner's order of tests: the
// two modes' own problems, then the colour gamuts. "" when the rules allow
// the pair.
std::string PairMergeProblem(const orv::DispMode& generic,
                             const orv::DispMode& factory);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_MODEL_MERGE_RULES_H_
