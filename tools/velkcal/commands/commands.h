// The commands of velkcal. Each one declares its command line and runs on a
// started session; the result is the process's exit status.
#ifndef VELK_TOOLS_VELKCAL_COMMANDS_COMMANDS_H_
#define VELK_TOOLS_VELKCAL_COMMANDS_COMMANDS_H_

#include <vector>

#include "tools/velkcal/support/cli.h"
#include "tools/velkcal/support/session.h"

namespace velkcal {

struct Command {
  CommandDecl decl;
  int (*run)(Session& session);
};

const Command& ModesCommand();
const Command& ExplainCommand();
const Command& CheckCommand();
const Command& DumpCommand();
const Command& PlotCommand();
const Command& DiffCommand();
const Command& ReportCommand();
// "user list", "user save", "user rename", "user remove", "user default".
std::vector<const Command*> UserCommands();
// "curves export", "curves import".
std::vector<const Command*> CurvesCommands();

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_COMMANDS_COMMANDS_H_
