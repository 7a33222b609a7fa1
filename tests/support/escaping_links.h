// Symbolic links that lead out of a device tree, for the tests that check
// that nothing is written outside it.
#ifndef VELK_TESTS_SUPPORT_ESCAPING_LINKS_H_
#define VELK_TESTS_SUPPORT_ESCAPING_LINKS_H_

#include <string>
#include <vector>

namespace velk::test {

// One way out of the tree at <base>/tree towards <base>/outside.
struct EscapingLink {
  const char* name;
  std::string target;  // the link's text
  std::string at;      // the host path of the link
  std::string cause;   // part of the error that must name it
};

// For the calibration file at `device_file` (in /data/vendor/display): a
// dangling relative link at the file climbing above the root, and an
// absolute host link at the file's directory (meaningless in the tree).
std::vector<EscapingLink> LinksOutOfTree(const std::string& base,
                                         const std::string& device_file);

// Replaces the file's directory in the tree by what `link` needs (a new
// empty directory with the link in it, or the link itself); "" when that
// worked, else why not.
std::string PlaceLink(const std::string& base, const EscapingLink& link);

}  // namespace velk::test

#endif  // VELK_TESTS_SUPPORT_ESCAPING_LINKS_H_
