// velkcal check: the findings of the checker, one line each, for the files
// named or for the three files of a panel.
#include <cstdio>

#include "tools/velkcal/check/panel_check.h"
#include "tools/velkcal/commands/commands.h"
#include "tools/velkcal/support/json_out.h"

namespace velkcal {

namespace {

// Holds either the tally of one report, as Count returns it, or the sum over all reports that the
// JSON document ends with.
struct Totals {
  int errors = 0;
  int warnings = 0;
};

// Tallies a report by its findings and adds one error for a read error, which is kept apart from
// the findings. A file that could not be read therefore fails the command even with no finding in
// it. A missing file adds nothing by itself: with no findings and no read error its tally is 0 and
// 0.
Totals Count(const FileReport& r) {
  Totals t;
  // The conditional picks the counter itself, not a copy of it, so the += lands in t. Two errors
  // and one warning leave errors at 2 and warnings at 1.
  for (const Finding& f : r.findings) (f.error ? t.errors : t.warnings) += 1;
  if (!r.read_error.empty()) t.errors += 1;
  return t;
}

// Gives a missing or unreadable file one line and moves on. Any other file gets a line for each
// finding and then a closing line with its counts, or "ok" when both are 0.
void PrintText(const std::vector<FileReport>& reports) {
  for (const FileReport& r : reports) {
    // Tested before the read error, in the same order as the JSON "state", so both forms of output
    // describe a file alike.
    if (r.missing) {
      std::printf(
          "%s file: none (looked for %s and the other candidate "
          "paths)\n",
          KindName(r.kind), r.path.c_str());
      continue;
    }
    // The continue also skips the closing line, so the error that Count adds for a read error
    // never shows up as a count in the text.
    if (!r.read_error.empty()) {
      std::printf("%s: error: cannot read: %s\n", r.path.c_str(),
                  r.read_error.c_str());
      continue;
    }
    for (const Finding& f : r.findings) {
      std::printf("%s:%d: %s: %s\n", r.path.c_str(), f.line,
                  f.error ? "error" : "warning", f.text.c_str());
    }
    Totals t = Count(r);
    if (t.errors + t.warnings == 0) {
      std::printf("%s: ok (%s file)\n", r.path.c_str(), KindName(r.kind));
    } else {
      std::printf("%s: %d error%s, %d warning%s (%s file)\n", r.path.c_str(),
                  t.errors, t.errors == 1 ? "" : "s", t.warnings,
                  t.warnings == 1 ? "" : "s", KindName(r.kind));
    }
  }
}

// Writes the same reports as one document, with totals per file and over all files. The lists and
// counts are present for missing and unreadable files too, so a reader of the JSON needs no
// special case for them.
void PrintCheckJson(const std::string& panel,
                    const std::vector<FileReport>& reports) {
  Json doc = JsonDocument("check");
  // An empty panel name becomes null, so that a reader can tell a run on named files from a run on
  // a panel.
  doc["panel"] = panel.empty() ? Json(nullptr) : Json(panel);
  Json files = Json::array();
  Totals all;
  for (const FileReport& r : reports) {
    Totals t = Count(r);
    all.errors += t.errors;
    all.warnings += t.warnings;
    Json j = Json::object();
    j["path"] = r.path;
    j["kind"] = KindName(r.kind);
    j["state"] = r.missing               ? "missing"
                 : !r.read_error.empty() ? "unreadable"
                                         : "read";
    j["read_error"] = r.read_error.empty() ? Json(nullptr) : Json(r.read_error);
    Json findings = Json::array();
    for (const Finding& f : r.findings) {
      Json one = Json::object();
      one["line"] = f.line;
      one["severity"] = f.error ? "error" : "warning";
      one["text"] = f.text;
      findings.push_back(one);
    }
    j["findings"] = findings;
    j["errors"] = t.errors;
    j["warnings"] = t.warnings;
    files.push_back(j);
  }
  doc["files"] = files;
  doc["errors"] = all.errors;
  doc["warnings"] = all.warnings;
  PrintJson(doc);
}

// Settles every usage question before any file is opened, collects all reports, prints them in one
// go, and only then derives the exit status from them.
int RunCheck(Session& session) {
  // The starting value only matters as storage: forced is read further down just when --type was
  // given, and by then KindFromName has accepted the name.
  FileKind forced = FileKind::kGeneric;
  const std::string* type = session.args().Value("type");
  if (type != nullptr && !KindFromName(*type, &forced)) {
    return UsageFailure(session, "--type must be generic, factory or user");
  }
  const auto& files = session.args().positional();
  const bool panel_mode = session.args().Value("panel") != nullptr;
  // True when neither or both were given. With no files and no panel it compares true with true,
  // and with files and a panel false with false; panel_mode then tells which of the two messages
  // fits.
  if (files.empty() == !panel_mode) {
    return UsageFailure(session, panel_mode
                                     ? "give FILE... or --panel NAME, not both"
                                     : "missing argument: FILE... (or --panel "
                                       "NAME)");
  }
  if (panel_mode && type != nullptr) {
    return UsageFailure(session, "--type applies to files, not to --panel");
  }
  std::vector<FileReport> reports;
  if (panel_mode) {
    std::string error;
    // When the panel check as a whole fails, its error is the only output, and reports gathered up
    // to then are not printed.
    if (!CheckPanel(session.panel(), &session.logs(), &reports, &error)) {
      return Fail(PanelSubject(session.panel()), error);
    }
  } else {
    for (const std::string& file : files) {
      // Without --type the kind is worked out for each file separately, so one call can mix
      // generic, factory and user files. With --type the one kind holds for all of them.
      FileKind kind = type != nullptr ? forced : KindFromPath(file);
      reports.push_back(CheckOneFile(file, session.ArgumentPath(file), kind,
                                     &session.logs()));
    }
  }
  if (session.json()) {
    PrintCheckJson(session.panel(), reports);
  } else {
    PrintText(reports);
  }
  // Runs after the printing, so a failing status never cuts the report short. Warnings alone leave
  // the status at kExitOk; one error in any file is enough for kExitFinding.
  for (const FileReport& r : reports) {
    if (Count(r).errors > 0) return kExitFinding;
  }
  return kExitOk;
}

}  // namespace

const Command& CheckCommand() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The bounds 0 and kUnbounded have to admit an empty file list because of --panel;
  // RunCheck itself refuses a call with neither.
  static const Command command = {
      {"check",
       "[FILE...]",
       "check calibration files the way the library and the service read "
       "them",
       "Each finding is printed as FILE:LINE: error|warning: text. An error "
       "is what\nmakes the library refuse or misread the file, or the "
       "service lose a mode;\na warning is what they read otherwise than the "
       "text suggests, what a\nwriter would drop, or what other XML tools "
       "reject. Beyond the format, the\nmodes are read, merged and converted "
       "by the library itself, so a mode the\nservice will not list or "
       "never merges is named with the reason.\n\nWith --panel NAME and no "
       "FILE, the panel's generic, factory and user file\nare checked at "
       "their device paths under --root, with merging on, and what\nonly the "
       "set shows is added: generic modes no factory mode merges into,\n"
       "modes a mode of the other file blocks. With --root, a FILE is a "
       "device\npath under the root. A file's kind (its id ranges and name "
       "rules) follows\nfrom its name and directory unless --type says it. "
       "Exit status 1 when\nany file has an error.",
       {RootOption(),
        PanelOption(),
        {"type", 0, "KIND",
         "generic, factory or user (default: from the path)"},
        JsonOption()},
       0,
       kUnbounded,
       "velkcal check --root examples/device --panel demo"},
      RunCheck};
  return command;
}

}  // namespace velkcal
