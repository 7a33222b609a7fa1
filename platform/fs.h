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
// A device build (VELK_DEVICE_BUILD) has no root and no hook: the calls are
// the plain POSIX calls on the device paths.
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
  kTruncate,
};

#ifdef VELK_DEVICE_BUILD

inline std::string HostPath(const char* device_path) { return device_path; }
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
inline int Ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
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

// Host only: one call of the layer as it ran, told to the call observer
// after the call (also when it failed), so that a test can record what a
// save did to the filesystem and rebuild what a crash could leave of it.
struct FsCall {
  FsOp op = FsOp::kOpen;
  std::string path;            // host path; for rename and link, the new name
  std::string from;            // rename and link: the host path of the old name
  int fd = -1;                 // the descriptor used or, for an open, returned
  int flags = 0;               // open: its flags
  const void* data = nullptr;  // write: the bytes asked to be written
  long long size = 0;          // write: their count; truncate: the length
  long long result = 0;        // the call's result (-1 on failure)
};
// Called after each call of the layer, with the errno of the call kept for
// its caller. An empty function removes the observer.
using CallObserver = std::function<void(const FsCall& call)>;
VELK_PLATFORM_API void SetCallObserver(CallObserver observer);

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
VELK_PLATFORM_API int Ftruncate(int fd, off_t length);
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
