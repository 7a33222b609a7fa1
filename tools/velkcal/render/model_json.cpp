// The panel model as JSON.
#include "tools/velkcal/render/model_json.h"

#include "tools/velkcal/model/asset_summary.h"
#include "tools/velkcal/model/code_words.h"

namespace velkcal {

// The state and problem are reported side by side, and num_modes is the number of display modes
// the model holds for the file, so a file that gave none still gets an object with 0.
Json FileJson(const PanelFile& file) {
  Json j = Json::object();
  j["kind"] = KindName(file.kind);
  j["path"] = TextOrNull(file.path);
  j["state"] = FileStateName(file.state);
  j["problem"] = TextOrNull(file.problem);
  j["default_mode"] = OrNull(file.default_mode);
  j["num_modes"] = file.modes.size();
  return j;
}

// The index is a position in the file's mode list, not a mode id, and is not checked here, so it
// must come from the same model. Position 0 may well carry mode_id 7, which is what the object
// shows.
Json ModeRefJson(const PanelModel& model, FileKind kind, int mode_index) {
  const PanelFile& file = model.File(kind);
  const orv::ModeInfo& info =
      file.modes[static_cast<size_t>(mode_index)]->mode_info;
  Json j = Json::object();
  j["kind"] = KindName(kind);
  j["path"] = TextOrNull(file.path);
  j["mode_id"] = info.mode_id;
  j["name"] = info.name;
  return j;
}

// The render intent a colour mode's intent came from, and the rule.
void IntentFrom(const PanelModel& model, const ModeFate& fate, Json* j) {
  const orv::ModeInfo& info = model.ModeOf(fate).mode_info;
  (*j)["render_intent"] = info.render_intent;
  (*j)["intent_rule"] = IntentRule(info);
}

Json SourceJson(const PanelModel& model, const ModeFate& fate) {
  Json j = ModeRefJson(model, fate.kind, fate.mode_index);
  IntentFrom(model, fate, &j);
  // The test is whether an index is there, not its value, so a merge with factory mode 0 still
  // gives an object. The index counts within the factory file, whichever file the fate's own mode
  // is from.
  j["merged_with"] = fate.merged_with ? ModeRefJson(model, FileKind::kFactory,
                                                    *fate.merged_with)
                                      : Json(nullptr);
  return j;
}

// The index must be below the number of listed colour modes, as it is not checked.
Json ListedModeJson(const PanelModel& model, size_t index) {
  const ListedMode& l = model.color_modes[index];
  Json j = Json::object();
  j["index"] = index;
  j["color_mode"] = ColorModeJson(l.mode);
  const ModeFate* source = model.SourceOf(index);
  j["source"] = source != nullptr ? SourceJson(model, *source) : Json(nullptr);
  // Made as an explicit array so that a mode without assets writes an empty list and not null.
  Json hardware = Json::array();
  for (const auto& a : l.hardware) hardware.push_back(AssetJson(a));
  Json software = Json::array();
  for (const auto& a : l.software) software.push_back(AssetJson(a));
  j["hardware_assets"] = hardware;
  j["software_assets"] = software;
  return j;
}

// Each branch sets the same members, with null where one does not apply, so a reader of the JSON
// can rely on every key being there.
Json FateJson(const PanelModel& model, const ModeFate& fate) {
  Json j = ModeRefJson(model, fate.kind, fate.mode_index);
  IntentFrom(model, fate, &j);
  // Null means the mode was not offered for merging, while an offered mode that found no partner
  // gets an object whose "merged_with" is null.
  if (!fate.offered) {
    j["merge"] = nullptr;
  } else {
    Json merge = Json::object();
    merge["merged_with"] =
        fate.merged_with
            ? ModeRefJson(model, FileKind::kFactory, *fate.merged_with)
            : Json(nullptr);
    Json attempts = Json::array();
    for (const MergeAttempt& a : fate.attempts) {
      Json attempt = ModeRefJson(model, FileKind::kFactory, a.factory_index);
      // Attempts are made against factory modes, so path and kind would repeat the same values in
      // each entry; mode_id and name remain.
      attempt.erase("path");
      attempt.erase("kind");
      attempt["result"] = a.result;
      attempt["rule"] = TextOrNull(a.rule);
      attempt["message"] = TextOrNull(a.message);
      attempts.push_back(attempt);
    }
    merge["attempts"] = attempts;
    Json reasons = Json::array();
    for (const ReasonGroup& g : GroupedReasons(fate)) {
      Json reason = Json::object();
      reason["rule"] = g.rule;
      reason["message"] = TextOrNull(g.message);
      Json ids = Json::array();
      // Positions become the ids a reader knows: positions 0 and 2 give the mode ids of the first
      // and third factory modes.
      for (int i : g.factory_indexes) {
        ids.push_back(
            model.factory.modes[static_cast<size_t>(i)]->mode_info.mode_id);
      }
      reason["factory_mode_ids"] = ids;
      reasons.push_back(reason);
    }
    merge["reasons"] = reasons;
    j["merge"] = merge;
  }
  j["outcome"] = OutcomeName(fate.outcome);
  j["color_mode"] = fate.outcome == Outcome::kFailed
                        ? Json(nullptr)
                        : ColorModeJson(fate.color_mode);
  // color_index has two meanings: for a listed mode it is the mode's own place in the list, for a
  // dropped one the place of the mode that blocked it. So it goes out as "index" only when listed,
  // and under "blocked_by" when dropped.
  j["index"] =
      fate.outcome == Outcome::kListed ? Json(fate.color_index) : Json(nullptr);
  if (fate.outcome == Outcome::kDropped) {
    Json by = Json::object();
    by["index"] = fate.color_index;
    // The blocker is itself a listed mode, so its display mode is found through SourceOf, which
    // can give null; "index" still names the blocker then.
    const ModeFate* blocker = model.SourceOf(fate.color_index);
    by["mode"] = blocker != nullptr
                     ? ModeRefJson(model, blocker->kind, blocker->mode_index)
                     : Json(nullptr);
    by["rule"] = fate.intent_zero_rule ? "both intent 0" : "same key";
    j["blocked_by"] = by;
  } else {
    j["blocked_by"] = nullptr;
  }
  j["error"] = TextOrNull(fate.error);
  return j;
}

Json CountsJson(const FateCounts& counts) {
  Json j = Json::object();
  j["listed"] = counts.listed;
  j["dropped"] = counts.dropped;
  j["failed"] = counts.failed;
  j["merged"] = counts.merged;
  return j;
}

}  // namespace velkcal
