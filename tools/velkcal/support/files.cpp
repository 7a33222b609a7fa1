// The tool's own file access.
#include "tools/velkcal/support/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

namespace velkcal {

bool ReadRegularFile(const std::string& host_path, std::string* content,
                     std::string* error) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    *error = "is a directory";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = "not a regular file";
    return false;
  }
  if (static_cast<unsigned long long>(st.st_size) > kMaxInputFileSize) {
    *error = "larger than 96 MiB";
    return false;
  }
  std::ifstream in(host_path, std::ios::binary);
  if (!in) {
    *error = std::strerror(errno);
    return false;
  }
  content->assign(std::istreambuf_iterator<char>(in),
                  std::istreambuf_iterator<char>());
  if (in.bad() || content->size() > kMaxInputFileSize) {
    *error = "cannot be read";
    return false;
  }
  return true;
}

bool WriteWholeFile(const std::string& host_path, const std::string& content,
                    std::string* error) {
  if (host_path == "-") {
    std::cout << content;
    std::cout.flush();
    return static_cast<bool>(std::cout);
  }
  std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
  if (!out) {
    *error = std::strerror(errno);
    return false;
  }
  out << content;
  out.close();
  if (!out) {
    *error = "write failed";
    return false;
  }
  return true;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") +
      "/velkcal-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) != nullptr) path_ = buf.data();
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace velkcal
