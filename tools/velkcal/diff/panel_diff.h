// What a device offers differently after an update: two models of a panel
// (before and after) compared by the colour modes the service lists, each
// matched by its key (gamut, gamma, intent, asset names), and for a changed
// colour mode which hardware and software assets changed and how much.
#ifndef VELK_TOOLS_VELKCAL_DIFF_PANEL_DIFF_H_
#define VELK_TOOLS_VELKCAL_DIFF_PANEL_DIFF_H_

#include <memory>
#include <string>
#include <vector>

#include "tools/velkcal/diff/mode_diff.h"
#include "tools/velkcal/diff/table_diff.h"
#include "tools/velkcal/model/panel_model.h"
#include "tools/velkcal/support/json_out.h"

namespace velkcal {

struct AssetDelta {
  std::string name;  // "PostBlendIGC"
  DeltaKind kind = DeltaKind::kChanged;
  std::string before;  // the asset's summary, "" when absent
  std::string after;
  bool table = false;  // an inverse-gamma or gamma asset
  TableDelta channels;
};

// The display mode a colour mode comes from, and the factory mode merged
// into it.
struct Origin {
  bool known = false;
  FileKind kind = FileKind::kGeneric;
  int mode_id = 0;
  std::string name;
  bool merged = false;
  int merged_id = 0;
  std::string merged_name;
  std::string text;  // "generic mode 2 "Cinema", merged with factory ..."
};

// One attribute of one display mode that differs between the trees.
struct Cause {
  std::string mode;  // "factory mode 1001 "Factory DCI-P3""
  Change change;     // "ColorGamut" "dcip3" -> "srgb"
};

struct ColorModeDelta {
  DeltaKind kind = DeltaKind::kSame;
  velk::ColorMode before_mode;  // the key as the service gives it
  velk::ColorMode after_mode;
  std::string key;            // "gamut 1, gamma 1, intent 0 "standard", SDR"
  std::string before_source;  // the display mode it comes from, "" if none
  std::string after_source;
  Origin before_origin;
  Origin after_origin;
  // When a merge was made or broken between the trees: what happened ("the
  // merge with factory mode 1001 "Factory DCI-P3" broke"), the merge rule
  // that refuses the pair now, and the attributes the rules read that
  // changed on either mode.
  std::string merge_change;
  std::string merge_rule;
  std::vector<Cause> causes;
  std::vector<AssetDelta> assets;
};

// The display modes of each file of two models compared, as `diff` of the
// two versions of each file would: "generic", "factory", "user".
struct FileDeltas {
  std::string kind;
  std::string before_path;
  std::string after_path;
  // Why the file of either tree cannot be read, "" when it can (or is not
  // there). A file that cannot be read is not compared: its modes would
  // otherwise show as removed or added, and two different broken files as
  // the same.
  std::string before_problem;
  std::string after_problem;
  ModeListDelta delta;
  std::vector<Change> file_changes;  // "DefaultMode"
  bool Compared() const {
    return before_problem.empty() && after_problem.empty();
  }
  bool Same() const {
    return Compared() && delta.Same() && file_changes.empty();
  }
};

struct PanelDelta {
  std::vector<ColorModeDelta> modes;  // before's order, then the added
  int same = 0;
  int changed = 0;
  int removed = 0;
  int added = 0;
  // All three files, the user file's app modes and default included.
  std::vector<FileDeltas> files;
  // The colour modes come from the generic and the factory file: when
  // either cannot be read in either tree they are not compared (and
  // `modes` is empty).
  bool colour_modes_compared = true;
  bool ColourModesSame() const {
    return colour_modes_compared && changed + removed + added == 0;
  }
  // Everything compared: no file of either tree that cannot be read.
  bool Compared() const;
  bool Same() const;
};

PanelDelta ComparePanelModels(const PanelModel& before,
                              const PanelModel& after);

// Whether two colour modes have the same key (gamut, gamma, intent, asset
// names): the match of a colour mode across the trees.
bool SameKey(const velk::ColorMode& a, const velk::ColorMode& b);

// The first display mode of a file's modes with this id, or null.
const orv::DispMode* ModeWithId(
    const std::vector<std::unique_ptr<orv::DispMode>>& modes, int id);

// The lines of every colour mode that is not the same, indented by
// `indent` spaces.
std::string PanelDeltaText(const PanelDelta& delta, int indent);

// The lines of every file that is not the same: a heading
// ("user file /data/...:"), then its modes and its own values; for a file
// not compared one line, with why, the trees named `before_tree` and
// `after_tree` ("generic file /vendor/...: not compared: in old, cannot be
// read: Permission denied").
std::string FileDeltasText(const PanelDelta& delta,
                           const std::string& before_tree,
                           const std::string& after_tree);

// "not compared: in old, cannot be read: Permission denied", for a file
// not compared: each tree whose file cannot be read, with why.
std::string FileNotComparedText(const FileDeltas& file,
                                const std::string& before_tree,
                                const std::string& after_tree);

// The line said first when the colour modes were not compared, "" when
// they were.
std::string ColourModesNotComparedText(const PanelDelta& delta);

// "4 colour modes the same, 1 changed, 0 removed, 0 added", then the
// counts of each file that differs ("; user file: 1 mode the same, ...");
// "colour modes not compared" and "generic file: not compared" for what
// was not.
std::string PanelDeltaCounts(const PanelDelta& delta);

// "5 modes the same, 0 changed, ..." of one file, "default changed" when
// its DefaultMode did.
std::string FileDeltaCounts(const FileDeltas& file);

// "same" (null when not everything was compared), the counts (null when
// the colour modes were not compared), the colour modes that are not the
// same and "files", each with "not_compared".
Json PanelDeltaJson(const PanelDelta& delta);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_DIFF_PANEL_DIFF_H_
