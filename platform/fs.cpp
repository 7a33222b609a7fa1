// Host file layer: device paths resolved under a root, with a fault hook.
#include "platform/fs.h"

#include <dirent.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/rooted_path.h"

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

FsCall CallOf(FsOp op, std::string path = std::string(),
              std::string from = std::string()) {
  FsCall call;
  call.op = op;
  call.path = std::move(path);
  call.from = std::move(from);
  return call;
}

// Tells the observer of `call`, keeping errno; returns the call's result.
long long Told(const FsCall& call) {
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
  // An empty dir drops the chosen root and brings back the default.
  s.root_chosen = !dir.empty();
  s.root = dir;
}

namespace {

// The host path of a device path under `root`: the two joined.
std::string HostPathOf(std::string root, const std::string& path) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (root == "/") return path.empty() || path[0] != '/' ? "/" + path : path;
  if (path.empty() || path[0] != '/') return root + "/" + path;
  return root + path;
}

}  // namespace

std::string HostPath(const char* device_path) {
  return HostPathOf(Sysroot(), device_path != nullptr ? device_path : "");
}

void SetFaultHook(FaultHook hook) {
  std::lock_guard<std::mutex> guard(GetState().mutex);
  GetState().hook = std::move(hook);
}

void SetCallObserver(CallObserver observer) {
  std::lock_guard<std::mutex> guard(GetState().mutex);
  GetState().observer = std::move(observer);
}

namespace {

// `device_path` resolved under the root (see ResolveUnderRoot), with the
// hook run for `op` on the host path reached (on the path as given when it
// does not resolve); 0 or an errno value, errno set too.
int Resolve(FsOp op, const char* device_path, bool follow_last,
            RootedPath* out) {
  const std::string root = Sysroot();
  const int err = ResolveUnderRoot(root, device_path, follow_last, out);
  const std::string host =
      err == 0 ? HostPathOf(root, out->device_path) : HostPath(device_path);
  if (!Allowed(op, host)) return errno;
  errno = err;
  return err;
}

// A rename or link (`act`, given its two resolved paths) told to the
// observer with both host paths. Neither last part is followed (those
// calls act on a link, not on its target), and the hook is called once,
// for `op` on the second path. The call's result, or -1 with errno when a
// path does not resolve.
template <typename Act>
int PairCall(FsOp op, const char* from_device_path, const char* to_device_path,
             Act act) {
  RootedPath from;
  RootedPath to;
  const int err = ResolveUnderRoot(Sysroot(), from_device_path, false, &from);
  if (err != 0) {
    if (Allowed(op, HostPath(to_device_path))) errno = err;
    return -1;
  }
  if (Resolve(op, to_device_path, false, &to) != 0) return -1;
  FsCall call = CallOf(op, HostPathOf(Sysroot(), to.device_path),
                       HostPathOf(Sysroot(), from.device_path));
  call.result = act(from, to);
  return static_cast<int>(Told(call));
}

// Opens the last part of a resolved path without following a link there:
// the links were followed by the resolution. A link put there since then
// sends the call back to resolve again, a bounded number of times.
int OpenResolved(FsOp op, const char* device_path, int flags, mode_t mode) {
  const bool exclusive = (flags & O_CREAT) != 0 && (flags & O_EXCL) != 0;
  const bool follow = (flags & O_NOFOLLOW) == 0 && !exclusive;
  for (int attempt = 0;; ++attempt) {
    RootedPath r;
    if (Resolve(op, device_path, follow, &r) != 0) return -1;
    FsCall call = CallOf(op, HostPathOf(Sysroot(), r.device_path));
    call.flags = flags;
    call.mode = mode;
    call.fd = ::openat(r.dir_fd, r.name.c_str(), flags | O_NOFOLLOW, mode);
    call.result = call.fd;
    const int fd = static_cast<int>(Told(call));
    if (fd >= 0 || errno != ELOOP || !follow || attempt == kMaxLinksFollowed) {
      return fd;
    }
  }
}

}  // namespace

int ResolvePath(const char* device_path, std::string* device_target) {
  RootedPath r;
  if (Resolve(FsOp::kStat, device_path, true, &r) != 0) return errno;
  *device_target = r.device_path;
  return 0;
}

