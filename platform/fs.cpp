// Host file layer: device paths resolved under a root, with a fault hook.
#include "platform/fs.h"

#include <dirent.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace velk::platform {

namespace {

// Resolves device paths under a chosen root and passes the result to the matching system call.
// Before that call, a hook may inspect the operation and make it fail with an errno value of its
// choice. Root and hook share this state and its mutex, which is held only while they are read or
// replaced, not during file work.
struct State {
  std::mutex mutex;
  bool root_chosen = false;
  std::string root;
  FaultHook hook;
};

State& GetState() {
  static State state;
  return state;
}

// Read afresh while no root is set, so a later change of the variable still counts; unset and
// empty both mean "/".
std::string DefaultRoot() {
  const char* env = std::getenv("VELK_SYSROOT");
  if (env != nullptr && *env != '\0') return env;
  return "/";
}

// Runs the hook for `op`; returns false with errno set when it fails the call.
bool Allowed(FsOp op, const std::string& host_path) {
  // The hook is copied out and run without the lock, so it may itself call SetFaultHook or Sysroot
  // without a deadlock.
  FaultHook hook;
  {
    std::lock_guard<std::mutex> guard(GetState().mutex);
    hook = GetState().hook;
  }
  if (!hook) return true;
  int err = hook(op, host_path);
  if (err == 0) return true;
  errno = err;
  return false;
}

}  // namespace

std::string Sysroot() {
  State& s = GetState();
  std::lock_guard<std::mutex> guard(s.mutex);
  return s.root_chosen ? s.root : DefaultRoot();
}

void SetSysroot(const std::string& dir) {
  State& s = GetState();
  std::lock_guard<std::mutex> guard(s.mutex);
  // An empty dir drops the chosen root and brings back the default.
  s.root_chosen = !dir.empty();
  s.root = dir;
}

// A null path counts as empty. Under root "/tmp/r/", both "/etc/a" and "etc/a" become
// "/tmp/r/etc/a"; root "/" is handled apart so that "/etc/a" does not become "//etc/a".
std::string HostPath(const char* device_path) {
  std::string root = Sysroot();
  std::string path = device_path != nullptr ? device_path : "";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (root == "/") return path.empty() || path[0] != '/' ? "/" + path : path;
  if (path.empty() || path[0] != '/') return root + "/" + path;
  return root + path;
}

void SetFaultHook(FaultHook hook) {
  std::lock_guard<std::mutex> guard(GetState().mutex);
  GetState().hook = std::move(hook);
}

int Stat(const char* device_path, struct stat* st) {
  std::string p = HostPath(device_path);
  if (!Allowed(FsOp::kStat, p)) return -1;
  return ::stat(p.c_str(), st);
}

int Open(const char* device_path, int flags, mode_t mode) {
  std::string p = HostPath(device_path);
  if (!Allowed(FsOp::kOpen, p)) return -1;
  return ::open(p.c_str(), flags, mode);
}

int OpenForReading(const char* device_path) {
  std::string p = HostPath(device_path);
  if (!Allowed(FsOp::kOpen, p)) return -1;
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
  return ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

FILE* Fopen(const char* device_path, const char* mode) {
  std::string p = HostPath(device_path);
  if (!Allowed(FsOp::kOpen, p)) return nullptr;
  return ::fopen(p.c_str(), mode);
}

ssize_t Write(int fd, const void* data, size_t len) {
  // Only a descriptor is known here, so the hook gets an empty path.
  if (!Allowed(FsOp::kWrite, std::string())) return -1;
  return ::write(fd, data, len);
}

int Fsync(int fd) {
  if (!Allowed(FsOp::kFsync, std::string())) return -1;
  return ::fsync(fd);
}

int Close(int fd) {
  if (!Allowed(FsOp::kClose, std::string())) {
    // The real close may overwrite errno, so the hook's value is kept and put back.
    int err = errno;
    ::close(fd);  // the descriptor is gone either way, as with close(2)
    errno = err;
    return -1;
  }
  return ::close(fd);
}

int Rename(const char* from_device_path, const char* to_device_path) {
  std::string from = HostPath(from_device_path);
  std::string to = HostPath(to_device_path);
  // The hook sees the destination path, not the source.
  if (!Allowed(FsOp::kRename, to)) return -1;
  return ::rename(from.c_str(), to.c_str());
}

int Unlink(const char* device_path) {
  std::string p = HostPath(device_path);
  if (!Allowed(FsOp::kUnlink, p)) return -1;
  return ::unlink(p.c_str());
}

int ListDirectory(const char* device_dir, std::vector<std::string>* names) {
  std::string p = HostPath(device_dir);
  // Unlike the other wrappers, failure is returned as the errno value itself, not as -1. Names are
  // appended to what the vector already holds, "." and ".." included.
  if (!Allowed(FsOp::kListDirectory, p)) return errno;
  DIR* dir = ::opendir(p.c_str());
  if (dir == nullptr) return errno;
  while (const dirent* e = ::readdir(dir)) names->push_back(e->d_name);
  ::closedir(dir);
  return 0;
}

}  // namespace velk::platform
