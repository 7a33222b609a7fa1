// The file layer every calibration-file access goes through.
//
// Paths given to these calls are device paths ("/data/vendor/display/...");
// they are what the database stores, compares and logs. Only here, at the
// point of I/O, does a host build resolve them under a filesystem root: "/"
// by default, the directory named by the environment variable VELK_SYSROOT
// when that is set, or the one chosen with SetSysroot. A host build can also
// make chosen calls fail (SetFaultHook) to test how saves survive faults,
// and have every call told to an observer (SetCallObserver).
//
// A host build follows symbolic links itself, the same way for every call,
// as a process chrooted to the root would: an absolute link target starts
// again at the root, at most 40 links are followed (ELOOP), and a ".." never
// climbs above the root: under a root other than "/" a path or link that
// would is refused (EXDEV; ResolutionProblem names it). Each call resolves
// its path once, walking down through directory descriptors that never
// follow a link, and then acts on the last name inside the directory it
// reached, following no link there (a link put there meanwhile sends the
// call back to resolve again); so no change of the tree while a call runs
// takes it out of the root. What is left: two calls are two resolutions, so
// a link changed between the calls of one save may send them to different
// places, both inside the root.
//
// A device build (VELK_DEVICE_BUILD) has no root and no hook: the calls are
// the plain POSIX calls on the device paths, and the kernel resolves them.
#ifndef VELK_PLATFORM_FS_H_
#define VELK_PLATFORM_FS_H_

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/export.h"

#ifdef VELK_DEVICE_BUILD
#include <dirent.h>

#include <cerrno>
#else
#include <functional>
#endif

