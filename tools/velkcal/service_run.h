// The steps that `modes` and `explain` share around a run of the library
// over a panel: switching merging on for the run, and refusing to go on
// when a calibration file exists but cannot be read (the service itself
// would silently list nothing from it).
#ifndef VELK_TOOLS_VELKCAL_SERVICE_RUN_H_
#define VELK_TOOLS_VELKCAL_SERVICE_RUN_H_

#include "tools/velkcal/panel_files.h"
#include "tools/velkcal/session.h"

namespace velkcal {

// The property that switches merging on.
constexpr char kCombineProperty[] = "vendor.display.velk.mode_combine";

// Sets the property to 1 with --combine; returns whether the library's
// combiner selection now merges.
bool SetUpMerging(Session& session);

// Reads the panel's generic and factory files as the service does.
// kExitOk when each is missing or readable and at least one exists;
// otherwise prints the error and returns kExitFinding.
int ReadPanelFiles(Session& session, HostRead* generic, HostRead* factory);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_SERVICE_RUN_H_
