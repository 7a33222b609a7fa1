// The checker's second half: what the service makes of a file's modes.
// The first half (file_check.h) reads the text; this one reads a panel
// model (model/panel_model.h), where the library itself has read, merged
// and converted the modes, and turns the surprises into findings on the
// lines of the modes concerned: a colour word the conversion does not know,
// a gamma table longer than the service's, a mode that fails to convert or
// that a listed mode blocks, a factory mode that can never merge, and, over
// a whole panel, a generic mode that no factory mode merges into.
#ifndef VELK_TOOLS_VELKCAL_CHECK_SERVICE_VIEW_H_
#define VELK_TOOLS_VELKCAL_CHECK_SERVICE_VIEW_H_

#include <string>
#include <vector>

#include "tools/velkcal/formats/calibration/finding.h"
#include "tools/velkcal/model/panel_model.h"
#include "tools/velkcal/support/log_capture.h"

namespace velkcal {

// The findings about the modes of the model's file of `kind`, whose text is
// `content`. `merging_applies`: the model was built with merging on and the
// other file present, so that unmerged generic modes are findings.
std::vector<Finding> ServiceFindings(const PanelModel& model, FileKind kind,
                                     const std::string& content,
                                     bool merging_applies);

// The error of a file the library refuses with an error of its own (its
// size or shape, say), which the text checks may not see; none when the
// file was read, or holds no modes without the library objecting.
std::vector<Finding> RefusalFindings(const PanelFile& file);

// The service's view of one file alone: the file is placed in a scratch
// root as the only file of its kind and a model is built there. Nothing
// for a user file (the service does not list its modes); for a file the
// library refuses, RefusalFindings unless `refusal_explained` (the text
// checks found an error).
// `path` names the file in the findings.
std::vector<Finding> ServiceFindingsAlone(const std::string& path,
                                          const std::string& content,
                                          FileKind kind, bool refusal_explained,
                                          LogCapture* logs);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_CHECK_SERVICE_VIEW_H_
