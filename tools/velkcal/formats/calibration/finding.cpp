// File kinds and the order of findings.
#include "tools/velkcal/formats/calibration/finding.h"

#include <algorithm>

#include "tools/velkcal/support/quoting.h"

namespace velkcal {

// Maps calibration paths to file kinds, kinds to names and back, and puts findings in order.
// KindName holds the only spelling of the names; ModeTitle and KindFromName both go through it, so
// they cannot disagree.
FileKind KindFromPath(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // Tested before the directory, so a file with this prefix is a user file even under
  // /persist/display/.
  if (base.compare(0, 20, "disp_user_calib_data") == 0) return FileKind::kUser;
  // The second test catches a relative path, which has no leading slash.
  if (path.find("/persist/display/") != std::string::npos ||
      path.compare(0, 16, "persist/display/") == 0) {
    return FileKind::kFactory;
  }
  return FileKind::kGeneric;
}

const char* KindName(FileKind kind) {
  switch (kind) {
    case FileKind::kFactory:
      return "factory";
    case FileKind::kUser:
      return "user";
    case FileKind::kGeneric:
      break;
  }
  return "generic";
}

std::string ModeTitle(FileKind kind, int mode_id, const std::string& name) {
  return std::string(KindName(kind)) + " mode " + std::to_string(mode_id) +
         " " + Quoted(name);
}

bool KindFromName(const std::string& name, FileKind* kind) {
  for (FileKind k : {FileKind::kGeneric, FileKind::kFactory, FileKind::kUser}) {
    if (name == KindName(k)) {
      *kind = k;
      return true;
    }
  }
  // On failure *kind keeps the caller's value.
  return false;
}

void SortFindings(std::vector<Finding>* findings) {
  // Stable, so findings of one line stay in the order they were added.
  std::stable_sort(
      findings->begin(), findings->end(),
      [](const Finding& a, const Finding& b) { return a.line < b.line; });
  // An error and a warning with equal text both stay.
  auto same = [](const Finding& a, const Finding& b) {
    return a.line == b.line && a.error == b.error && a.text == b.text;
  };
  findings->erase(std::unique(findings->begin(), findings->end(), same),
                  findings->end());
}

}  // namespace velkcal
