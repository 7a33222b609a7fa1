// `check` over files: one file given by path, or the three files of a panel
// at their device paths, where what only the set shows (merges, modes one
// file's mode blocks in another) joins each file's findings.
#ifndef VELK_TOOLS_VELKCAL_CHECK_PANEL_CHECK_H_
#define VELK_TOOLS_VELKCAL_CHECK_PANEL_CHECK_H_

#include <string>
#include <vector>

#include "tools/velkcal/formats/calibration/finding.h"
#include "tools/velkcal/support/log_capture.h"

namespace velkcal {

struct FileReport {
  std::string path;  // as the user named it, or the device path
  FileKind kind = FileKind::kGeneric;
  bool missing = false;    // a panel's file that does not exist
  std::string read_error;  // the file exists but cannot be read at all
  std::vector<Finding> findings;
};

// Checks the file at `host_path`, shown as `path`: the text checks and the
// service's view of it alone.
FileReport CheckOneFile(const std::string& path, const std::string& host_path,
                        FileKind kind, LogCapture* logs);

// Checks the generic, factory and user file of `panel` under the library's
// current root, with merging on (the question is what merges). False with
// `error` when the library refuses the panel name.
bool CheckPanel(const std::string& panel, LogCapture* logs,
                std::vector<FileReport>* reports, std::string* error);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_CHECK_PANEL_CHECK_H_
