// A calibration file given on the command line, read by the library where
// it reads a panel's files: a copy at the first candidate path of its kind,
// in a scratch root that is the library's filesystem root while the object
// lives.
#ifndef VELK_TOOLS_VELKCAL_MODEL_SCRATCH_FILE_H_
#define VELK_TOOLS_VELKCAL_MODEL_SCRATCH_FILE_H_

#include <string>

#include "tools/velkcal/formats/calibration/finding.h"
#include "tools/velkcal/support/files.h"
#include "xmldb/xml_database.h"

namespace velkcal {

class ScratchFile {
 public:
  // The panel name of the copy.
  static constexpr char kPanel[] = "velkcal";

  // Copies `content` as the file of `kind` (a factory file, with its
  // persist directory); afterwards the library's root is the scratch root.
  ScratchFile(const std::string& content, FileKind kind);
  // Makes the previous root the library's root again; removes the copy.
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // False, with the reason in error(), when the copy could not be made
  // (the library's root is then unchanged).
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  orv::FileType type() const { return type_; }
  // The device path of the copy, which the library's messages name.
  const std::string& device_path() const { return device_path_; }

  // `text` (a library message) with the copy's path replaced by `shown`,
  // the name of the file as the user gave it.
  std::string Renamed(std::string text, const std::string& shown) const;

 private:
  TempDir dir_;
  orv::FileType type_;
  std::string device_path_;
  std::string previous_root_;
  std::string error_;
};

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_MODEL_SCRATCH_FILE_H_
