// A temporary filesystem root for tests: device paths resolve under it.
#ifndef VELK_TESTS_SUPPORT_TEMP_ROOT_H_
#define VELK_TESTS_SUPPORT_TEMP_ROOT_H_

#include <string>

namespace velk::test {

// Creates an empty directory under $TMPDIR (or /tmp), makes it the platform
// layer's root for as long as the object lives, and removes it afterwards.
class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::string& dir() const { return dir_; }

  // The host path of a device path under this root.
  std::string Host(const std::string& device_path) const;

  // Creates the device directory (and its parents) under the root.
  void MakeDir(const std::string& device_dir) const;

  // Writes `content` to the device path, creating its directory.
  void WriteFile(const std::string& device_path,
                 const std::string& content) const;

  // The content of the device path, or "" when it cannot be read.
  std::string ReadFile(const std::string& device_path) const;

  bool Exists(const std::string& device_path) const;

  // The names of the entries of a device directory, sorted.
  std::string ListDir(const std::string& device_dir) const;

 private:
  std::string dir_;
};

}  // namespace velk::test

#endif  // VELK_TESTS_SUPPORT_TEMP_ROOT_H_
