// Replacing a file's content through a synced temporary file and a rename.
#include "xmldb/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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
// Names "<target>.unreadable-<n>" tried for a file kept aside.
constexpr int kKeepNameAttempts = 1000;
constexpr char kTempSuffix[] = ".tmp";
constexpr char kKeptInfix[] = ".unreadable-";

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// What a name made from a file's name adds at most: "." and two numbers of
// up to ten digits with "-" and ".tmp", or ".unreadable-" and four digits.
constexpr size_t kAddedToName = 26;

// The part of the file name `base` that the names made from it begin with:
// all of it, or as much as leaves room for what they add, so that they are
// names a directory takes (NAME_MAX) also beside a file whose name is near
// the longest.
std::string NameStem(const std::string& base) {
  return base.size() + kAddedToName > NAME_MAX
             ? base.substr(0, NAME_MAX - kAddedToName)
             : base;
}

// `path` with its last part cut to its NameStem.
std::string StemPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return NameStem(path);
  return path.substr(0, slash + 1) + NameStem(path.substr(slash + 1));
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

// Creates a new temporary file beside `path` with the permission bits
// `mode` (less the umask) and locks it: the lock tells a sweeping saver
// that this one still lives. The lock belongs to the open file, so it is
// held by `lock_fd`, a second descriptor of it, until that is closed, also
// after the descriptor returned for writing is. The descriptor, or -1 with
// the errno value in `err`.
int CreateTemporary(const std::string& path, mode_t mode,
                    std::string* temp_path, int* lock_fd, int* err) {
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    *temp_path = StemPath(path) + "." + std::to_string(getpid()) + "-" +
                 std::to_string(g_temp_counter++) + kTempSuffix;
    const int fd = fs::Open(temp_path->c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      *err = errno;
      return -1;
    }
    // A sweeper may have taken the new file for a dead saver's between its
    // creation and the lock: it then holds the lock, or has removed the
    // name. Either way the file is given up (the sweeper removes it) for
    // another name.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) {
        fs::Close(fd);
        continue;
      }
      // A filesystem without locks: no sweeper can lock the file either,
      // so it stays unlocked and is never taken for a dead saver's.
      return fd;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
      fs::Close(fd);
      continue;
    }
    *lock_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (*lock_fd >= 0) return fd;
    *err = errno;
    fs::Close(fd);
    fs::Unlink(temp_path->c_str());
    return -1;
  }
  *err = EEXIST;
  return -1;
}

bool AllDigits(const std::string& text, size_t from, size_t to) {
  if (from >= to) return false;
  for (size_t i = from; i < to; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Whether `name` is exactly a temporary name of `base` as CreateTemporary
// makes them: "<base>.<digits>-<digits>.tmp".
bool IsTemporaryName(const std::string& name, const std::string& base) {
  const std::string prefix = base + ".";
  const size_t suffix_size = sizeof(kTempSuffix) - 1;
  if (name.size() <= prefix.size() + suffix_size ||
      name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix_size, suffix_size, kTempSuffix) != 0) {
    return false;
  }
  const size_t end = name.size() - suffix_size;
  const size_t dash = name.find('-', prefix.size());
  return dash != std::string::npos && dash < end &&
         AllDigits(name, prefix.size(), dash) && AllDigits(name, dash + 1, end);
}

// Removes the temporaries of `path` that a process killed in the middle of
// a save left behind: each is as large as the file and nothing else would
// ever remove it. A temporary whose lock can be taken has no live saver
// (the lock goes with the saver's descriptor, in whatever pid namespace it
// runs). Best effort: a failure here does not stop the save.
void RemoveStaleTemporaries(const std::string& path) {
  const std::string dir = DirectoryOf(path);
  const std::string base = NameStem(path.substr(path.rfind('/') + 1));
  std::vector<std::string> names;
  if (fs::ListDirectory(dir.c_str(), &names) != 0) return;
  for (const std::string& name : names) {
    if (!IsTemporaryName(name, base)) continue;
    const std::string temp = Join(dir, name);
    const int fd = fs::Open(temp.c_str(),
                            O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0);
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fs::Unlink(temp.c_str());
    }
    fs::Close(fd);  // releases the lock
  }
}

// Gives the new file the owner and group of the old one where the process
// may: root may give any, another user only a group it belongs to. What
// cannot be given stays the process's own.
void KeepOwner(int fd, const struct stat& old_stat) {
  if (fs::Fchown(fd, old_stat.st_uid, old_stat.st_gid) == 0) return;
  (void)fs::Fchown(fd, static_cast<uid_t>(-1), old_stat.st_gid);
}

}  // namespace

