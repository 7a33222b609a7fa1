// A path walk under a root, one directory descriptor at a time.
#include "platform/rooted_path.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(SYS_openat2)
#include <linux/openat2.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace velk::platform {

namespace {

// Directories held open at once on the way down: far deeper than any
// device tree, and a bound on the descriptors one call may hold whatever
// the links say.
constexpr size_t kMaxDepth = 128;

// Appends the parts of `path` other than "" and "." to `pending` in
// reverse order, so that its back is the first part.
void PushParts(const std::string& path, std::vector<std::string>* pending) {
  size_t end = path.size();
  while (end > 0) {
    size_t slash = path.rfind('/', end - 1);
    size_t begin = slash == std::string::npos ? 0 : slash + 1;
    if (end > begin && !(end - begin == 1 && path[begin] == '.')) {
      pending->push_back(path.substr(begin, end - begin));
    }
    if (slash == std::string::npos) break;
    end = slash;
  }
}

std::string Join(const std::vector<std::string>& names,
                 const std::string& last) {
  std::string path;
  for (const std::string& n : names) path += "/" + n;
  if (!last.empty() && last != ".") path += "/" + last;
  return path.empty() ? "/" : path;
}

// The directories of a walk, root first; closes what it still holds.
class DirStack {
 public:
  ~DirStack() {
    for (int fd : fds_) ::close(fd);
  }
  void Push(int fd) { fds_.push_back(fd); }
  void Pop() {
    ::close(fds_.back());
    fds_.pop_back();
  }
  // Back to the root alone.
  void PopToRoot() {
    while (fds_.size() > 1) Pop();
  }
  int Top() const { return fds_.back(); }
  size_t Size() const { return fds_.size(); }
  // Hands the top descriptor over to the caller.
  int TakeTop() {
    int fd = fds_.back();
    fds_.pop_back();
    return fd;
  }

