// Replacing the content of a calibration file so that no reader, and no
// crash, ever sees it half written.
#ifndef VELK_XMLDB_ATOMIC_FILE_H_
#define VELK_XMLDB_ATOMIC_FILE_H_

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace orv {

// The new content of the file at a device path, written as it is made.
//
// A symbolic link at the path is followed to its final target, and the
// target is what is replaced: the bytes go to a new temporary file beside
// it (same directory, name "<target>.<pid>-<n>.tmp", locked with flock
// while its saver lives); Commit syncs it, renames it over the target and
// then syncs the directory. An existing regular file keeps its permission
// bits, and its owner and group as far as the process may give them; a
// file that may not be written is not replaced; a new file is created as
// fopen would create it (0666 less the process umask). Temporaries of the
// same file that no live saver holds locked (left by a process killed
// during a save) are removed first. All file access by path goes through
// the platform file layer.
//
// When the directory refuses a new file but the file itself may be
// written, the content is written into the file in place and synced
// instead (in_place()); such a save is not atomic.
//
// Results are 0 or the errno value of the step that failed. Up to the
// rename a failure removes the temporary file and leaves the old file
// untouched. A failure to sync the directory after the rename is reported
// as well: the new content is then in place, but not known to be durable.
class AtomicFile {
 public:
  explicit AtomicFile(const char* device_path);
  // Removes the temporary file unless Commit renamed it.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Before Open: keep the file that is there now beside the new one, under
  // a new name "<target>.unreadable-<n>", instead of letting the new one
  // replace it. The kept name is synced to the disk before the rename, so
  // that no crash leaves the new file without the old one kept. Such a save
  // is never written in place.
  void KeepOldFile() { keep_old_ = true; }

  // Creates the temporary file (or opens the file for the in-place write).
  int Open();
  // Appends `size` bytes. After a failure every later call returns that
  // failure and writes nothing.
  int Write(const char* data, size_t size);
  // Makes the written bytes the file's content.
  int Commit();

  // After Open: whether the content is written into the file in place.
  bool in_place() const { return in_place_; }
  // After Open: the device path that receives the content (the path given,
  // or the final target of the links there).
  const std::string& target() const { return target_; }
  // After a Commit with KeepOldFile: the device path the old file is kept
  // under, or empty when there was no old file.
  const std::string& kept_path() const { return kept_path_; }

 private:
  int KeepOldAside();
  void ReleaseLock();
  void Discard();

  std::string path_;
  std::string target_;
  std::string temp_path_;
  std::string kept_path_;
  int fd_ = -1;
  int lock_fd_ = -1;  // holds the temporary's lock
  int error_ = 0;
  off_t written_ = 0;
  bool in_place_ = false;
  bool keep_old_ = false;
};

}  // namespace orv

#endif  // VELK_XMLDB_ATOMIC_FILE_H_
