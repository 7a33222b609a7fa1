// Versions of the tool and of the loaded library.
#include "tools/velkcal/support/version.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

#include "service/velk_kez_interface.h"

namespace velkcal {

// Supplies the build's version and works out the loaded library's from its file name, falling back
// to the build's when a step fails.
const char kToolVersion[] = VELKCAL_VERSION;

std::string LibraryVersion() {
  Dl_info info;
  void* symbol = reinterpret_cast<void*>(&GetVelkKezInterface);
  if (dladdr(symbol, &info) == 0 || info.dli_fname == nullptr) {
    return VELKCAL_VERSION;
  }
  char resolved[PATH_MAX];
  // Follows symbolic links, so that a link without a version in its name leads to the real file's.
  if (realpath(info.dli_fname, resolved) == nullptr) return VELKCAL_VERSION;
  const std::string path = resolved;
  const std::string marker = ".so.";
  size_t at = path.rfind(marker);
  if (at == std::string::npos) return VELKCAL_VERSION;
  return path.substr(at + marker.size());
}

}  // namespace velkcal
