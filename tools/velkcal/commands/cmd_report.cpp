// velkcal report -o panel.html: the panel on one page, for a calibration
// review: a summary of the findings and the changes, a contents list linking
// every colour mode and display mode, its files with their findings, the
// colour modes the service lists with merging off and on, what became of
// each display mode, every mode's features and tables, and with --against
// OLD what changed, each changed table drawn over the old one and as the
// difference to it.
#include <cstdio>
#include <filesystem>

#include "platform/fs.h"
#include "platform/properties.h"
#include "tools/velkcal/check/panel_check.h"
#include "tools/velkcal/commands/commands.h"
#include "tools/velkcal/model/service_run.h"
#include "tools/velkcal/plot/table_charts.h"
#include "tools/velkcal/report/panel_report.h"
#include "tools/velkcal/support/files.h"
#include "tools/velkcal/support/json_out.h"

namespace velkcal {

namespace {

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
  double gamma = 0;
  const std::string* gamma_text = args.Value("gamma");
  if (gamma_text != nullptr && !ParseGammaExponent(*gamma_text, &gamma)) {
    return UsageFailure(session, "--gamma needs a positive exponent (2.2)");
  }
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
  input.gamma = gamma;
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
    doc["gamma"] = gamma > 0 ? Json(gamma) : Json(nullptr);
    Json warnings = WarningsJson(combine ? on : off);
    // The old tree's own, named by it: a file it cannot read shows on the
    // page only as all of its modes added.
    if (old_root != nullptr) {
      const Json lines = WarningsJson(against, *old_root + ": ");
      warnings.insert(warnings.end(), lines.begin(), lines.end());
    }
    doc["warnings"] = warnings;
    PrintJson(doc);
  } else {
    PrintWarnings(combine ? on : off);
    if (old_root != nullptr) PrintWarnings(against, *old_root + ": ");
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
       "The report starts with a summary of the findings (and with --against "
       "of\n"
       "what changed) and a contents list that links every colour mode and "
       "display\n"
       "mode. It holds the panel's files with the findings of `check`, the "
       "colour\n"
       "modes the service lists with merging off and with merging on, what "
       "became\n"
       "of each display mode (as `explain` says it, with merging as --combine\n"
       "chooses), and for every display mode its features and a plot of its\n"
       "inverse-gamma and gamma tables: channels 0, 1, 2 as R, G, B, each with "
       "the\n"
       "gain and the exponent of the power law that fits it, drawn widest "
       "first so\n"
       "that channels that coincide show as bands; the reference is the "
       "identity,\n"
       "or with --gamma G the power law. With --against OLD it adds what "
       "changed\n"
       "since the tree OLD, as `diff --root OLD --root DIR` says it, with "
       "every\n"
       "changed table drawn over the old one and as the difference to it. The "
       "page\n"
       "has its style sheet inline and no script; it reads offline and prints, "
       "and\n"
       "no table is wider than a window of 1280 pixels. FILE is written as "
       "given\n"
       "('-' is standard output), not under --root. As with modes, a file the\n"
       "service skips is a finding (exit status 1), on the page and on "
       "standard\n"
       "error; one of the tree OLD is warned about, named by its tree.",
       {RootOption(),
        PanelOption(),
        {"combine", 0, "",
         "explain and compare with merging on (both lists are shown)"},
        {"against", 0, "OLD", "also show the changes since the tree OLD"},
        {"gamma", 0, "G", "power-law reference curves in the charts (2.2)"},
        {"output", 'o', "FILE", "the HTML file to write"},
        JsonOption()},
       0,
       0,
       "velkcal report --root examples/device --panel demo -o panel.html"},
      RunReport};
  return command;
}

}  // namespace velkcal
