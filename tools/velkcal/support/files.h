// Plain file access of the tool itself (its own inputs and outputs, not the
// calibration files the library reads): whole-file reads with limits,
// writes, and a temporary directory.
#ifndef VELK_TOOLS_VELKCAL_SUPPORT_FILES_H_
#define VELK_TOOLS_VELKCAL_SUPPORT_FILES_H_

#include <cstddef>
#include <string>

namespace velkcal {

// The library does not read calibration files above this size either.
constexpr size_t kMaxInputFileSize = size_t{96} << 20;

// Reads a whole regular file of at most kMaxInputFileSize bytes. Anything
// else (missing, a directory, a device, too large) fails with a short
// reason in `error`.
bool ReadRegularFile(const std::string& host_path, std::string* content,
                     std::string* error);

// Writes `content` to `host_path`, replacing it; "-" is standard output.
bool WriteWholeFile(const std::string& host_path, const std::string& content,
                    std::string* error);

// A new empty directory under $TMPDIR (or /tmp), removed with everything in
// it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Empty when the directory could not be made.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_SUPPORT_FILES_H_
