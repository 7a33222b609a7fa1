// What a device offers differently after an update: two models of a panel
// (before and after) compared by the colour modes the service lists, each
// matched by its key (gamut, gamma, intent, asset names), and for a changed
// colour mode which hardware and software assets changed and how much.
#ifndef VELK_TOOLS_VELKCAL_DIFF_PANEL_DIFF_H_
#define VELK_TOOLS_VELKCAL_DIFF_PANEL_DIFF_H_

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

struct ColorModeDelta {
  DeltaKind kind = DeltaKind::kSame;
  std::string key;            // "gamut 1, gamma 1, intent 0 "standard", SDR"
  std::string before_source;  // the display mode it comes from, "" if none
  std::string after_source;
  std::vector<AssetDelta> assets;
};

struct PanelDelta {
  std::vector<ColorModeDelta> modes;  // before's order, then the added
  int same = 0;
  int changed = 0;
  int removed = 0;
  int added = 0;
  bool Same() const { return changed + removed + added == 0; }
};

PanelDelta ComparePanelModels(const PanelModel& before,
                              const PanelModel& after);

// The lines of every colour mode that is not the same, indented by
// `indent` spaces.
std::string PanelDeltaText(const PanelDelta& delta, int indent);

// "4 colour modes the same, 1 changed, 0 removed, 0 added".
std::string PanelDeltaCounts(const PanelDelta& delta);

// "same", the counts and the colour modes that are not the same.
Json PanelDeltaJson(const PanelDelta& delta);

// The display modes of each file of two models compared, as `diff` of the
// two versions of each file would: "generic", "factory", "user".
struct FileDeltas {
  std::string kind;
  std::string before_path;
  std::string after_path;
  ModeListDelta delta;
};
std::vector<FileDeltas> CompareModelFiles(const PanelModel& before,
                                          const PanelModel& after);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_DIFF_PANEL_DIFF_H_
