// Symbolic links that lead out of a device tree.
#include "tests/support/escaping_links.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace velk::test {

namespace {

constexpr char kDisplayDir[] = "/data/vendor/display";

}  // namespace

std::vector<EscapingLink> LinksOutOfTree(const std::string& base,
                                         const std::string& device_file) {
  const std::string tree = base + "/tree";
  const std::string outside = base + "/outside";
  // From /data/vendor/display in the tree, three ".." reach the tree's root and the fourth reaches
  // `base`, so the link ends at created.xml in `outside`.
  return {
      {"relative link above the root", "../../../../outside/created.xml",
       tree + device_file,
       "the link " + device_file +
           " -> ../../../../outside/created.xml leads out of the root " + tree},
      {"absolute directory link", outside, tree + kDisplayDir,
       std::string("(reached through the link ") + kDisplayDir + " -> " +
           outside + ")"},
  };
}

std::string PlaceLink(const std::string& base, const EscapingLink& link) {
  const std::string tree = base + "/tree";
  std::error_code ec;
  std::filesystem::create_directories(base + "/outside", ec);
  // Clears what an earlier call left, since symlink fails on an existing name. A link here is
  // removed itself, without touching the directory it points to.
  std::filesystem::remove_all(tree + kDisplayDir, ec);
  // For the directory link only the parent is made, as the link takes the directory's own name;
  // the file link needs the directory to exist.
  std::filesystem::create_directories(link.at == tree + kDisplayDir
                                          ? tree + "/data/vendor"
                                          : tree + kDisplayDir,
                                      ec);
  if (::symlink(link.target.c_str(), link.at.c_str()) != 0) {
    return std::string("cannot make the link: ") + std::strerror(errno);
  }
  return "";
}

}  // namespace velk::test
