// A record of every call a piece of code makes through the file layer, with
// the bytes it writes, for rebuilding what a crash could leave of it.
#ifndef VELK_TESTS_ROBUSTNESS_FS_RECORDER_H_
#define VELK_TESTS_ROBUSTNESS_FS_RECORDER_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/fs.h"

namespace velk::test {

// The identity of a file or directory: device, inode number, and how many
// files the recording saw created with that number before (a number freed
// by an unlink or a rename may come back for a new file).
using FileId = std::tuple<dev_t, ino_t, unsigned>;

// One successful call that changes the filesystem or names a descriptor.
struct RecordedCall {
  platform::FsOp op;
  std::string path;  // host path; for rename and link, the new name
  std::string from;  // rename and link: the old name
  int fd = -1;       // open: the descriptor returned; others: the one used
  int flags = 0;     // open
  mode_t mode = 0;   // open, chmod: the permission bits
  uid_t uid = 0;     // chown
  gid_t gid = 0;     // chown
  std::string data;  // write: the bytes written
  // open: the file opened; the others: the file of `fd`.
  FileId file{};
  bool is_directory = false;  // of `file`
  // The directories whose entries the call changes: that of `path` (open
  // with O_CREAT, rename, link, unlink) and that of `from` (rename).
  FileId dir{};
  FileId from_dir{};
};

// Records, from construction until Stop, every call of the file layer in
// this process. Failed calls change nothing and are left out; a call whose
// effect the record could not reproduce (an open that may create a file
// without O_EXCL, or that truncates) is named in unrecordable().
class FsRecorder {
 public:
  FsRecorder();
  ~FsRecorder();
  FsRecorder(const FsRecorder&) = delete;
  FsRecorder& operator=(const FsRecorder&) = delete;

  // Ends the recording (also done by the destructor).
  void Stop();

  const std::vector<RecordedCall>& calls() const { return calls_; }
  const std::vector<std::string>& unrecordable() const { return unrecordable_; }

 private:
  void Observe(const platform::FsCall& call);

  FileId IdOf(const struct stat& st) const;
  FileId DirectoryIdOf(const std::string& path) const;

  std::map<std::pair<dev_t, ino_t>, unsigned> generations_;
  std::vector<RecordedCall> calls_;
  std::vector<std::string> unrecordable_;
  bool recording_ = true;
};

}  // namespace velk::test

#endif  // VELK_TESTS_ROBUSTNESS_FS_RECORDER_H_
