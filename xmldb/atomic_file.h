// Replacing the content of a calibration file so that no reader, and no
// crash, ever sees it half written.
#ifndef VELK_XMLDB_ATOMIC_FILE_H_
#define VELK_XMLDB_ATOMIC_FILE_H_

#include <cstddef>
#include <string>

namespace orv {

// The new content of the file at a device path, written as it is made. The
// bytes go to a new temporary file beside it (same directory, name
// "<path>.<pid>-<n>.tmp"); Commit syncs it, renames it over the path and
// then syncs the directory. The permission bits of an existing regular file
// are kept, and a file that may not be written is not replaced; a new file
// is created 0644 less the process umask. Temporaries of the same file left
// by a process that was killed during a save are removed first. All file
// access goes through the platform file layer.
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

  // Creates the temporary file.
  int Open();
  // Appends `size` bytes. After a failure every later call returns that
  // failure and writes nothing.
  int Write(const char* data, size_t size);
  // Makes the written bytes the file's content.
  int Commit();

 private:
  void Discard();

  std::string path_;
  std::string temp_path_;
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace orv

#endif  // VELK_XMLDB_ATOMIC_FILE_H_
