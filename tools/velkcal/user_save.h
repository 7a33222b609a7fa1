// Saving a mode as a new app mode of the panel's user file, as `user save`
// does, for the commands that build a mode of their own.
#ifndef VELK_TOOLS_VELKCAL_USER_SAVE_H_
#define VELK_TOOLS_VELKCAL_USER_SAVE_H_

#include <string>

#include "records/disp_mode.h"
#include "tools/velkcal/session.h"

namespace velkcal {

// Whether the command has the --panel it needs to reach a user file; prints
// the usage error when not.
bool NeedUserPanel(const Session& session, const char* command);

// Whether `name` can be an app mode's name; prints the usage error when not.
bool AppModeNameFits(const std::string& name, const char* command);

// The user file every change is written to: its first candidate path.
std::string UserEditPath(const std::string& panel);

// Names `mode` `name`, makes it a new app mode (the storage gives it its id)
// and saves it through the user storage; prints the result or the storage's
// reason for a refusal. The exit status.
int SaveAsAppMode(Session& session, orv::DispMode* mode,
                  const std::string& name, bool make_default);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_USER_SAVE_H_
