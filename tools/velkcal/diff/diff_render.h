// The text and JSON forms of a comparison of two calibration files.
#ifndef VELK_TOOLS_VELKCAL_DIFF_DIFF_RENDER_H_
#define VELK_TOOLS_VELKCAL_DIFF_DIFF_RENDER_H_

#include <string>
#include <vector>

#include "tools/velkcal/diff/mode_diff.h"
#include "tools/velkcal/support/json_out.h"

namespace velkcal {

// "6 modes the same, 1 changed, 0 renamed, 0 removed, 0 added": `noun`
// ("mode") after the first number, in the plural unless it is 1.
std::string DeltaCounts(int same, int changed, int renamed, int removed,
                        int added, const std::string& noun);

// "changed", "renamed", "renamed and changed", "added", "removed".
std::string ModeChangeName(const ModeDelta& delta);

// "mode 4 \"Play\" -> \"Game\": renamed": the id, the name (both when it
// changed) and ModeChangeName.
std::string ModeHeading(const ModeDelta& delta);

// One line per change: "RenderIntent: 1 -> 2".
std::string ChangeText(const Change& change);

// The lines of every mode that is not the same, each indented by `indent`
// spaces, then one line per change of the file itself ("DefaultMode").
std::string ModeListDeltaText(const ModeListDelta& delta,
                              const std::vector<Change>& file_changes,
                              int indent);

// The lines under a changed mode's heading: its attributes (not the
// name), features and LUT sets, each indented by `indent` spaces.
std::string ModeDeltaBody(const ModeDelta& delta, int indent);

Json ChangesJson(const std::vector<Change>& changes);
// The three channels of a table's differences, one shape wherever a table
// is compared.
Json TableDeltaJson(const TableDelta& delta);
// One mode's comparison: "mode_id", "change", "renamed", the names, its
// "attributes", "features" and "luts".
Json ModeDeltaJson(const ModeDelta& delta);
// The modes that are not the same, as an array.
Json ModeDeltasJson(const ModeListDelta& delta);
Json CountsJson(const ModeListDelta& delta);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_DIFF_DIFF_RENDER_H_
