// Replacing the content of a calibration file so that no reader, and no
// crash, ever sees it half written.
#ifndef VELK_XMLDB_ATOMIC_FILE_H_
#define VELK_XMLDB_ATOMIC_FILE_H_

#include <cstddef>
#include <string>

namespace orv {

// The new content of the file at a device path, written as it is made.
//
// A symbolic link at the path is followed to its final target (by the
// platform file layer's resolution), and the target is what is replaced: the
// bytes go to a new temporary file beside it (same directory, name
// "<target>.<pid>-<n>.tmp", the target's name cut where that would pass
// NAME_MAX, locked with flock while its saver lives); Commit
// syncs it, renames it over the target and then syncs the directory. An
// existing regular file keeps its permission bits, and its owner and group as
// far as the process may give them; a file that may not be written is not
// replaced; a new file is created as fopen would create it (0666 less the
// process umask). Temporaries of the same file that no live saver holds locked
// (left by a process killed during a save) are removed first. All file access
// by path goes through the platform file layer.
//
// A directory that refuses the new file fails the save (step()
// kCreateTemporary), also when the file itself may be written: the file is
// never written in place, which a full disk or a crash could leave neither
// old nor new.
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
  // a new name "<target>.unreadable-<n>" (the target's name cut as for the
  // temporary), instead of letting the new one replace it. The kept name is
  // synced to the disk before the rename, so that no crash leaves the new
  // file without the old one kept.
  void KeepOldFile() { keep_old_ = true; }

  // The steps of a save, for telling the causes of a failure apart.
  enum class Step {
    kResolve,          // following the links at the path
    kProbeFile,        // checking that the old file may be written
    kCreateTemporary,  // creating the new file in the directory
    kWrite,            // writing and syncing the new file
    kKeepOld,          // linking the old file under its kept name
    kRename,           // putting the new file in place
    kSyncDirectory,    // making the rename durable
  };

  // Creates the temporary file.
  int Open();
  // Appends `size` bytes. After a failure every later call returns that
  // failure and writes nothing.
  int Write(const char* data, size_t size);
  // Makes the written bytes the file's content.
  int Commit();

  // The step that failed, after a failure; the step reached otherwise.
  Step step() const { return step_; }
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
  Step step_ = Step::kResolve;
  bool keep_old_ = false;
};

}  // namespace orv

#endif  // VELK_XMLDB_ATOMIC_FILE_H_
