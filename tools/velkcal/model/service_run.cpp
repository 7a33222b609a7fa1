// Shared steps of the commands over a panel's model.
#include "tools/velkcal/model/service_run.h"

#include <cstdio>

namespace velkcal {

// Gives a command its panel's model or an exit status, and turns the model's warnings into text or
// JSON. LoadPanelModel builds first and then asks MissingFilesProblem, which needs the file states
// that the build fills in.
int LoadPanelModel(Session& session, const ModelOptions& options,
                   PanelModel* model) {
  ModelOptions o = options;
  // The flag can only add merging: a caller that already set `combine` keeps it without the flag.
  o.combine = o.combine || session.args().Flag("combine");
  std::string error;
  if (!BuildPanelModel(session.panel(), o, &session.logs(), model, &error)) {
    return Fail(PanelSubject(session.panel()), error);
  }
  std::string missing = MissingFilesProblem(*model);
  if (!missing.empty()) return Fail(PanelSubject(session.panel()), missing);
  return kExitOk;
}

std::string MissingFilesProblem(const PanelModel& model) {
  if (model.generic.state != FileState::kMissing ||
      model.factory.state != FileState::kMissing) {
    return "";
  }
  return "no generic or factory calibration file (looked for " +
         model.generic.candidates.back() + " and the other candidate paths)";
}

void PrintWarnings(const PanelModel& model, const std::string& tree) {
  for (const std::string& w : model.warnings) {
    std::string line = "velkcal: warning: " + tree + w;
    // A line break inside a warning becomes a space, so one warning stays one line; WarningsJson
    // keeps the text unchanged.
    for (char& c : line) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

Json WarningsJson(const PanelModel& model, const std::string& tree) {
  Json lines = Json::array();
  for (const std::string& w : model.warnings) lines.push_back(tree + w);
  return lines;
}

}  // namespace velkcal
