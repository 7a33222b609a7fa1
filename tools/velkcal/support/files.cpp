// The tool's own file access.
#include "tools/velkcal/support/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "platform/fs.h"

namespace velkcal {

// Reads whole files with limits, writes them, and owns a scratch directory. Both read functions
// open a descriptor, one from a host path and one through the platform layer, and pass it to
// ReadOpenedFile, which owns it from then on and closes it on success and failure alike. A failed
// open can travel there too, as a negative descriptor whose reason is still in errno.
bool ReadOpenedFile(int fd, std::string* content, std::string* error) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    *error = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  const auto fail = [&](const char* reason) {
    *error = reason;
    ::close(fd);
    return false;
  };
  if (S_ISDIR(st.st_mode)) return fail("is a directory");
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  if (static_cast<unsigned long long>(st.st_size) > kMaxInputFileSize) {
    return fail("larger than 96 MiB");
  }
  content->clear();
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    // The size from fstat was only a snapshot, so the limit is checked again for each chunk in
    // case the file grows meanwhile.
    if (n < 0 || content->size() + static_cast<size_t>(n) > kMaxInputFileSize) {
      return fail("cannot be read");
    }
    if (n == 0) break;
    content->append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool ReadRegularFile(const std::string& host_path, std::string* content,
                     std::string* error) {
  // O_NONBLOCK lets the open of a FIFO without a writer return at once, so that the regular-file
  // check can refuse it.
  return ReadOpenedFile(
      ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK), content,
      error);
}

bool ReadDeviceFile(const std::string& device_path, std::string* content,
                    std::string* error) {
  const int fd = velk::platform::OpenForReading(device_path.c_str());
  if (fd < 0) {
    const int err = errno;
    const std::string problem =
        velk::platform::ResolutionProblem(device_path.c_str());
    if (!problem.empty()) {
      *error = problem;
      return false;
    }
    // A socket does not open at all ("No such device or address"): what
    // is wrong is that it is no file.
    struct stat st;
    if (err == ENXIO && velk::platform::Stat(device_path.c_str(), &st) == 0 &&
        !S_ISREG(st.st_mode)) {
      *error = "not a regular file";
      return false;
    }
    // The calls above may have changed errno, from which ReadOpenedFile takes the reason for a
    // negative descriptor.
    errno = err;
  }
  return ReadOpenedFile(fd, content, error);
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
  // Closing flushes what is still buffered, so a full disk may show up only here; the stream is
  // tested afterwards for that reason.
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
  // mkdtemp replaces the six X in place and needs a writable, terminated buffer.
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