AtomicFile::AtomicFile(const char* device_path) : path_(device_path) {}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Discard() {
  if (fd_ >= 0) fs::Close(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) fs::Unlink(temp_path_.c_str());
  temp_path_.clear();
  ReleaseLock();
}

void AtomicFile::ReleaseLock() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
}

int AtomicFile::Open() {
  step_ = Step::kResolve;
  error_ = fs::ResolvePath(path_.c_str(), &target_);
  if (error_ != 0) return error_;
  struct stat old_stat;
  const bool keep_attributes =
      fs::Stat(target_.c_str(), &old_stat) == 0 && S_ISREG(old_stat.st_mode);
  if (keep_attributes) {
    // A rename would replace a write-protected file as well; keep the
    // protection that writing the file would have honoured.
    step_ = Step::kProbeFile;
    // Without waiting: what is at the name may have become a FIFO (which
    // would wait for a reader forever) or a device since the stat.
    const int probe = fs::Open(target_.c_str(),
                               O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0);
    if (probe < 0) {
      error_ = errno;
      return error_;
    }
    struct stat probed;
    const bool regular =
        ::fstat(probe, &probed) == 0 && S_ISREG(probed.st_mode);
    fs::Close(probe);
    if (!regular) {
      error_ = EINVAL;
      return error_;
    }
  }
  RemoveStaleTemporaries(target_);
  // A new file gets what fopen would give it; a replacement starts private
  // and takes the old file's bits below. A directory that refuses the new
  // file fails the save: writing the old file in place instead could leave
  // it half written (a full disk, a crash), neither old nor new.
  step_ = Step::kCreateTemporary;
  fd_ = CreateTemporary(target_, keep_attributes ? 0600 : 0666, &temp_path_,
                        &lock_fd_, &error_);
  if (fd_ < 0) {
    temp_path_.clear();  // nothing was created
    return error_;
  }
  if (keep_attributes) {
    KeepOwner(fd_, old_stat);
    if (fs::Fchmod(fd_, old_stat.st_mode & 07777) != 0) {
      error_ = errno;
      Discard();
      return error_;
    }
  }
  step_ = Step::kWrite;
  return error_;
}

int AtomicFile::Write(const char* data, size_t size) {
  if (error_ == 0 && fd_ < 0) error_ = EBADF;
  if (error_ == 0) error_ = WriteAll(fd_, data, size);
  if (error_ != 0) Discard();
  return error_;
}

// Keeps the old file under a new name beside it: a second link, so that
// path 0 is never without a file; kept_path_ names it. 0 or an errno value;
// a file that is gone by now needs no keeping.
int AtomicFile::KeepOldAside() {
  for (int n = 1; n <= kKeepNameAttempts; ++n) {
    const std::string kept = StemPath(target_) + kKeptInfix + std::to_string(n);
    if (fs::Link(target_.c_str(), kept.c_str()) == 0) {
      kept_path_ = kept;
      return 0;
    }
    if (errno == ENOENT) return 0;
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int AtomicFile::Commit() {
  if (error_ == 0 && fd_ < 0) error_ = EBADF;
  if (error_ != 0) return error_;
  if (fs::Fsync(fd_) != 0) error_ = errno;
  if (fs::Close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  if (error_ == 0 && keep_old_) {
    step_ = Step::kKeepOld;
    error_ = KeepOldAside();
    // The kept name must be on the disk before the rename can be: a
    // filesystem that reorders directory changes could otherwise keep the
    // rename and lose the link, and with it the only copy of the old file.
    if (error_ == 0 && !kept_path_.empty()) {
      error_ = SyncDirectory(DirectoryOf(target_));
    }
  }
  if (error_ == 0) {
    step_ = Step::kRename;
    if (fs::Rename(temp_path_.c_str(), target_.c_str()) != 0) error_ = errno;
  }
  if (error_ != 0) {
    if (!kept_path_.empty()) fs::Unlink(kept_path_.c_str());
    kept_path_.clear();
    Discard();
    return error_;
  }
  temp_path_.clear();  // renamed: nothing left to remove
  // Held until the rename, so that no sweeper takes the finished temporary
  // for a dead saver's before it is in place.
  ReleaseLock();
  step_ = Step::kSyncDirectory;
  error_ = SyncDirectory(DirectoryOf(target_));
  return error_;
}

}  // namespace orv