std::string ResolutionProblem(const char* device_path) {
  RootedPath r;
  ResolveUnderRoot(Sysroot(), device_path, true, &r);
  return r.problem;
}

int Stat(const char* device_path, struct stat* st) {
  RootedPath r;
  if (Resolve(FsOp::kStat, device_path, true, &r) != 0) return -1;
  return ::fstatat(r.dir_fd, r.name.c_str(), st, AT_SYMLINK_NOFOLLOW);
}

int Lstat(const char* device_path, struct stat* st) {
  RootedPath r;
  if (Resolve(FsOp::kStat, device_path, false, &r) != 0) return -1;
  return ::fstatat(r.dir_fd, r.name.c_str(), st, AT_SYMLINK_NOFOLLOW);
}

ssize_t ReadLink(const char* device_path, char* buf, size_t size) {
  RootedPath r;
  if (Resolve(FsOp::kReadLink, device_path, false, &r) != 0) return -1;
  return ::readlinkat(r.dir_fd, r.name.c_str(), buf, size);
}

int Link(const char* from_device_path, const char* to_device_path) {
  return PairCall(FsOp::kLink, from_device_path, to_device_path,
                  [](const RootedPath& from, const RootedPath& to) {
                    return ::linkat(from.dir_fd, from.name.c_str(), to.dir_fd,
                                    to.name.c_str(), 0);
                  });
}

int Open(const char* device_path, int flags, mode_t mode) {
  return OpenResolved(FsOp::kOpen, device_path, flags, mode);
}

int OpenForReading(const char* device_path) {
  return OpenResolved(FsOp::kOpen, device_path,
                      O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
}

FILE* Fopen(const char* device_path, const char* mode) {
  int flags = 0;
  switch (mode[0]) {
    case 'r':
      flags = O_RDONLY;
      break;
    case 'w':
      flags = O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case 'a':
      flags = O_WRONLY | O_CREAT | O_APPEND;
      break;
    default:
      errno = EINVAL;
      return nullptr;
  }
  for (const char* c = mode + 1; *c != '\0'; ++c) {
    if (*c == '+') flags = (flags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
    if (*c == 'x') flags |= O_EXCL;
    if (*c == 'e') flags |= O_CLOEXEC;
  }
  const int fd = OpenResolved(FsOp::kOpen, device_path, flags, 0666);
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, mode);
  if (f == nullptr) ::close(fd);
  return f;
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

int Fchmod(int fd, mode_t mode) {
  if (!Allowed(FsOp::kChmod, std::string())) return -1;
  FsCall call = CallOf(FsOp::kChmod);
  call.fd = fd;
  call.mode = mode;
  call.result = ::fchmod(fd, mode);
  return static_cast<int>(Told(call));
}

int Fchown(int fd, uid_t uid, gid_t gid) {
  if (!Allowed(FsOp::kChown, std::string())) return -1;
  FsCall call = CallOf(FsOp::kChown);
  call.fd = fd;
  call.uid = uid;
  call.gid = gid;
  call.result = ::fchown(fd, uid, gid);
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
    return -1;
  }
  FsCall call = CallOf(FsOp::kClose);
  call.fd = fd;
  call.result = ::close(fd);
  return static_cast<int>(Told(call));
}

int Rename(const char* from_device_path, const char* to_device_path) {
  return PairCall(FsOp::kRename, from_device_path, to_device_path,
                  [](const RootedPath& from, const RootedPath& to) {
                    return ::renameat(from.dir_fd, from.name.c_str(), to.dir_fd,
                                      to.name.c_str());
                  });
}

int Unlink(const char* device_path) {
  RootedPath r;
  if (Resolve(FsOp::kUnlink, device_path, false, &r) != 0) return -1;
  FsCall call = CallOf(FsOp::kUnlink, HostPathOf(Sysroot(), r.device_path));
  call.result = ::unlinkat(r.dir_fd, r.name.c_str(), 0);
  return static_cast<int>(Told(call));
}

int ListDirectory(const char* device_dir, std::vector<std::string>* names) {
  const int fd = OpenResolved(FsOp::kListDirectory, device_dir,
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return errno;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int err = errno;
    ::close(fd);
    return err;
  }
  while (const dirent* e = ::readdir(dir)) names->push_back(e->d_name);
  ::closedir(dir);
  return 0;
}

}  // namespace velk::platform
