// velkcal modes: the colour modes of a panel exactly as a caller of the
// service gets them, with their hardware and software assets and the
// display mode each one comes from.
#include <cstdio>

#include "tools/velkcal/commands/commands.h"
#include "tools/velkcal/model/asset_summary.h"
#include "tools/velkcal/model/service_run.h"
#include "tools/velkcal/render/fate_text.h"
#include "tools/velkcal/render/model_json.h"

namespace velkcal {

namespace {

// "generic mode 1 "sRGB" (/vendor/etc/...), merged with factory mode 1000
// "Factory sRGB"".
std::string SourceText(const PanelModel& model, const ModeFate& fate) {
  // The fate holds only the kind of its file; the path comes from the model's record for that
  // kind.
  const PanelFile& file = model.File(fate.kind);
  std::string text =
      ModeTitle(fate.kind, fate.mode_id, fate.name) + " (" + file.path + ")";
  if (fate.merged_with) {
    // merged_with is a position in the factory file's mode list, not a mode id: position 0 may
    // well be mode 1000. The test above asks whether it is set, so position 0 counts as a merge.
    const orv::ModeInfo& f =
        model.factory.modes[static_cast<size_t>(*fate.merged_with)]->mode_info;
    text += ", merged with " + ModeTitle(FileKind::kFactory, f.mode_id, f.name);
  }
  return text;
}

// Lists the colour modes in the order of the model, each with its source, intent and assets. The
// text is collected whole and written in one call.
void PrintText(const PanelModel& model) {
  const size_t n = model.color_modes.size();
  std::string text = PanelSubject(model.panel) + ": " + std::to_string(n) +
                     " colour mode" + (n == 1 ? "" : "s") + ", merging " +
                     (model.merging ? "on" : "off") + "\n";
  // The index serves twice: it is the number printed for the colour mode and the key by which
  // SourceOf finds the display mode behind it.
  for (size_t i = 0; i < n; ++i) {
    const ListedMode& l = model.color_modes[i];
    text += "\ncolour mode " + std::to_string(i) + ": " +
            ColorModeText(l.mode) + "\n";
    // May be null when no display mode could be matched; the entry then says "(not known)" and has
    // no intent line, since that line is made from the fate.
    const ModeFate* source = model.SourceOf(i);
    text += "  from " +
            (source != nullptr ? SourceText(model, *source)
                               : std::string("(not known)")) +
            "\n";
    if (source != nullptr) text += "  " + IntentLine(model, *source) + "\n";
    // The pairs hold pointers to the two asset lists of this mode, so nothing is copied and one
    // loop prints both, hardware first.
    const std::pair<const char*, const std::vector<velk::HwConfigPayload>*>
        groups[] = {{"hardware", &l.hardware}, {"software", &l.software}};
    for (const auto& g : groups) {
      text += std::string("  ") + g.first + " assets:";
      // Goes on the heading's own line, giving "hardware assets: none", so an empty list cannot be
      // taken for output that was cut off.
      if (g.second->empty()) text += " none";
      text += "\n";
      for (const auto& a : *g.second) text += "    " + AssetText(a) + "\n";
    }
  }
  std::fputs(text.c_str(), stdout);
}

void PrintModesJson(const PanelModel& model) {
  Json doc = JsonDocument("modes");
  doc["panel"] = model.panel;
  doc["merging"] = model.merging;
  // Both files are described whatever their state, generic first, so a reader can see why modes
  // are absent.
  doc["files"] =
      Json::array({FileJson(model.generic), FileJson(model.factory)});
  // Starts as an explicit array so that a panel without colour modes yields [] and not null.
  Json modes = Json::array();
  for (size_t i = 0; i < model.color_modes.size(); ++i) {
    modes.push_back(ListedModeJson(model, i));
  }
  doc["modes"] = modes;
  doc["warnings"] = WarningsJson(model);
  PrintJson(doc);
}

// Has no options of its own to check. It does not look at --combine either: the printers take the
// merging state from the model, which therefore shows what was in force when it was built.
int RunModes(Session& session) {
  PanelModel model;
  ModelOptions options;
  // The output names only the generic and factory file, so the user part of the model is switched
  // off.
  options.user = false;
  int rc = LoadPanelModel(session, options, &model);
  if (rc != kExitOk) return rc;
  if (session.json()) {
    PrintModesJson(model);
  } else {
    PrintWarnings(model);
    PrintText(model);
  }
  // A skipped file still leaves a full listing of the rest; the warnings only change the exit
  // status, so scripts can notice it.
  return model.warnings.empty() ? kExitOk : kExitFinding;
}

}  // namespace

// The option list here is what the command accepts, while RunModes does the work; a new option
// needs an entry here as well as code that reads it.
const Command& ModesCommand() {
  static const Command command = {
      {"modes",
       "",
       "initialise the service for a panel and print every colour mode with "
       "its assets",
       "The service is used exactly as a caller uses it: GetVelkKezInterface"
       "(2, 0),\nInit(panel), the mode list, then both asset operations for "
       "each mode.\nEach colour mode names the display mode it comes from "
       "(file, id, name) and\nthe factory mode merged into it. A generic or "
       "factory file that exists but\ngives no modes is skipped by the "
       "service as well: its modes are missing,\na warning line says why, "
       "and the exit status is 1. --combine sets\n"
       "\"vendor.display.velk.mode_combine\" to 1 for this run, so that the "
       "factory\nfile's calibration is merged.",
       {RootOption(),
        PanelOption(),
        JsonOption(),
        {"combine", 0, "", "merge the factory modes (for this run)"}},
       0,
       0,
       "velkcal modes --root examples/device --panel demo --combine"},
      RunModes};
  return command;
}

}  // namespace velkcal
