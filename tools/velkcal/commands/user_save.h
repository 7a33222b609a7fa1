// Saving a mode as a new app mode of the panel's user file, as `user save`
// does, for the commands that build a mode of their own.
#ifndef VELK_TOOLS_VELKCAL_COMMANDS_USER_SAVE_H_
#define VELK_TOOLS_VELKCAL_COMMANDS_USER_SAVE_H_

#include <string>
#include <vector>

#include "records/disp_mode.h"
#include "tools/velkcal/support/cli.h"
#include "tools/velkcal/support/json_out.h"
#include "tools/velkcal/support/session.h"

namespace velkcal {

// --dry-run of every command that changes the user file.
OptionDecl DryRunOption();

// Whether the command has the --panel it needs to reach a user file; prints
// the usage error and sets `exit_code` when not.
bool NeedUserPanel(const Session& session, int* exit_code);

// Whether `name` can be an app mode's name; prints the usage error and sets
// `exit_code` when not.
bool AppModeNameFits(const Session& session, const std::string& name,
                     int* exit_code);

// The user file every change is written to: its first candidate path.
std::string UserEditPath(const std::string& panel);

// Names `mode` `name`, makes it a new app mode (the storage gives it its id)
// and saves it through the user storage (with --dry-run, on a scratch copy
// of the user file); prints the result, as text or as JSON with `details`
// and `warnings` added, or the storage's reason for a refusal. The exit
// status.
int SaveAsAppMode(Session& session, orv::DispMode* mode,
                  const std::string& name, bool make_default, Json details,
                  const std::vector<std::string>& warnings);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_COMMANDS_USER_SAVE_H_
