// Resolution of a device path under a filesystem root, as a process
// chrooted to that root would resolve it; the host file layer's one way of
// following symbolic links.
#ifndef VELK_PLATFORM_ROOTED_PATH_H_
#define VELK_PLATFORM_ROOTED_PATH_H_

#include <string>

namespace velk::platform {

// Links followed in one resolution before it gives up (ELOOP), as the
// kernel's own limit.
constexpr int kMaxLinksFollowed = 40;

// Where a call on a device path acts: the name `name` in the directory
// held open by `dir_fd` (an O_PATH descriptor, owned; "." when the path is
// the root itself). Every directory on the way was reached by a name that
// is no link (the links were followed here), so that the call acts inside
// the root whatever the directories are changed to while it runs.
struct RootedPath {
  RootedPath() = default;
  ~RootedPath();
  RootedPath(const RootedPath&) = delete;
  RootedPath& operator=(const RootedPath&) = delete;

  int dir_fd = -1;
  std::string name;
  // The device path reached: no link along it (the last part may be one
  // when it is not followed), no "." or "..".
  std::string device_path;
  // After a failed resolution: what is at fault, naming the link or path
  // (empty when the errno value says it all).
  std::string problem;
};

// Resolves `device_path` (relative paths as if they began with '/') under
// the host directory `root`. Links along the path are followed, the last
// part's only when `follow_last`; an absolute link target starts again at
// the root; a ".." never climbs above the root: a path that would is
// refused (EXDEV). A last part that does not exist is where the call
// would create it. 0 or an errno value, with `out->problem` for EXDEV,
// ELOOP, and a walk stopped after following a link.
int ResolveUnderRoot(const std::string& root, const char* device_path,
                     bool follow_last, RootedPath* out);

}  // namespace velk::platform

#endif  // VELK_PLATFORM_ROOTED_PATH_H_
