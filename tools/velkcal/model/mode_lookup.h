// Finding one mode of a panel by its id for the commands that work on a
// single mode (plot, curves): in the generic, factory and user file in that
// order, or in the one --from names.
#ifndef VELK_TOOLS_VELKCAL_MODEL_MODE_LOOKUP_H_
#define VELK_TOOLS_VELKCAL_MODEL_MODE_LOOKUP_H_

#include <memory>
#include <string>

#include "records/disp_mode.h"
#include "tools/velkcal/support/json_out.h"
#include "tools/velkcal/support/session.h"
#include "xmldb/xml_database.h"

namespace velkcal {

struct FoundMode {
  std::unique_ptr<orv::DispMode> mode;  // null: not found, the reason printed
  orv::FileType type = orv::kFileTypeGeneric;
  int exit_code = kExitOk;  // with a null mode: usage error or finding

  // "generic mode 2 "Cinema"".
  std::string Title() const;
  // "kind", "mode_id", "name".
  Json ToJson() const;
};

// The mode --mode (or `mode_option`) names, in the panel's files under the
// library's current root. A --from of another word than generic, factory or
// user is a usage error; a panel without the mode, or whose file cannot be
// read, a finding. With two trees, `tree` (the --root it is under) starts
// the subject of that finding, so that it says which tree lacks the mode.
FoundMode FindPanelMode(Session& session,
                        const std::string& mode_option = "mode",
                        const std::string& tree = "");

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_MODEL_MODE_LOOKUP_H_
