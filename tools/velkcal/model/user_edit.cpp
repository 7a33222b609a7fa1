// Changing the user file through the user storage.
#include "tools/velkcal/model/user_edit.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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

// What stands in the way of writing `device_path` that the storage does
// not say: a missing directory (the library creates none). "" when none.
// The storage's own error names the other causes (a directory or file this
// process may not write, no space, a link leading out of the root): only
// the library knows which step of its save failed.
std::string WriteObstacle(const std::string& device_path) {
  const std::string dir =
      std::filesystem::path(device_path).parent_path().string();
  struct stat st;
  if (velk::platform::Stat(dir.c_str(), &st) != 0) {
    return errno == ENOENT
               ? "the directory " + dir +
                     " does not exist (the library creates no directories)"
               : "";
  }
  if (!S_ISDIR(st.st_mode)) return dir + " is not a directory";
  return "";
}

// What would stop the real save that a dry run stood in for, beyond what
// the storage itself refuses: the directory as WriteObstacle sees it, the
// file or its directory not writable by this process, or too little room on
// its file system for the new file of `new_size` bytes (written beside the
// old one before it replaces it). "" when nothing does.
std::string DryRunObstacle(const std::string& device_path, uintmax_t new_size) {
  std::string obstacle = WriteObstacle(device_path);
  if (!obstacle.empty()) return obstacle;
  // Through the links of the tree, as the save goes: the file a link names
  // is the one the real run writes, beside it the new file.
  std::string target = device_path;
  if (velk::platform::ResolvePath(device_path.c_str(), &target) != 0) {
    target = device_path;
  }
  const std::string host = velk::platform::HostPath(target.c_str());
  const std::string device_dir =
      std::filesystem::path(target).parent_path().string();
  // Not this user's permission but the mount: no user may write there.
  const std::string read_only =
      "the file system of " + device_dir + " is read-only";
  struct stat st;
  if (velk::platform::Stat(target.c_str(), &st) == 0 &&
      ::access(host.c_str(), W_OK) != 0) {
    return errno == EROFS
               ? read_only
               : "the file " + device_path + " is not writable by this user";
  }
  // The save writes a new file beside the old one and renames it over it,
  // so a writable file in a directory this process may not write still
  // fails.
  const std::string dir = std::filesystem::path(host).parent_path().string();
  if (::access(dir.c_str(), W_OK | X_OK) != 0) {
    return errno == EROFS ? read_only
                          : "the directory " + device_dir +
                                " is not writable by this user (a save writes "
                                "a new file there and renames it over the old "
                                "one)";
  }
  struct statvfs fs;
  if (::statvfs(dir.c_str(), &fs) == 0) {
    const uintmax_t room = static_cast<uintmax_t>(fs.f_bavail) * fs.f_frsize;
    if (room < new_size) {
      return "the file system of " + device_dir + " has " +
             std::to_string(room) + " bytes free, the new file " +
             std::to_string(new_size);
    }
  }
  return "";
}

// Holds an advisory lock on the directory of the user file (its final
// target's) while it lives, so that two changes made through this model
// take turns: each loads the file, changes it and saves it whole, and two
// such changes at once would each save the file without the other's change
// while both said it was made. No lock where the directory cannot be
// opened: the save then fails or goes alone as before.
class UserFileLock {
 public:
  explicit UserFileLock(const std::string& device_path) {
    std::string target = device_path;
    if (velk::platform::ResolvePath(device_path.c_str(), &target) != 0) return;
    const std::string dir = std::filesystem::path(target).parent_path();
    fd_ = ::open(velk::platform::HostPath(dir.c_str()).c_str(),
                 O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~UserFileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  UserFileLock(const UserFileLock&) = delete;
  UserFileLock& operator=(const UserFileLock&) = delete;

 private:
  int fd_ = -1;
};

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
  // The copy is a plain file at the edit path: a run on the tree would
  // first have to follow the links there, and a path that leads nowhere
  // the library may write must not be reported as a change it would make.
  std::string target;
  const int unresolved = velk::platform::ResolvePath(edit.c_str(), &target);
  if (unresolved != 0) {
    // A missing directory is said as the real run says it.
    std::string problem = WriteObstacle(edit);
    if (!problem.empty()) {
      *refusal = {edit,
                  "the real run would fail: " + problem + "; nothing written"};
      return false;
    }
    problem = velk::platform::ResolutionProblem(edit.c_str());
    *refusal = {edit,
                "cannot be written: " +
                    (problem.empty() ? std::strerror(unresolved) : problem)};
    return false;
  }
  std::error_code ec;
  std::string content;
  std::string error;
  if (!existing.empty() && !ReadDeviceFile(existing, &content, &error)) {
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
  std::unique_ptr<UserFileLock> lock;
  if (!dry_run) lock.reset(new UserFileLock(UserEditPath(panel)));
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
  const std::string edit = UserEditPath(panel);
  std::string obstacle;
  if (rc != 0) obstacle = WriteObstacle(edit);
  std::error_code ec;
  const uintmax_t new_size =
      dry_run ? std::filesystem::file_size(scratch.path() + edit, ec) : 0;
  velk::platform::SetSysroot(previous_root);
  if (rc == 0 && dry_run) {
    // The scratch copy took the change; say whether the real file would.
    obstacle = DryRunObstacle(edit, ec ? 0 : new_size);
    if (!obstacle.empty()) {
      *refusal = {edit,
                  "the real run would fail: " + obstacle + "; nothing written"};
      return false;
    }
  }
  if (rc == 0) return true;
  std::string why = logs->FirstText(mark, 'D', 'E');
  if (why.empty()) why = "the user storage refused it";
  if (!obstacle.empty()) why = obstacle + " (" + why + ")";
  // A dry run's save writes only the scratch copy: where that could not be
  // written (a full TMPDIR), the library's words about the device path are
  // about the scratch directory, not about the tree.
  if (dry_run && why.find("Failed to save file") != std::string::npos) {
    why = "the dry run could not save its copy in the scratch directory " +
          scratch.path() +
          " (TMPDIR), which says nothing of the real run: " + why;
  }
  *refusal = {UserEditPath(panel), why, rc};
  return false;
}

}  // namespace velkcal