namespace velk::platform {

// The calls a fault hook may fail.
enum class FsOp {
  kStat,
  kOpen,
  kWrite,
  kFsync,
  kClose,
  kRename,
  kUnlink,
  kListDirectory,
  kReadLink,
  kLink,
  kChmod,
  kChown,
};

#ifdef VELK_DEVICE_BUILD

inline std::string HostPath(const char* device_path) { return device_path; }
// The kernel's resolution, one link at a time.
inline int ResolvePath(const char* device_path, std::string* device_target) {
  std::string current = device_path;
  for (int hop = 0; hop <= 40; ++hop) {
    struct stat st;
    const int rc = ::lstat(current.c_str(), &st);
    if (rc != 0 && errno != ENOENT) return errno;
    if (rc != 0 || !S_ISLNK(st.st_mode)) {
      *device_target = current;
      return 0;
    }
    char text[4096];
    const ssize_t n = ::readlink(current.c_str(), text, sizeof(text));
    if (n < 0) return errno;
    if (static_cast<size_t>(n) == sizeof(text)) return ENAMETOOLONG;
    if (n == 0) return ENOENT;
    const std::string link(text, static_cast<size_t>(n));
    const size_t slash = current.rfind('/');
    current = link[0] == '/' || slash == std::string::npos
                  ? link
                  : current.substr(0, slash + 1) + link;
  }
  return ELOOP;
}
inline std::string ResolutionProblem(const char*) { return std::string(); }
inline int Stat(const char* p, struct stat* st) { return ::stat(p, st); }
inline int Lstat(const char* p, struct stat* st) { return ::lstat(p, st); }
inline ssize_t ReadLink(const char* p, char* buf, size_t size) {
  return ::readlink(p, buf, size);
}
inline int Link(const char* from, const char* to) { return ::link(from, to); }
inline int Open(const char* p, int flags, mode_t mode) {
  return ::open(p, flags, mode);
}
inline int OpenForReading(const char* p) {
  return ::open(p, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}
inline FILE* Fopen(const char* p, const char* mode) { return ::fopen(p, mode); }
inline ssize_t Write(int fd, const void* data, size_t len) {
  return ::write(fd, data, len);
}
inline int Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
inline int Fchown(int fd, uid_t uid, gid_t gid) {
  return ::fchown(fd, uid, gid);
}
inline int Fsync(int fd) { return ::fsync(fd); }
inline int Close(int fd) { return ::close(fd); }
inline int Rename(const char* from, const char* to) {
  return ::rename(from, to);
}
inline int Unlink(const char* p) { return ::unlink(p); }
inline int ListDirectory(const char* p, std::vector<std::string>* names) {
  DIR* dir = ::opendir(p);
  if (dir == nullptr) return errno;
  while (const dirent* e = ::readdir(dir)) names->push_back(e->d_name);
  ::closedir(dir);
  return 0;
}

#else

// The host path of a device path: the root joined with the path. Relative
// paths are resolved under the root as if they began with '/'.
// No link is followed: this is the name the calls start from.
VELK_PLATFORM_API std::string HostPath(const char* device_path);

// Host only: the root for this process. An empty string returns to the
// default (VELK_SYSROOT, else "/").
VELK_PLATFORM_API void SetSysroot(const std::string& dir);
VELK_PLATFORM_API std::string Sysroot();

// Host only: called before each call of the layer with the operation and the
// host path (empty for calls on a descriptor). A non-zero result is taken as
// an errno value: the call fails with it and does nothing. An empty function
// removes the hook.
using FaultHook = std::function<int(FsOp op, const std::string& host_path)>;
VELK_PLATFORM_API void SetFaultHook(FaultHook hook);

// Host only: one call of the layer that changes the filesystem or names a
// descriptor (open, write, chmod, chown, fsync, close, rename, link,
// unlink), told to the call observer once it reached the filesystem (also
// when it failed there), so that a test can record what a save did and
// rebuild what a crash could leave of it. Paths are the host paths the call
// acted on, links followed.
struct FsCall {
  FsOp op = FsOp::kOpen;
  std::string path;            // for rename and link, the new name
  std::string from;            // rename and link: the host path of the old name
  int fd = -1;                 // the descriptor used or, for an open, returned
  int flags = 0;               // open: its flags
  mode_t mode = 0;             // open, chmod: the permission bits
  uid_t uid = 0;               // chown
  gid_t gid = 0;               // chown
  const void* data = nullptr;  // write: the bytes asked to be written
  long long size = 0;          // write: their count
  long long result = 0;        // the call's result (-1 on failure)
};
// Called after each call of the layer, with the errno of the call kept for
// its caller. An empty function removes the observer.
using CallObserver = std::function<void(const FsCall& call)>;
VELK_PLATFORM_API void SetCallObserver(CallObserver observer);

// The device path that a call on `device_path` reaches: the links along
// it, the last one included, followed; a last part that does not exist is
// where a call would create it. 0 or an errno value (a kStat for the hook).
VELK_PLATFORM_API int ResolvePath(const char* device_path,
                                  std::string* device_target);
// Why `device_path` does not resolve under the root, naming the link at
// fault ("the link /a/b -> ../../x leads out of the root /tree"), or ""
// when it resolves or the errno value of the call says it all.
VELK_PLATFORM_API std::string ResolutionProblem(const char* device_path);

// POSIX calls on device paths, with POSIX results and errno. The target of
// a symbolic link that ReadLink returns is a device path too (resolved under
// the root when absolute), as on the device. Lstat is hooked as kStat.
VELK_PLATFORM_API int Stat(const char* device_path, struct stat* st);
VELK_PLATFORM_API int Lstat(const char* device_path, struct stat* st);
VELK_PLATFORM_API ssize_t ReadLink(const char* device_path, char* buf,
                                   size_t size);
VELK_PLATFORM_API int Link(const char* from_device_path,
                           const char* to_device_path);
VELK_PLATFORM_API int Open(const char* device_path, int flags, mode_t mode);
// Opens a file for reading without waiting for it: a FIFO without a writer
// or a device opens at once (the caller refuses what is not a regular file),
// and the descriptor is not inherited by programs the process starts. A
// kOpen for the hook.
VELK_PLATFORM_API int OpenForReading(const char* device_path);
VELK_PLATFORM_API FILE* Fopen(const char* device_path, const char* mode);
VELK_PLATFORM_API ssize_t Write(int fd, const void* data, size_t len);
VELK_PLATFORM_API int Fchmod(int fd, mode_t mode);
VELK_PLATFORM_API int Fchown(int fd, uid_t uid, gid_t gid);
VELK_PLATFORM_API int Fsync(int fd);
VELK_PLATFORM_API int Close(int fd);
VELK_PLATFORM_API int Rename(const char* from_device_path,
                             const char* to_device_path);
VELK_PLATFORM_API int Unlink(const char* device_path);
// Appends the names of the entries of a device directory ("." and ".."
// included) to `names`; 0 or an errno value.
VELK_PLATFORM_API int ListDirectory(const char* device_dir,
                                    std::vector<std::string>* names);

#endif  // VELK_DEVICE_BUILD

}  // namespace velk::platform

#endif  // VELK_PLATFORM_FS_H_
