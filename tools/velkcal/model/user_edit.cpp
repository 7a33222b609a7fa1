// Changing the user file through the user storage.
#include "tools/velkcal/model/user_edit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/fs.h"
#include "tools/velkcal/model/panel_files.h"
#include "tools/velkcal/support/files.h"
#include "tools/velkcal/support/session.h"

namespace velkcal {

namespace {

constexpr size_t kMaxName = orv::kModeStringLength - 1;

// What stands in the way of writing `device_path`, which the storage does
// not say: a missing directory (the library creates none) or one that may
// not be written. "" when neither.
std::string WriteObstacle(const std::string& device_path) {
  const std::string dir =
      std::filesystem::path(device_path).parent_path().string();
  struct stat st;
  if (velk::platform::Stat(dir.c_str(), &st) != 0) {
    return "the directory " + dir +
           " does not exist (the library creates no directories)";
  }
  if (!S_ISDIR(st.st_mode)) return dir + " is not a directory";
  if (::access(velk::platform::HostPath(dir.c_str()).c_str(), W_OK) != 0) {
    return "the directory " + dir + " is not writable";
  }
  return "";
}

// The user file (where it exists) and the edit path's directory (where it
// exists) copied into `scratch`, which becomes the library's root.
bool MakeScratch(const std::string& panel, const TempDir& scratch,
                 EditRefusal* refusal) {
  if (scratch.path().empty()) {
    *refusal = {PanelSubject(panel), "no scratch directory"};
    return false;
  }
  const std::string edit = UserEditPath(panel);
  const std::string existing = ExistingPath(orv::kFileTypeUser, panel);
  std::error_code ec;
  std::string content;
  std::string error;
  if (!existing.empty() &&
      !ReadRegularFile(velk::platform::HostPath(existing.c_str()), &content,
                       &error)) {
    *refusal = {existing, "cannot read: " + error};
    return false;
  }
  const std::string dir = std::filesystem::path(edit).parent_path().string();
  struct stat st;
  bool dir_exists = velk::platform::Stat(dir.c_str(), &st) == 0;
  std::vector<std::string> wanted;
  if (dir_exists) wanted.push_back(dir);
  if (!existing.empty()) {
    wanted.push_back(std::filesystem::path(existing).parent_path().string());
  }
  for (const std::string& d : wanted) {
    std::filesystem::create_directories(scratch.path() + d, ec);
  }
  if (!existing.empty() &&
      !WriteWholeFile(scratch.path() + existing, content, &error)) {
    *refusal = {existing, "cannot copy to a scratch directory: " + error};
    return false;
  }
  velk::platform::SetSysroot(scratch.path());
  return true;
}

}  // namespace

std::string UserEditPath(const std::string& panel) {
  std::vector<std::string> paths = CandidatePaths(orv::kFileTypeUser, panel);
  return paths.empty() ? std::string() : paths.front();
}

bool AppModeNameFits(const std::string& name) {
  return !name.empty() && name.size() <= kMaxName &&
         name.find('\0') == std::string::npos;
}

void MakeAppMode(const std::string& name, bool make_default,
                 orv::DispMode* mode) {
  orv::ModeInfo& info = mode->mode_info;
  std::memcpy(info.name, name.c_str(), name.size() + 1);
  info.mode_id = -1;  // a new app mode: the storage gives it its id
  info.is_app_mode = true;
  info.is_default_mode = make_default;
}

bool RunUserChange(const std::string& panel, bool dry_run, LogCapture* logs,
                   const std::function<int(orv::VelkMobileXmlStorage*)>& change,
                   EditRefusal* refusal) {
  const std::string previous_root = velk::platform::Sysroot();
  TempDir scratch;
  if (dry_run && !MakeScratch(panel, scratch, refusal)) return false;
  std::unique_ptr<orv::VelkMobileXmlStorage> storage(
      orv::VelkMobileXmlStorage::Init(panel.c_str()));
  if (!storage) {
    velk::platform::SetSysroot(previous_root);
    *refusal = {PanelSubject(panel), "the library refuses this panel name"};
    return false;
  }
  size_t mark = logs->Mark();
  int rc = change(storage.get());
  storage.reset();
  std::string obstacle;
  if (rc != 0) obstacle = WriteObstacle(UserEditPath(panel));
  velk::platform::SetSysroot(previous_root);
  if (rc == 0) return true;
  std::string why = logs->FirstText(mark, 'D', 'E');
  if (why.empty()) why = "the user storage refused it";
  if (!obstacle.empty()) why = obstacle + " (" + why + ")";
  *refusal = {UserEditPath(panel), why, rc};
  return false;
}

}  // namespace velkcal
