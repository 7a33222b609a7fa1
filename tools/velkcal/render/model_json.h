// The JSON form of the parts of a panel model, one shape for each thing in
// every command that shows it.
#ifndef VELK_TOOLS_VELKCAL_RENDER_MODEL_JSON_H_
#define VELK_TOOLS_VELKCAL_RENDER_MODEL_JSON_H_

#include "tools/velkcal/model/panel_model.h"
#include "tools/velkcal/support/json_out.h"

namespace velkcal {

// "kind", "path" (null when there is none), "state", "problem" (null unless
// unusable), "default_mode" (null when the file names none), "num_modes".
Json FileJson(const PanelFile& file);

// A display mode named by its file: "kind", "path", "mode_id", "name".
Json ModeRefJson(const PanelModel& model, FileKind kind, int mode_index);

// Where a listed colour mode comes from: the display mode (as ModeRefJson)
// and "merged_with", the factory mode merged into it (or null).
Json SourceJson(const PanelModel& model, const ModeFate& fate);

// Listed colour mode `index`: "index", "color_mode", "source" (null when
// the replay cannot name it), "hardware_assets", "software_assets".
Json ListedModeJson(const PanelModel& model, size_t index);

// What became of one display mode: ModeRefJson's members, "merge" (null
// when the mode was not offered), "outcome", "color_mode" (null when it
// failed), "index", "blocked_by" and "error" (each null when it does not
// apply).
Json FateJson(const PanelModel& model, const ModeFate& fate);

// "listed", "dropped", "failed", "merged".
Json CountsJson(const FateCounts& counts);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_RENDER_MODEL_JSON_H_
