// velkcal plot --mode ID -o FILE.svg: the inverse-gamma and gamma tables of
// a mode, three channels each, as an SVG line chart.
#include <cstdio>

#include "tools/velkcal/commands.h"
#include "tools/velkcal/files.h"
#include "tools/velkcal/gamma_table.h"
#include "tools/velkcal/panel_files.h"
#include "tools/velkcal/svg_chart.h"

namespace velkcal {

namespace {

// Builds the chart of one table. A missing feature or an undecodable payload gives a chart with a
// note and no series instead of a failure, so the drawing has both charts even when a mode holds
// one table.
Chart TableChart(const orv::DispMode& mode, uint32_t type, const char* title) {
  static const char* const kColours[] = {"#d62728", "#2ca02c", "#1f77b4"};
  Chart chart;
  chart.title = title;
  chart.x_label = "entry";
  chart.y_label = "output code";
  const orv::DispFeature* f = mode.features[type];
  GammaTable table;
  if (f == nullptr) {
    chart.note = "no table in this mode";
  } else if (!DecodeGammaTable(*f, &table)) {
    chart.note = "payload too short for a table";
  } else {
    // The title gains the entry count of the first channel and, if set, the disabled state: 256
    // entries in a disabled feature add " (256 entries, disabled)".
    chart.title += " (" + std::to_string(table.channels[0].size()) +
                   " entries" + (f->disable ? ", disabled" : "") + ")";
    for (int c = 0; c < 3; ++c) {
      chart.series.push_back(
          {"c" + std::to_string(c), kColours[c], table.channels[c]});
    }
    // A table can decode and still have no entries. Its three series are then empty, so the note
    // explains the blank chart.
    if (table.channels[0].empty()) chart.note = "the table has no entries";
  }
  return chart;
}

// Arguments are checked before any panel file is read. Then the mode is found, both charts are
// rendered and written, and the report comes last, so a success message or JSON document follows
// only a successful write.
int RunPlot(Session& session) {
  const std::string* id_text = session.args().Value("mode");
  const std::string* out = session.args().Value("output");
  int id = 0;
  if (id_text == nullptr || !ParseInt(*id_text, &id)) {
    return UsageFailure(session, "--mode needs a mode id");
  }
  if (out == nullptr) {
    return UsageFailure(session,
                        "-o FILE.svg is needed ('-' for standard output)");
  }
  // The SVG and the JSON document would both go to standard output and mix there, so this pair is
  // refused.
  if (*out == "-" && session.json()) {
    return UsageFailure(session,
                        "--json prints to standard output: -o needs a file");
  }
  std::vector<orv::FileType> sources = {
      orv::kFileTypeGeneric, orv::kFileTypeFactory, orv::kFileTypeUser};
  const std::string* from = session.args().Value("from");
  if (from != nullptr) {
    FileKind kind;
    if (!KindFromName(*from, &kind)) {
      return UsageFailure(session, "--from must be generic, factory or user");
    }
    // A given --from replaces the whole search list with one entry, so the loops below need no
    // special case for it.
    sources = {kind == FileKind::kFactory ? orv::kFileTypeFactory
               : kind == FileKind::kUser  ? orv::kFileTypeUser
                                          : orv::kFileTypeGeneric};
  }
  std::unique_ptr<orv::DispMode> mode;
  orv::FileType found = orv::kFileTypeGeneric;
  for (orv::FileType t : sources) {
    // The user file belongs to a named panel, so it is passed over without one. The loop that
    // looks for problems makes the same test and must stay in step with this one.
    if (t == orv::kFileTypeUser && session.panel().empty()) continue;
    // The first file holding the id wins: if generic and factory both have mode 2, the generic one
    // is drawn, and found remembers that for the heading and the JSON.
    mode = ReadOneMode(t, session.panel(), id);
    if (mode) {
      found = t;
      break;
    }
  }
  if (!mode) {
    // The files are checked for problems only once the mode was not found. A file that cannot be
    // used is the better explanation, so the plain "no mode" message is kept for when no problem
    // turns up.
    for (orv::FileType t : sources) {
      if (t == orv::kFileTypeUser && session.panel().empty()) continue;
      std::string path;
      std::string problem =
          FileProblem(t, session.panel(), &session.logs(), &path);
      if (!problem.empty()) return Fail(path, problem);
    }
    return Fail(PanelSubject(session.panel()),
                "no mode " + *id_text + " in its " +
                    (from != nullptr ? *from : std::string("calibration")) +
                    " files");
  }
  // One of the two features is enough to go on; the chart of the other then carries its note.
  if (mode->features[kFeatureIgc] == nullptr &&
      mode->features[kFeatureGc] == nullptr) {
    return Fail(PanelSubject(session.panel()),
                "mode " + *id_text + " has no inverse-gamma or gamma table");
  }
  std::string heading = std::string(KindName(KindOf(found))) + " mode " +
                        std::to_string(id) + " \"" + mode->mode_info.name +
                        "\"";
  if (!session.panel().empty()) heading = session.panel() + ": " + heading;
  // The 7 and 8 in the titles are plain text, not built from the constants, so a change to either
  // constant has to be repeated here.
  std::vector<Chart> charts = {
      TableChart(*mode, kFeatureIgc, "inverse gamma, feature 7"),
      TableChart(*mode, kFeatureGc, "gamma, feature 8")};
  std::string reason;
  if (!WriteWholeFile(*out, RenderSvg(heading, charts), &reason)) {
    return Fail(*out, "cannot write: " + reason);
  }
  if (session.json()) {
    Json doc = JsonDocument("plot");
    doc["path"] = *out;
    Json source = Json::object();
    source["kind"] = KindName(KindOf(found));
    source["mode_id"] = id;
    source["name"] = mode->mode_info.name;
    doc["mode"] = source;
    Json tables = Json::array();
    for (uint32_t type : {kFeatureIgc, kFeatureGc}) {
      const orv::DispFeature* f = mode->features[type];
      GammaTable table;
      Json t = Json::object();
      t["type"] = type;
      t["name"] = FeatureName(type);
      t["disable"] = f != nullptr ? Json(f->disable) : Json(nullptr);
      // The && makes sure the table is decoded before TableJson reads it. An absent feature gives
      // null for both "disable" and "table", while a payload too short gives a real "disable"
      // value and a null "table".
      t["table"] = f != nullptr && DecodeGammaTable(*f, &table)
                       ? TableJson(table.channels, table.count, table.dither(),
                                   table.dither_strength())
                       : Json(nullptr);
      tables.push_back(t);
    }
    doc["tables"] = tables;
    PrintJson(doc);
  } else if (*out != "-") {
    // With "-" the SVG itself is on standard output, so this confirmation is printed only when a
    // file was written.
    std::printf("%s: %s, inverse gamma and gamma tables\n", out->c_str(),
                heading.c_str());
  }
  return kExitOk;
}

}  // namespace

const Command& PlotCommand() {
  static const Command command = {
      {"plot",
       "",
       "draw the inverse-gamma and gamma tables of a mode as an SVG chart",
       "The mode is looked for in the panel's generic, factory and user file, "
       "in\nthat order, unless --from names one. FILE is written as given "
       "('-' is\nstandard output), not under --root.",
       {RootOption(),
        PanelOption(),
        {"mode", 0, "ID", "the mode's id"},
        {"output", 'o', "FILE", "the SVG file to write"},
        {"from", 0, "KIND", "generic, factory or user"},
        JsonOption()},
       0,
       0,
       "velkcal plot --root examples/device --panel demo --mode 2 -o "
       "cinema.svg"},
      RunPlot};
  return command;
}

}  // namespace velkcal
