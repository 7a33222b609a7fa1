// velkcal check FILE...: the findings of the checker, one line each.
#include <cstdio>

#include "tools/velkcal/calib_check.h"
#include "tools/velkcal/commands.h"
#include "tools/velkcal/files.h"

namespace velkcal {

namespace {

int RunCheck(Session& session) {
  // Used only when --type is given; otherwise each file's kind comes from its own path.
  FileKind forced = FileKind::kGeneric;
  const std::string* type = session.args().Value("type");
  // A bad --type ends the command before any file is read, with the usage status instead of the
  // one for findings.
  if (type != nullptr && !KindFromName(*type, &forced)) {
    std::fprintf(stderr,
                 "velkcal check: --type must be generic, factory or user\n");
    return kExitUsage;
  }
  bool any_error = false;
  for (const std::string& file : session.args().positional()) {
    std::string content;
    std::string reason;
    if (!ReadRegularFile(session.ArgumentPath(file), &content, &reason)) {
      Fail(file, "cannot read: " + reason);
      // An unreadable file counts as an error for the exit status, but the remaining files are
      // still checked.
      any_error = true;
      continue;
    }
    FileKind kind = type != nullptr ? forced : KindFromPath(file);
    int errors = 0;
    int warnings = 0;
    for (const Finding& f : CheckCalibration(content, kind)) {
      std::printf("%s:%d: %s: %s\n", file.c_str(), f.line,
                  f.error ? "error" : "warning", f.text.c_str());
      (f.error ? errors : warnings) += 1;
    }
    // The summary line follows the findings. One error and two warnings give "1 error, 2
    // warnings"; "ok" needs both counts at zero.
    if (errors + warnings == 0) {
      std::printf("%s: ok (%s file)\n", file.c_str(), KindName(kind));
    } else {
      std::printf("%s: %d error%s, %d warning%s (%s file)\n", file.c_str(),
                  errors, errors == 1 ? "" : "s", warnings,
                  warnings == 1 ? "" : "s", KindName(kind));
    }
    // Warnings leave the exit status alone: a file with three warnings and no error still ends in
    // kExitOk. Once set, the flag stays set for the files after it.
    any_error = any_error || errors > 0;
  }
  return any_error ? kExitFinding : kExitOk;
}

}  // namespace

const Command& CheckCommand() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const Command command = {
      {"check",
       "FILE...",
       "check calibration files against the format and its limits",
       "Each finding is printed as FILE:LINE: error|warning: text. An error "
       "is what\nmakes the library refuse or misread the file; a warning is "
       "what it reads\notherwise than the text suggests, or what its writer "
       "would drop. With\n--root, FILE is a device path under the root. The "
       "file's kind (its id\nranges and name rules) follows from its name and "
       "directory unless --type\nsays it. Exit status 1 when any file has an "
       "error.",
       {RootOption(),
        {"type", 0, "KIND",
         "generic, factory or user (default: from the path)"}},
       1,
       kUnbounded},
      RunCheck};
  return command;
}

}  // namespace velkcal
