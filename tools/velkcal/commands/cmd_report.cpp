// velkcal report -o panel.html: the panel on one page, for a calibration
// review: its files with their findings, the colour modes the service lists
// with merging off and on, what became of each display mode, every mode's
// features and tables, and with --against OLD what changed.
#include <cstdio>
#include <filesystem>

#include "platform/fs.h"
#include "platform/properties.h"
#include "tools/velkcal/check/panel_check.h"
#include "tools/velkcal/commands/commands.h"
#include "tools/velkcal/model/service_run.h"
#include "tools/velkcal/report/panel_report.h"
#include "tools/velkcal/support/files.h"
#include "tools/velkcal/support/json_out.h"

namespace velkcal {

namespace {

constexpr char kCombineProperty[] = "vendor.display.velk.mode_combine";

// The model with merging as `on` says, whatever the property file holds.
bool ModelWithMerging(Session& session, bool on, PanelModel* model) {
  property_set(kCombineProperty, on ? "1" : "0");
  std::string error;
  if (!BuildPanelModel(session.panel(), ModelOptions(), &session.logs(), model,
                       &error)) {
    Fail(PanelSubject(session.panel()), error);
    return false;
  }
  return true;
}

int RunReport(Session& session) {
  const Args& args = session.args();
  const std::string* out = args.Value("output");
  if (out == nullptr) {
    return UsageFailure(session,
                        "-o FILE.html is needed ('-' for standard "
                        "output)");
  }
  if (*out == "-" && session.json()) {
    return UsageFailure(session,
                        "--json prints to standard output: -o needs a file");
  }
  const bool combine = args.Flag("combine");
  std::vector<FileReport> checks;
  std::string error;
  if (!CheckPanel(session.panel(), &session.logs(), &checks, &error)) {
    return Fail(PanelSubject(session.panel()), error);
  }
  // The refusal of a panel without files comes from the model of the
  // chosen merging; the other is built as the property would make it.
  PanelModel off;
  PanelModel on;
  property_set(kCombineProperty, "0");
  int rc = LoadPanelModel(session, ModelOptions(), combine ? &on : &off);
  if (rc != kExitOk) return rc;
  if (!ModelWithMerging(session, !combine, combine ? &off : &on)) {
    return kExitFinding;
  }
  PanelModel against;
  ReportInput input;
  const std::string* old_root = args.Value("against");
  if (old_root != nullptr) {
    std::error_code ec;
    if (!std::filesystem::is_directory(*old_root, ec)) {
      return Fail(*old_root, "not a directory (--against)");
    }
    // The old tree with the same merging as the new one.
    property_set(kCombineProperty, combine ? "1" : "0");
    velk::platform::SetSysroot(HostRoot(*old_root));
    rc = LoadPanelModel(session, ModelOptions(), &against);
    session.RestoreRoot();
    if (rc != kExitOk) return rc;
    input.against = &against;
    input.against_root = *old_root;
  }
  input.root = args.ValueOr("root", "/");
  input.merging_off = &off;
  input.merging_on = &on;
  input.combine = combine;
  input.checks = &checks;
  std::string reason;
  if (!WriteWholeFile(*out, PanelReportHtml(input), &reason)) {
    return Fail(*out, "cannot write: " + reason);
  }
  if (session.json()) {
    Json doc = JsonDocument("report");
    doc["path"] = *out;
    doc["panel"] = session.panel();
    doc["merging"] = combine;
    doc["against"] = old_root != nullptr ? Json(*old_root) : Json(nullptr);
    doc["warnings"] = WarningsJson(combine ? on : off);
    PrintJson(doc);
  } else {
    PrintWarnings(combine ? on : off);
    if (*out != "-") {
      std::printf(
          "%s: %s, %zu colour modes with merging off, %zu with "
          "merging on\n",
          out->c_str(), PanelSubject(session.panel()).c_str(),
          off.color_modes.size(), on.color_modes.size());
    }
  }
  // As modes and explain: a file the service skips is a finding, which
  // the page shows too.
  return (combine ? on : off).warnings.empty() ? kExitOk : kExitFinding;
}

}  // namespace

const Command& ReportCommand() {
  static const Command command = {
      {"report",
       "",
       "write the panel on one page: a self-contained HTML report for a "
       "calibration review",
       "The report holds the panel's files with the findings of `check`, the "
       "colour\nmodes the service lists with merging off and with merging on, "
       "what became\nof each display mode (as `explain` says it, with "
       "merging as --combine\nchooses), and for every display mode its "
       "features and a plot of its\ninverse-gamma and gamma tables (channels "
       "0, 1, 2 as R, G, B). With\n--against OLD it adds what changed since "
       "the tree OLD, as `diff --root OLD\n--root DIR` and `diff` of each "
       "file say it. The page has its style sheet\ninline and no script; it "
       "reads offline and prints. FILE is written as\ngiven ('-' is standard "
       "output), not under --root. As with modes, a file the\nservice skips "
       "is a finding (exit status 1), on the page and on standard\nerror.",
       {RootOption(),
        PanelOption(),
        {"combine", 0, "",
         "explain and compare with merging on (both lists are shown)"},
        {"against", 0, "OLD", "also show the changes since the tree OLD"},
        {"output", 'o', "FILE", "the HTML file to write"},
        JsonOption()},
       0,
       0,
       "velkcal report --root examples/device --panel demo -o panel.html"},
      RunReport};
  return command;
}

}  // namespace velkcal