 private:
  std::vector<int> fds_;
};

// Fails a walk that cannot go on at `reached` with `err`. Where a link led
// there, the problem names it: an absolute link written for the host, not
// for the tree, ends here.
int Unreached(int err, const std::string& reached, const std::string& root,
              const std::string& last_link, RootedPath* out) {
  if (!last_link.empty()) {
    out->problem = reached + " under the root " + root + ": " +
                   std::strerror(err) + " (reached through the link " +
                   last_link + ")";
  }
  return err;
}

// Whether `path` is absolute and plain: parts separated by single slashes,
// none of them "." or "..", no slash at the end.
bool IsPlainAbsolutePath(const std::string& path) {
  if (path.size() < 2 || path[0] != '/' || path.back() == '/') return false;
  size_t begin = 1;
  while (begin < path.size()) {
    size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    const size_t length = end - begin;
    if (length == 0 || (length == 1 && path[begin] == '.') ||
        (length == 2 && path[begin] == '.' && path[begin + 1] == '.'))
      return false;
    begin = end + 1;
  }
  return true;
}

// The walk of a plain absolute path whose directories are reached without
// a link: the kernel goes down them in one call, refusing any link on the
// way and anything that would leave the root, so that where it succeeds it
// reaches what the walk below reaches, by names that are no links. False,
// with nothing held, where it does not (a link, a missing directory, a
// kernel without the call): the walk below then decides, with its
// messages.
bool ResolvePlainPath(int root_fd, const std::string& path, bool follow_last,
                      RootedPath* out) {
#if defined(SYS_openat2)
  if (!IsPlainAbsolutePath(path) || path.size() >= PATH_MAX ||
      static_cast<size_t>(std::count(path.begin(), path.end(), '/')) >
          kMaxDepth)
    return false;
  const size_t slash = path.rfind('/');
  const std::string name = path.substr(slash + 1);
  int dir_fd = -1;
  if (slash == 0) {
    dir_fd = ::fcntl(root_fd, F_DUPFD_CLOEXEC, 0);
  } else {
    struct open_how how {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const std::string dir = path.substr(1, slash - 1);
    dir_fd = static_cast<int>(
        ::syscall(SYS_openat2, root_fd, dir.c_str(), &how, sizeof(how)));
  }
  if (dir_fd < 0) return false;
  // The last part: a link there is the walk's to follow; a part that does
  // not exist is where the call creates it.
  struct stat st;
  const bool stated =
      ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (stated ? S_ISLNK(st.st_mode) && follow_last : errno != ENOENT) {
    ::close(dir_fd);
    return false;
  }
  out->device_path = path;
  out->name = name;
  out->dir_fd = dir_fd;
  return true;
#else
  (void)root_fd;
  (void)path;
  (void)follow_last;
  (void)out;
  return false;
#endif
}

}  // namespace

RootedPath::~RootedPath() {
  if (dir_fd >= 0) ::close(dir_fd);
}

int ResolveUnderRoot(const std::string& root, const char* device_path,
                     bool follow_last, RootedPath* out) {
  const std::string given = device_path != nullptr ? device_path : "";
  // Under the real root a ".." there stays there, as in the kernel's own
  // walk; under any other root it would leave the tree.
  const bool real_root = root.find_first_not_of('/') == std::string::npos;
  DirStack dirs;
  const int root_fd = ::open(root.empty() ? "/" : root.c_str(),
                             O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) return errno;
  dirs.Push(root_fd);
  if (ResolvePlainPath(root_fd, given, follow_last, out)) return 0;
  std::vector<std::string> names;  // names[i] leads to directory i + 1
  std::vector<std::string> pending;
  PushParts(given, &pending);
  std::string last_link;  // the last link followed, for the messages
  int links = 0;
  std::string part;
  for (;;) {
    if (pending.empty()) {
      // The path ends at a directory (the root, or after a ".."): that
      // directory is its last part.
      if (names.empty()) {
        part = ".";
      } else {
        part = names.back();
        names.pop_back();
        dirs.Pop();
      }
      break;
    }
    part = std::move(pending.back());
    pending.pop_back();
    if (part == "..") {
      if (!names.empty()) {
        names.pop_back();
        dirs.Pop();
      } else if (!real_root) {
        out->problem = (last_link.empty() ? given : "the link " + last_link) +
                       " leads out of the root " + root;
        return EXDEV;
      }
      continue;
    }
    const bool last = pending.empty();
    const int fd =
        ::openat(dirs.Top(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT && last) break;  // to be created
      return Unreached(errno, Join(names, part), root, last_link, out);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      const int err = errno;
      ::close(fd);
      return err;
    }
    if (S_ISLNK(st.st_mode) && (follow_last || !last)) {
      // The link read is the one held, whatever its name means by now.
      char text[PATH_MAX];
      const ssize_t n = ::readlinkat(fd, "", text, sizeof(text));
      const int err = errno;
      ::close(fd);
      if (n < 0) return err;
      if (static_cast<size_t>(n) == sizeof(text)) return ENAMETOOLONG;
      if (n == 0) return ENOENT;
      const std::string target(text, static_cast<size_t>(n));
      last_link = Join(names, part) + " -> " + target;
      if (++links > kMaxLinksFollowed) {
        out->problem = given + ": more than " +
                       std::to_string(kMaxLinksFollowed) +
                       " symbolic links to follow (a loop of links?), the "
                       "last " +
                       last_link;
        return ELOOP;
      }
      if (target[0] == '/') {
        names.clear();
        dirs.PopToRoot();
      }
      PushParts(target, &pending);
      continue;
    }
    if (last) {
      ::close(fd);
      break;
    }
    if (!S_ISDIR(st.st_mode)) {
      ::close(fd);
      return Unreached(ENOTDIR, Join(names, part), root, last_link, out);
    }
    if (dirs.Size() > kMaxDepth) {
      ::close(fd);
      return ENAMETOOLONG;
    }
    dirs.Push(fd);
    names.push_back(part);
  }
  out->device_path = Join(names, part);
  if (out->device_path.size() >= PATH_MAX) return ENAMETOOLONG;
  out->name = part;
  out->dir_fd = dirs.TakeTop();
  return 0;
}

}  // namespace velk::platform
