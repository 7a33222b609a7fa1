// A panel's calibration files as the library sees them: where the library
// looks for them, reading their modes through the library's storages, and
// saying why a file that exists yielded nothing.
#ifndef VELK_TOOLS_VELKCAL_MODEL_PANEL_FILES_H_
#define VELK_TOOLS_VELKCAL_MODEL_PANEL_FILES_H_

#include <memory>
#include <string>
#include <vector>

#include "records/disp_mode.h"
#include "tools/velkcal/formats/calibration/file_check.h"
#include "tools/velkcal/support/log_capture.h"
#include "xmldb/xml_database.h"

namespace velkcal {

FileKind KindOf(orv::FileType type);

// The device paths the library tries for the file, in order, without
// repeats. Empty when the library refuses the panel name.
std::vector<std::string> CandidatePaths(orv::FileType type,
                                        const std::string& panel);

// The first candidate path that exists under the root, or "".
std::string ExistingPath(orv::FileType type, const std::string& panel);

// Why the file at `device_path`, which exists, yielded no modes: the
// library's first error message logged since `mark`, with the first error
// the checker finds (and its line); the checker's finding alone when the
// library said nothing that explains it.
std::string WhyUnreadable(const std::string& device_path, FileKind kind,
                          const LogCapture& logs, size_t mark);

// The result of reading a panel's generic or factory file the way the
// service does (a host storage's CacheModes, then GetCachedModes).
struct HostRead {
  std::unique_ptr<orv::DispModes> modes;  // null: missing or unreadable
  std::string path;   // the file that exists, "" when there is none
  std::string error;  // why an existing file yielded nothing
  // The library's own error about it, "" when it said none (a file
  // without modes, for one).
  std::string library_error;
};
HostRead ReadHostModes(const std::string& panel, bool factory,
                       LogCapture* logs);

// Why the panel's user file, which exists, cannot be read through the user
// storage; "" when it can (an empty one included) or does not exist. The
// file's path goes to `path`.
std::string UserFileProblem(const std::string& panel, LogCapture* logs,
                            std::string* path);

// Why the panel's file of `type` cannot be read, "" when it can or does not
// exist; the path of the file goes to `path`.
std::string FileProblem(orv::FileType type, const std::string& panel,
                        LogCapture* logs, std::string* path);

// A deep copy of a LUT set; null when a LUT cannot be copied.
std::unique_ptr<orv::DispLuts> CopyLuts(const orv::DispLuts& luts);

// A deep copy of a mode (features, LUT set), so that it outlives the
// storage that returned it.
std::unique_ptr<orv::DispMode> CopyMode(const orv::DispMode& mode);

// One mode of a panel's file read through its storage (with its features,
// user values and LUTs), copied; null when the file has no such mode.
std::unique_ptr<orv::DispMode> ReadOneMode(orv::FileType type,
                                           const std::string& panel,
                                           int mode_id);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_MODEL_PANEL_FILES_H_
