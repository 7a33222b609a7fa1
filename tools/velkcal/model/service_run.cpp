// Shared steps of the commands over a panel's model.
#include "tools/velkcal/model/service_run.h"

#include <cstdio>

namespace velkcal {

int LoadPanelModel(Session& session, const ModelOptions& options,
                   PanelModel* model) {
  ModelOptions o = options;
  o.combine = o.combine || session.args().Flag("combine");
  std::string error;
  if (!BuildPanelModel(session.panel(), o, &session.logs(), model, &error)) {
    return Fail(PanelSubject(session.panel()), error);
  }
  if (model->generic.state == FileState::kMissing &&
      model->factory.state == FileState::kMissing) {
    return Fail(PanelSubject(session.panel()),
                "no generic or factory calibration file (looked for " +
                    model->generic.candidates.back() +
                    " and the other candidate paths)");
  }
  return kExitOk;
}

void PrintWarnings(const PanelModel& model) {
  for (const std::string& w : model.warnings) {
    std::string line = "velkcal: warning: " + w;
    for (char& c : line) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

Json WarningsJson(const PanelModel& model) { return Json(model.warnings); }

}  // namespace velkcal
