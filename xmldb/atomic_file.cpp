// Replacing a file's content through a synced temporary file and a rename.
#include "xmldb/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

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

// Whether `name` is a temporary of `base` ("<base>.<pid>-<n>.tmp") left by
// a process that no longer runs; its pid in `pid`.
bool IsStaleTemporary(const std::string& name, const std::string& base) {
  const std::string prefix = base + ".";
  const std::string suffix = ".tmp";
  if (name.size() <= prefix.size() + suffix.size() ||
      name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  const char* digits = name.c_str() + prefix.size();
  char* end = nullptr;
  const long pid = std::strtol(digits, &end, 10);
  if (end == digits || *end != '-' || pid <= 0) return false;
  if (pid == static_cast<long>(getpid())) return false;
  // A running process (even one that merely reuses the pid) keeps its file.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes the temporaries of `path` that a process killed in the middle of
// a save left behind: each is as large as the file and nothing else would
// ever remove it. Best effort: a failure here does not stop the save.
void RemoveStaleTemporaries(const std::string& path) {
  const std::string dir = DirectoryOf(path);
  const std::string base = path.substr(path.rfind('/') + 1);
  std::vector<std::string> names;
  if (fs::ListDirectory(dir.c_str(), &names) != 0) return;
  for (const std::string& name : names) {
    if (IsStaleTemporary(name, base)) {
      fs::Unlink((dir == "/" ? "/" + name : dir + "/" + name).c_str());
    }
  }
}

}  // namespace

AtomicFile::AtomicFile(const char* device_path) : path_(device_path) {}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Discard() {
  if (fd_ >= 0) fs::Close(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) fs::Unlink(temp_path_.c_str());
  temp_path_.clear();
}

int AtomicFile::Open() {
  struct stat old_stat;
  const bool keep_mode =
      fs::Stat(path_.c_str(), &old_stat) == 0 && S_ISREG(old_stat.st_mode);
  if (keep_mode) {
    // A rename would replace a write-protected file as well; keep the
    // protection that writing the file in place would have honoured.
    const int probe = fs::Open(path_.c_str(), O_WRONLY | O_CLOEXEC, 0);
    if (probe < 0) {
      error_ = errno;
      return error_;
    }
    fs::Close(probe);
  }
  RemoveStaleTemporaries(path_);
  fd_ = CreateTemporary(path_, &temp_path_, &error_);
  if (fd_ < 0) {
    temp_path_.clear();  // nothing was created
    return error_;
  }
  if (keep_mode && ::fchmod(fd_, old_stat.st_mode & 07777) != 0) {
    error_ = errno;
    Discard();
  }
  return error_;
}

int AtomicFile::Write(const char* data, size_t size) {
  if (error_ == 0 && fd_ < 0) error_ = EBADF;
  if (error_ == 0) error_ = WriteAll(fd_, data, size);
  if (error_ != 0) Discard();
  return error_;
}

int AtomicFile::Commit() {
  if (error_ == 0 && fd_ < 0) error_ = EBADF;
  if (error_ != 0) return error_;
  if (fs::Fsync(fd_) != 0) error_ = errno;
  if (fs::Close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  if (error_ == 0 && fs::Rename(temp_path_.c_str(), path_.c_str()) != 0)
    error_ = errno;
  if (error_ != 0) {
    Discard();
    return error_;
  }
  temp_path_.clear();  // renamed: nothing left to remove
  error_ = SyncDirectory(DirectoryOf(path_));
  return error_;
}

}  // namespace orv
