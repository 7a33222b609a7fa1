// Shared steps of the commands that run the library over a panel.
#include "tools/velkcal/service_run.h"

#include <memory>

#include "combine/combine_mode_interface.h"
#include "platform/properties.h"

namespace velkcal {

// Prepares a library run over the session's panel. The property has to be set before the combiner
// is requested, or the selection would not see it; the combiner itself is dropped again and only
// its enabled flag is passed on. Reading the files stops at the first one with an error.
bool SetUpMerging(Session& session) {
  if (session.args().Flag("combine")) property_set(kCombineProperty, "1");
  bool enabled = false;
  std::unique_ptr<orv::CombineModeInterface> combiner(
      GetCombineModeInterface(&enabled));
  return enabled;
}

int ReadPanelFiles(Session& session, HostRead* generic, HostRead* factory) {
  *generic = ReadHostModes(session.panel(), false, &session.logs());
  if (!generic->error.empty()) return Fail(generic->path, generic->error);
  *factory = ReadHostModes(session.panel(), true, &session.logs());
  if (!factory->error.empty()) return Fail(factory->path, factory->error);
  // An empty path without an error means the file is missing; one of the two is enough to go on.
  if (generic->path.empty() && factory->path.empty()) {
    std::vector<std::string> paths =
        CandidatePaths(orv::kFileTypeGeneric, session.panel());
    if (paths.empty()) {
      return Fail(PanelSubject(session.panel()),
                  "the library refuses this panel name");
    }
    return Fail(PanelSubject(session.panel()),
                "no generic or factory calibration file (looked for " +
                    paths.back() + " and the other candidate paths)");
  }
  return kExitOk;
}

}  // namespace velkcal
