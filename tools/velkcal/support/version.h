// The versions `velkcal --version` prints.
#ifndef VELK_TOOLS_VELKCAL_SUPPORT_VERSION_H_
#define VELK_TOOLS_VELKCAL_SUPPORT_VERSION_H_

#include <string>

namespace velkcal {

// The tool's version: the project's, set by the build.
extern const char kToolVersion[];

// The version of the library this process has loaded, from the name of its
// file (libvelk-mode-parser.so.1.0.0), or the version the tool was built
// against when the file's name does not say.
std::string LibraryVersion();

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_SUPPORT_VERSION_H_
