// Host file layer: device paths resolved under a root, with a fault hook.
#include "platform/fs.h"

#include <dirent.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace velk::platform {

namespace {

struct State {
  std::mutex mutex;
  bool root_chosen = false;
  std::string root;
  FaultHook hook;
  CallObserver observer;
};

State& GetState() {
  static State state;
  return state;
}

std::string DefaultRoot() {
  const char* env = std::getenv("VELK_SYSROOT");
  if (env != nullptr && *env != '\0') return env;
  return "/";
}

// Runs the hook for `op`; returns false with errno set when it fails the call.
bool Allowed(FsOp op, const std::string& host_path) {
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

FsCall CallOf(FsOp op, std::string path = std::string(),
              std::string from = std::string()) {
  FsCall call;
  call.op = op;
  call.path = std::move(path);
  call.from = std::move(from);
  return call;
}

// Tells the observer of `call`, keeping errno; returns the call's result.
long long Told(FsCall call) {
  CallObserver observer;
  {
    std::lock_guard<std::mutex> guard(GetState().mutex);
    observer = GetState().observer;
  }
  if (observer) {
    const int err = errno;
    observer(call);
    errno = err;
  }
  return call.result;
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
  s.root_chosen = !dir.empty();
  s.root = dir;
}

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

void SetCallObserver(CallObserver observer) {
  std::lock_guard<std::mutex> guard(GetState().mutex);
  GetState().observer = std::move(observer);
}

int Stat(const char* device_path, struct stat* st) {
  std::string p = HostPath(device_path);
  if (!Allowed(FsOp::kStat, p)) return -1;
  return ::stat(p.c_str(), st);
}

int Lstat(const char* device_path, struct stat* st) {
  std::string p = HostPath(device_path);
  if (!Allowed(FsOp::kStat, p)) return -1;
  return ::lstat(p.c_str(), st);
}

ssize_t ReadLink(const char* device_path, char* buf, size_t size) {
  std::string p = HostPath(device_path);
  if (!Allowed(FsOp::kReadLink, p)) return -1;
  return ::readlink(p.c_str(), buf, size);
}

int Link(const char* from_device_path, const char* to_device_path) {
  std::string from = HostPath(from_device_path);
  std::string to = HostPath(to_device_path);
  if (!Allowed(FsOp::kLink, to)) return -1;
  FsCall call = CallOf(FsOp::kLink, to, from);
  call.result = ::link(from.c_str(), to.c_str());
  return static_cast<int>(Told(call));
}

int Open(const char* device_path, int flags, mode_t mode) {
  std::string p = HostPath(device_path);
  if (!Allowed(FsOp::kOpen, p)) return -1;
  FsCall call = CallOf(FsOp::kOpen, p);
  call.flags = flags;
  call.fd = ::open(p.c_str(), flags, mode);
  call.result = call.fd;
  return static_cast<int>(Told(call));
}

int OpenForReading(const char* device_path) {
  std::string p = HostPath(device_path);
  if (!Allowed(FsOp::kOpen, p)) return -1;
  FsCall call = CallOf(FsOp::kOpen, p);
  call.flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  call.fd = ::open(p.c_str(), call.flags);
  call.result = call.fd;
  return static_cast<int>(Told(call));
}

FILE* Fopen(const char* device_path, const char* mode) {
  std::string p = HostPath(device_path);
  if (!Allowed(FsOp::kOpen, p)) return nullptr;
  return ::fopen(p.c_str(), mode);
}

ssize_t Write(int fd, const void* data, size_t len) {
  if (!Allowed(FsOp::kWrite, std::string())) return -1;
  FsCall call = CallOf(FsOp::kWrite);
  call.fd = fd;
  call.data = data;
  call.size = static_cast<long long>(len);
  call.result = ::write(fd, data, len);
  return static_cast<ssize_t>(Told(call));
}

int Ftruncate(int fd, off_t length) {
  if (!Allowed(FsOp::kTruncate, std::string())) return -1;
  FsCall call = CallOf(FsOp::kTruncate);
  call.fd = fd;
  call.size = length;
  call.result = ::ftruncate(fd, length);
  return static_cast<int>(Told(call));
}

int Fsync(int fd) {
  if (!Allowed(FsOp::kFsync, std::string())) return -1;
  FsCall call = CallOf(FsOp::kFsync);
  call.fd = fd;
  call.result = ::fsync(fd);
  return static_cast<int>(Told(call));
}

int Close(int fd) {
  if (!Allowed(FsOp::kClose, std::string())) {
    int err = errno;
    ::close(fd);  // the descriptor is gone either way, as with close(2)
    errno = err;
    FsCall call = CallOf(FsOp::kClose);
    call.fd = fd;
    call.result = -1;
    return static_cast<int>(Told(call));
  }
  FsCall call = CallOf(FsOp::kClose);
  call.fd = fd;
  call.result = ::close(fd);
  return static_cast<int>(Told(call));
}

int Rename(const char* from_device_path, const char* to_device_path) {
  std::string from = HostPath(from_device_path);
  std::string to = HostPath(to_device_path);
  if (!Allowed(FsOp::kRename, to)) return -1;
  FsCall call = CallOf(FsOp::kRename, to, from);
  call.result = ::rename(from.c_str(), to.c_str());
  return static_cast<int>(Told(call));
}

int Unlink(const char* device_path) {
  std::string p = HostPath(device_path);
  if (!Allowed(FsOp::kUnlink, p)) return -1;
  FsCall call = CallOf(FsOp::kUnlink, p);
  call.result = ::unlink(p.c_str());
  return static_cast<int>(Told(call));
}

int ListDirectory(const char* device_dir, std::vector<std::string>* names) {
  std::string p = HostPath(device_dir);
  if (!Allowed(FsOp::kListDirectory, p)) return errno;
  DIR* dir = ::opendir(p.c_str());
  if (dir == nullptr) return errno;
  while (const dirent* e = ::readdir(dir)) names->push_back(e->d_name);
  ::closedir(dir);
  return 0;
}

}  // namespace velk::platform
