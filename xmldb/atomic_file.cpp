// Replacing a file's content through a synced temporary file and a rename.
#include "xmldb/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/fs.h"

namespace orv {

namespace fs = velk::platform;

namespace {

// Makes temporary names unique within the process; the pid keeps processes
// apart, and O_EXCL skips names left behind by a crash.
std::atomic<unsigned> g_temp_counter{0};
constexpr int kTempNameAttempts = 100;

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = fs::Write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

int SyncDirectory(const std::string& dir) {
  const int fd = fs::Open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return errno;
  int err = fs::Fsync(fd) != 0 ? errno : 0;
  if (fs::Close(fd) != 0 && err == 0) err = errno;
  return err;
}

// Creates a new temporary file beside `path`; the descriptor, or -1 with
// the errno value in `err`.
int CreateTemporary(const std::string& path, std::string* temp_path, int* err) {
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    *temp_path = path + "." + std::to_string(getpid()) + "-" +
                 std::to_string(g_temp_counter++) + ".tmp";
    const int fd = fs::Open(temp_path->c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) return fd;
    if (errno != EEXIST) {
      *err = errno;
      return -1;
    }
  }
  *err = EEXIST;
  return -1;
}

}  // namespace

int ReplaceFileAtomically(const char* device_path, const char* data,
                          size_t size) {
  const std::string path = device_path;
  struct stat old_stat;
  const bool keep_mode =
      fs::Stat(device_path, &old_stat) == 0 && S_ISREG(old_stat.st_mode);
  if (keep_mode) {
    // A rename would replace a write-protected file as well; keep the
    // protection that writing the file in place would have honoured.
    const int probe = fs::Open(device_path, O_WRONLY | O_CLOEXEC, 0);
    if (probe < 0) return errno;
    fs::Close(probe);
  }

  std::string temp_path;
  int err = 0;
  const int fd = CreateTemporary(path, &temp_path, &err);
  if (fd < 0) return err;

  if (keep_mode && ::fchmod(fd, old_stat.st_mode & 07777) != 0) err = errno;
  if (err == 0) err = WriteAll(fd, data, size);
  if (err == 0 && fs::Fsync(fd) != 0) err = errno;
  if (fs::Close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && fs::Rename(temp_path.c_str(), device_path) != 0) err = errno;
  if (err != 0) {
    fs::Unlink(temp_path.c_str());
    return err;
  }
  return SyncDirectory(DirectoryOf(path));
}

}  // namespace orv
