// A temporary filesystem root for tests.
#include "tests/support/temp_root.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/fs.h"

namespace velk::test {

// Makes a uniquely named directory and sets it as the platform layer's root, so that the helpers
// can take device paths and work on host files below it. Each helper resolves its path through
// Host, which asks the platform layer rather than using dir_. No earlier root is remembered, so
// only one object should live at a time.
TempRoot::TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") +
                      "/velk-test-XXXXXX";
  // mkdtemp overwrites the X characters in place and needs a writable, terminated buffer.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  // On failure the platform root has not been changed yet, which matters because the destructor
  // does not run after a throwing constructor.
  if (mkdtemp(buf.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  dir_ = buf.data();
  velk::platform::SetSysroot(dir_);
}

TempRoot::~TempRoot() {
  velk::platform::SetSysroot("");
  std::error_code ec;
  // Read-only directories made by a test must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(dir_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator();
       it.increment(ec)) {
    // The owner's rights are added before the iterator steps into the directory. Plain files are
    // left alone, since removing one depends on the rights of its directory.
    if (it->is_directory(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  std::filesystem::remove_all(dir_, ec);
}

std::string TempRoot::Host(const std::string& device_path) const {
  return velk::platform::HostPath(device_path.c_str());
}

void TempRoot::MakeDir(const std::string& device_dir) const {
  std::filesystem::create_directories(Host(device_dir));
}

void TempRoot::WriteFile(const std::string& device_path,
                         const std::string& content) const {
  std::filesystem::path p(Host(device_path));
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string TempRoot::ReadFile(const std::string& device_path) const {
  std::ifstream in(Host(device_path), std::ios::binary);
  std::ostringstream ss;
  // A file that did not open adds nothing to the stream, which gives the empty result.
  ss << in.rdbuf();
  return ss.str();
}

bool TempRoot::Exists(const std::string& device_path) const {
  struct stat st;
  // stat follows symbolic links, so a link to a missing target counts as absent.
  return ::stat(Host(device_path).c_str(), &st) == 0;
}

std::string TempRoot::ListDir(const std::string& device_dir) const {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code, a missing directory yields no entries instead of throwing, so it looks
  // the same as an empty one.
  for (const auto& e : std::filesystem::directory_iterator(Host(device_dir), ec)) {
    names.push_back(e.path().filename().string());
  }
  // Directory order is unspecified; sorting lets tests compare one fixed string, such as "a b" for
  // two entries.
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += ' ';
    out += n;
  }
  return out;
}

}  // namespace velk::test
