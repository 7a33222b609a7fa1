// Scratch copies of calibration files.
#include "tools/velkcal/model/scratch_file.h"

#include <filesystem>

#include "platform/fs.h"
#include "tools/velkcal/model/panel_files.h"

namespace velkcal {

namespace {

// Writes calibration text into a scratch root, at the first path the library would try for that
// kind, so that library reads find this copy. The constructor switches the library's filesystem
// root and leaves it switched only on success, and the destructor then puts the previous root
// back. Renamed replaces the scratch path in messages with a name the caller wants shown.
orv::FileType TypeOf(FileKind kind) {
  switch (kind) {
    case FileKind::kFactory:
      return orv::kFileTypeFactory;
    case FileKind::kUser:
      return orv::kFileTypeUser;
    case FileKind::kGeneric:
      break;
  }
  return orv::kFileTypeGeneric;
}

}  // namespace

ScratchFile::ScratchFile(const std::string& content, FileKind kind)
    : type_(TypeOf(kind)), previous_root_(velk::platform::Sysroot()) {
  if (dir_.path().empty()) {
    error_ = "no scratch directory";
    return;
  }
  std::error_code ec;
  // The factory file's paths depend on which persist directory exists.
  for (const char* d :
       {"/data/vendor/display", "/mnt/vendor/persist/display"}) {
    std::filesystem::create_directories(dir_.path() + d, ec);
  }
  // Must precede CandidatePaths, which has to see the directories just created under the new root.
  velk::platform::SetSysroot(dir_.path());
  std::vector<std::string> paths = CandidatePaths(type_, kPanel);
  std::string reason;
  if (paths.empty()) {
    error_ = "no path for a scratch copy";
  } else if (!WriteWholeFile(dir_.path() + paths.front(), content, &reason)) {
    error_ = "cannot copy to a scratch directory: " + reason;
  } else {
    device_path_ = paths.front();
    return;
  }
  // Both failures above end here; success has already returned with the root still switched.
  velk::platform::SetSysroot(previous_root_);
}

std::string ScratchFile::Renamed(std::string text,
                                 const std::string& shown) const {
  if (device_path_.empty()) return text;
  // The search resumes after the inserted text, so a shown name that contains the device path
  // cannot loop forever.
  for (size_t at = text.find(device_path_); at != std::string::npos;
       at = text.find(device_path_, at + shown.size())) {
    text.replace(at, device_path_.size(), shown);
  }
  return text;
}

ScratchFile::~ScratchFile() {
  // Objects that overlap must be destroyed in reverse order, as each restores the root it found.
  if (ok()) velk::platform::SetSysroot(previous_root_);
}

}  // namespace velkcal
