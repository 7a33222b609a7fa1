// velkcal plot --mode ID -o FILE.svg: the inverse-gamma and gamma tables of
// a mode and their composite, channels R, G, B, as SVG charts; optionally
// against another mode or the same mode of another tree.
#include <cstdio>
#include <cstdlib>

#include "platform/fs.h"
#include "tools/velkcal/commands/commands.h"
#include "tools/velkcal/formats/gamma_table.h"
#include "tools/velkcal/model/mode_lookup.h"
#include "tools/velkcal/plot/table_charts.h"
#include "tools/velkcal/support/files.h"
#include "tools/velkcal/support/json_out.h"

namespace velkcal {

namespace {

// The JSON of a written plot: the file, the mode and its two tables.
void PrintPlotJson(const std::string& path, const FoundMode& found) {
  // Runs after the SVG has been written, and only when it went to a file, as RunPlot refuses
  // --json together with "-".
  Json doc = JsonDocument("plot");
  doc["path"] = path;
  doc["mode"] = found.ToJson();
  Json tables = Json::array();
  for (uint32_t type : {kFeatureIgc, kFeatureGc}) {
    // The feature array is indexed by feature type; a null entry means the mode lacks that
    // feature.
    const orv::DispFeature* f = found.mode->features[type];
    // Declared inside the loop so that the gamma pass cannot pick up values decoded for inverse
    // gamma.
    GammaTable table;
    Json t = Json::object();
    t["feature_type"] = type;
    t["name"] = FeatureName(type);
    t["disable"] = f != nullptr ? Json(f->disable) : Json(nullptr);
    // The null test comes first because the decoder takes a reference. The table is null both when
    // the feature is absent and when it does not decode; "disable" tells the two apart, being null
    // only in the first case.
    t["table"] = f != nullptr && DecodeGammaTable(*f, &table)
                     ? TableJson(table.channels, table.count, table.dither(),
                                 table.dither_strength())
                     : Json(nullptr);
    tables.push_back(t);
  }
  doc["tables"] = tables;
  PrintJson(doc);
}

// Refuses bad option combinations before any file is read, then looks up one or two modes, draws
// the charts and writes them. Nothing is written if a lookup fails.
int RunPlot(Session& session) {
  const Args& args = session.args();
  const std::string* out = args.Value("output");
  const std::vector<std::string> roots = args.Values("root");
  PlotOptions options;
  auto Usage = [&session](const char* reason) {
    return UsageFailure(session, reason);
  };
  // No root or one root means a single tree; two mean old then new, in the order given.
  if (roots.size() > 2)
    return Usage("--root is given once, or twice (OLD NEW)");
  const bool other_tree = roots.size() == 2;
  if (other_tree && args.Value("against") != nullptr) {
    return Usage("give --against ID or a second --root, not both");
  }
  const std::string* gamma = args.Value("gamma");
  if (gamma != nullptr && !ParseGammaExponent(*gamma, &options.gamma)) {
    return Usage("--gamma needs a positive exponent (2.2)");
  }
  options.difference = args.Flag("difference");
  // A difference needs a second mode, which comes either from the old tree or from --against.
  if (options.difference && !other_tree && args.Value("against") == nullptr) {
    return Usage("--difference needs --against ID or a second --root");
  }
  // The lookups and the error text further down rely on --mode being present, so this check has to
  // stay ahead of them.
  if (args.Value("mode") == nullptr) return Usage("--mode needs a mode id");
  if (out == nullptr) {
    return Usage("-o FILE.svg is needed ('-' for standard output)");
  }
  // The SVG and the JSON would otherwise be mixed on the same stream.
  if (*out == "-" && session.json()) {
    return Usage("--json prints to standard output: -o needs a file");
  }

  // With two trees the mode is the one of the second (new) tree, drawn
  // against the same mode of the first.
  if (other_tree) velk::platform::SetSysroot(HostRoot(roots[1]));
  FoundMode found =
      FindPanelMode(session, "mode", other_tree ? roots[1] : std::string());
  // The lookup supplies the exit status, so it is passed on as it is.
  if (!found.mode) return found.exit_code;
  FoundMode against;
  if (other_tree) {
    // Undoes the switch to the new tree. It must come before the second lookup, or both modes
    // would be read from the same tree and the comparison would show no change.
    session.RestoreRoot();
    against = FindPanelMode(session, "mode", roots[0]);
    if (!against.mode) return against.exit_code;
    // Both modes have the same id here, so the root is added to the title to tell them apart.
    options.against_title = against.Title() + " of " + roots[0];
  } else if (args.Value("against") != nullptr) {
    against = FindPanelMode(session, "against");
    if (!against.mode) return against.exit_code;
    options.against_title = against.Title();
  }
  // Null when there is nothing to compare with, which the heading below tests. The pointer is
  // borrowed from `against`, which must therefore outlive the drawing.
  options.against = against.mode.get();

  // One of the two tables is enough for a plot; only a mode that lacks both is refused.
  if (found.mode->features[kFeatureIgc] == nullptr &&
      found.mode->features[kFeatureGc] == nullptr) {
    return Fail(
        PanelSubject(session.panel()),
        "mode " + *args.Value("mode") + " has no inverse-gamma or gamma table");
  }
  // Grows from the mode's title: with panel "demo" and titles A and B it becomes "demo: A against
  // B", or "demo: A minus B" with --difference.
  std::string heading = found.Title();
  if (!session.panel().empty()) heading = session.panel() + ": " + heading;
  if (options.against != nullptr) {
    heading +=
        (options.difference ? " minus " : " against ") + options.against_title;
  }
  std::string reason;
  if (!WriteWholeFile(
          *out, ChartsSvgDocument(heading, ModeCharts(*found.mode, options)),
          &reason)) {
    return Fail(*out, "cannot write: " + reason);
  }
  if (session.json()) {
    // With "-" neither branch prints, because standard output then holds the SVG itself and a
    // status line would spoil it.
    PrintPlotJson(*out, found);
  } else if (*out != "-") {
    std::printf("%s: %s, inverse gamma and gamma tables\n", out->c_str(),
                heading.c_str());
  }
  return kExitOk;
}

}  // namespace

// Nothing in this table makes --mode or -o mandatory; RunPlot enforces both itself. The root
// option is the variant for two trees, which RunPlot reads as a list.
const Command& PlotCommand() {
  static const Command command = {
      {"plot",
       "",
       "draw the inverse-gamma and gamma tables of a mode as SVG charts",
       "Three charts: inverse gamma, gamma, and the composite (gamma after "
       "inverse\ngamma). Channels 0, 1 and 2 are drawn as R, G and B, with "
       "the gain and the\nexponent of the power law gain * x^exponent that "
       "fits each, fitted apart;\nidentical channels are said so in the "
       "legend, and the channels are drawn\nwidest first (R under G under B), "
       "so that channels that coincide show as\nbands of their colours. The "
       "input runs from 0 to 1, the entry index\nalong the top. The "
       "reference curve is the identity, or with --gamma G the\npower law "
       "x^G for inverse gamma and x^(1/G) for gamma. --against ID "
       "overlays\nanother mode's tables, a second --root the same mode of "
       "another tree (the\nfirst --root is the old one); --difference draws "
       "the mode minus that one.\n\nThe mode is looked "
       "for in the panel's generic, factory and user file, in\nthat order, "
       "unless --from names one. FILE is written as given ('-' is\nstandard "
       "output), not under --root.",
       {TwoRootsOption("to draw against the old tree"),
        PanelOption(),
        {"mode", 0, "ID", "the mode's id"},
        {"output", 'o', "FILE", "the SVG file to write"},
        {"from", 0, "KIND", "generic, factory or user"},
        {"gamma", 0, "G", "a power-law reference curve (2.2)"},
        {"against", 0, "ID", "overlay this mode's tables"},
        {"difference", 0, "", "draw the difference to the other mode"},
        JsonOption()},
       0,
       0,
       "velkcal plot --root examples/device --panel demo --mode 2 --against 1 "
       "--gamma 2.2 -o cinema.svg"},
      RunPlot};
  return command;
}

}  // namespace velkcal
