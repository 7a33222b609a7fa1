// What every command shares: its parsed arguments, the filesystem root, the
// panel, the capture of the library's log lines, and the one-line error.
#ifndef VELK_TOOLS_VELKCAL_SUPPORT_SESSION_H_
#define VELK_TOOLS_VELKCAL_SUPPORT_SESSION_H_

#include <string>

#include "tools/velkcal/support/cli.h"
#include "tools/velkcal/support/log_capture.h"

namespace velkcal {

class Session {
 public:
  // `command` is the command's name ("user save").
  Session(const std::string& command, const Args& args);

  // Checks --root and makes it the filesystem root of the library. Prints
  // the error and returns false when it is not a directory.
  bool Start();

  const std::string& command() const { return command_; }
  const Args& args() const { return args_; }
  const std::string& panel() const { return panel_; }
  bool json() const { return args_.Flag("json"); }
  LogCapture& logs() { return logs_; }

  // The host path of a file named on the command line: with --root, the
  // file is a device path under the root; without, it is taken as given.
  std::string ArgumentPath(const std::string& file) const;

  // Makes the session's root the library's root again (after a command
  // used a scratch root).
  void RestoreRoot() const;

 private:
  std::string command_;
  Args args_;
  std::string panel_;
  std::string root_;  // host directory, absolute
  bool root_given_;
  LogCapture logs_;
};

// The absolute form of a --root value, as the library's root is set.
std::string HostRoot(const std::string& dir);

// Writes "velkcal: SUBJECT: REASON" as one line to standard error and
// returns kExitFinding. After JsonFailures, the first failure is printed
// instead as the one JSON document of the run (later ones only go to
// standard error).
int Fail(const std::string& subject, const std::string& reason);
// The same with another exit status (diff's 2 for a file it cannot read).
int Fail(const std::string& subject, const std::string& reason, int status);

// A usage error found after parsing: "velkcal CMD: REASON" and the hint,
// or with --json the JSON error document; returns kExitUsage.
int UsageFailure(const Session& session, const std::string& reason);

// Makes failures of `command` print JSON (--json given).
void JsonFailures(const std::string& command);

// Prints the JSON error document of a failure with exit status `status`:
// "format", "command", "error" with "subject", "message" and "status".
void PrintJsonError(const std::string& command, const std::string& subject,
                    const std::string& message, int status);

// "panel "demo"", or "the panel-independent files" without a panel name.
std::string PanelSubject(const std::string& panel);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_SUPPORT_SESSION_H_
