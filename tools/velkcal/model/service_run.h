// The steps that every command over a panel's model shares: building the
// model, refusing a panel that has no calibration file at all, and the
// warning lines of the files the service skips.
#ifndef VELK_TOOLS_VELKCAL_MODEL_SERVICE_RUN_H_
#define VELK_TOOLS_VELKCAL_MODEL_SERVICE_RUN_H_

#include "tools/velkcal/model/panel_model.h"
#include "tools/velkcal/support/json_out.h"
#include "tools/velkcal/support/session.h"

namespace velkcal {

// Builds the model of the session's panel (--combine switches merging on
// for the run). kExitOk, or the exit status after printing why there is no
// model: the library refuses the panel name, or neither the generic nor the
// factory file exists.
int LoadPanelModel(Session& session, const ModelOptions& options,
                   PanelModel* model);

// Why there is nothing to show of a model: neither the generic nor the
// factory file exists. "" when one does.
std::string MissingFilesProblem(const PanelModel& model);

// Writes the model's warnings to standard error, one line each, each after
// `tree` ("old: ") when the model is one of two trees.
void PrintWarnings(const PanelModel& model, const std::string& tree = "");

// The model's warnings as a JSON array, each after `tree`.
Json WarningsJson(const PanelModel& model, const std::string& tree = "");

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_MODEL_SERVICE_RUN_H_
