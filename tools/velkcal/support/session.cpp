// The shared state of a command.
#include "tools/velkcal/support/session.h"

#include <cstdio>
#include <filesystem>

#include "platform/fs.h"
#include "tools/velkcal/support/files.h"
#include "tools/velkcal/support/json_out.h"
#include "tools/velkcal/support/quoting.h"

namespace velkcal {

namespace {

// The command whose failures print JSON, "" when they print text.
std::string json_command;
// Set by the first failure Fail prints as JSON and not cleared again, so Fail prints at most one
// such document per process.
bool json_error_printed = false;

// Replaces byte for byte, so the length stays the same and "\r\n" becomes two spaces.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

// Log capture begins here, with logs_, but root_ stays empty until Start sets it, so RestoreRoot
// is meaningful only after a successful Start. root_given_ is kept separately because "--root /"
// and no --root lead to the same root.
Session::Session(const std::string& command, const Args& args)
    : command_(command),
      args_(args),
      panel_(args.ValueOr("panel", "")),
      root_given_(args.Value("root") != nullptr),
      logs_(args.Flag("verbose")) {}

bool Session::Start() {
  // Comes first so that a bad --root below is already reported as JSON.
  if (json()) JsonFailures(command_);
  std::error_code ec;
  // Commands that compare two trees take --root twice; each must be one.
  for (const std::string& r : args_.Values("root")) {
    // With ec this overload returns false instead of throwing, so a path that cannot be examined
    // is refused like one that is not a directory.
    if (!std::filesystem::is_directory(r, ec)) {
      Fail(r, "not a directory (--root)");
      return false;
    }
  }
  std::string root = args_.ValueOr("root", "/");
  root_ = HostRoot(root);
  RestoreRoot();
  return true;
}

std::string HostRoot(const std::string& dir) {
  std::error_code ec;
  // Works on the text of the path: from /w, "a/../b" becomes "/w/b", and symbolic links are not
  // resolved.
  return std::filesystem::absolute(dir, ec).lexically_normal().string();
}

bool Session::ReadArgumentFile(const std::string& file, std::string* content,
                               std::string* error) const {
  return root_given_ ? ReadDeviceFile(file, content, error)
                     : ReadRegularFile(file, content, error);
}

void Session::RestoreRoot() const { velk::platform::SetSysroot(root_); }

int Fail(const std::string& subject, const std::string& reason) {
  return Fail(subject, reason, kExitFinding);
}

// The exit status is returned unchanged on both paths, so a caller can return the result of Fail
// directly. In the text form the subject is flattened too, since a file name may hold a newline.
int Fail(const std::string& subject, const std::string& reason, int status) {
  if (!json_command.empty() && !json_error_printed) {
    json_error_printed = true;
    PrintJsonError(json_command, subject, OneLine(reason), status);
    return status;
  }
  std::string line = OneLine("velkcal: " + subject + ": " + reason);
  std::fprintf(stderr, "%s\n", line.c_str());
  return status;
}

int UsageFailure(const Session& session, const std::string& reason) {
  // Asks the session rather than json_command, so the choice does not depend on Start having run.
  if (session.json()) {
    PrintJsonError(session.command(), "", reason, kExitUsage);
  } else {
    std::fprintf(stderr, "velkcal %s: %s\nTry 'velkcal help %s'.\n",
                 session.command().c_str(), OneLine(reason).c_str(),
                 session.command().c_str());
  }
  return kExitUsage;
}

void JsonFailures(const std::string& command) { json_command = command; }

void PrintJsonError(const std::string& command, const std::string& subject,
                    const std::string& message, int status) {
  Json doc = JsonDocument(command);
  Json error = Json::object();
  // An empty subject, as UsageFailure passes, is written as null rather than "".
  error["subject"] = subject.empty() ? Json(nullptr) : Json(subject);
  error["message"] = message;
  error["status"] = status;
  doc["error"] = error;
  PrintJson(doc);
}

std::string PanelSubject(const std::string& panel) {
  return panel.empty() ? std::string("the panel-independent files")
                       : "panel " + Quoted(panel);
}

}  // namespace velkcal
