// The shared state of a command.
#include "tools/velkcal/session.h"

#include <cstdio>
#include <filesystem>

#include "platform/fs.h"

namespace velkcal {

// Holds one command's arguments, panel and root, and hands that root to the platform layer. Start
// has to succeed before ArgumentPath or RestoreRoot is used, since root_ gets its value there.
// Fail prints the error and returns the exit status, so a caller can return its result directly.
Session::Session(const Args& args)
    : args_(args),
      panel_(args.ValueOr("panel", "")),
      root_given_(args.Value("root") != nullptr),
      logs_(args.Flag("verbose")) {}

bool Session::Start() {
  std::error_code ec;
  // Commands that compare two trees take --root twice; each must be one.
  for (const std::string& r : args_.Values("root")) {
    if (!std::filesystem::is_directory(r, ec)) {
      Fail(r, "not a directory (--root)");
      return false;
    }
  }
  // With two roots given, the session itself runs on the first.
  std::string root = args_.ValueOr("root", "/");
  root_ = HostRoot(root);
  RestoreRoot();
  return true;
}

std::string HostRoot(const std::string& dir) {
  std::error_code ec;
  return std::filesystem::absolute(dir, ec).lexically_normal().string();
}

std::string Session::ArgumentPath(const std::string& file) const {
  if (!root_given_) return file;
  // Joining an absolute path would discard root_, so the leading slashes go first: /vendor/a under
  // /t becomes /t/vendor/a.
  std::string relative = file;
  while (!relative.empty() && relative[0] == '/') relative.erase(0, 1);
  return (std::filesystem::path(root_) / relative).string();
}

void Session::RestoreRoot() const { velk::platform::SetSysroot(root_); }

int Fail(const std::string& subject, const std::string& reason) {
  std::string line = "velkcal: " + subject + ": " + reason;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(stderr, "%s\n", line.c_str());
  return kExitFinding;
}

std::string PanelSubject(const std::string& panel) {
  return panel.empty() ? std::string("the panel-independent files")
                       : "panel \"" + panel + "\"";
}

}  // namespace velkcal
