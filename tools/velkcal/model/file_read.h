// One calibration file, given by its text, read by the library's database
// the way it reads a panel's file, for the commands that take files rather
// than a panel (dump, diff).
//
// The database works on the device paths of a panel, so the text is read
// from a scratch copy (scratch_file.h) as a generic file, or as a user file
// when its kind says it is one.
#ifndef VELK_TOOLS_VELKCAL_MODEL_FILE_READ_H_
#define VELK_TOOLS_VELKCAL_MODEL_FILE_READ_H_

#include <memory>
#include <string>
#include <vector>

#include "records/disp_luts.h"
#include "records/disp_mode.h"
#include "tools/velkcal/formats/calibration/finding.h"
#include "tools/velkcal/support/session.h"

namespace velkcal {

// The database's "no default" answer of GetDefaultModeId.
constexpr int kNoDefault = -22;

struct FileContents {
  std::vector<std::unique_ptr<orv::DispMode>> modes;  // in file order
  int default_mode = kNoDefault;
  std::unique_ptr<orv::DispLuts> top_luts;
};

// Reads `content`, the text of the file `name`. False with `error` (the
// library's reason, naming `name`) when the database cannot read it. The
// library's root is the session's again afterwards.
bool ReadCalibrationText(Session& session, const std::string& content,
                         const std::string& name, FileKind kind,
                         FileContents* contents, std::string* error);

// The same for a file named on the command line (a device path under
// --root when one is given).
bool ReadCalibrationFile(Session& session, const std::string& file,
                         FileKind kind, FileContents* contents,
                         std::string* error);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_MODEL_FILE_READ_H_
