// velkcal explain: every display mode of a panel's generic and factory file
// and what became of it in the service's colour-mode list: merged with a
// factory mode (or not, and by which rule), listed, dropped because a
// listed mode blocks it, or failed to convert.
#include <cstdio>

#include "tools/velkcal/commands/commands.h"
#include "tools/velkcal/model/service_run.h"
#include "tools/velkcal/render/fate_text.h"
#include "tools/velkcal/render/model_json.h"
#include "tools/velkcal/support/quoting.h"

namespace velkcal {

namespace {

// Builds the indented block of one display mode: its id and name, one line for each merge remark,
// the outcome, and the intent where there is one. Every line ends in a newline, so PrintText can
// join blocks without separators.
std::string FateText(const PanelModel& model, const ModeFate& f) {
  std::string text =
      "  mode " + std::to_string(f.mode_id) + " " + Quoted(f.name) + "\n";
  for (const std::string& line : MergeLines(model, f)) {
    text += "    " + line + "\n";
  }
  text += "    " + OutcomeLine(model, f) + "\n";
  // A mode that failed to convert ends with its outcome; the intent line is only for modes that
  // were converted.
  if (f.outcome == Outcome::kFailed) return text;
  return text + "    " + IntentLine(model, f) + "\n";
}

std::string CountsText(const FateCounts& c) {
  return std::to_string(c.listed) + " listed, " + std::to_string(c.dropped) +
         " dropped, " + std::to_string(c.failed) + " failed to convert, " +
         std::to_string(c.merged) + " merged\n";
}

// Prints one section per file, generic first, then the totals. `shown` may already be narrowed by
// --mode, which `one_mode` tells apart from a full listing.
void PrintText(const PanelModel& model,
               const std::vector<const ModeFate*>& shown, bool one_mode) {
  std::string text = PanelSubject(model.panel) + ": merging ";
  text += model.merging ? "on" : "off";
  // Covers a factory file that is missing as well as one that is unusable: merging is on, yet
  // there is nothing to merge.
  if (model.merging && model.factory.state != FileState::kRead) {
    text += ", but no factory modes";
  }
  text += "\n";
  for (const PanelFile* file : {&model.generic, &model.factory}) {
    // The body is collected before the heading, because whether the section is printed at all can
    // depend on it being empty.
    std::string body;
    for (const ModeFate* f : shown) {
      if (f->kind == file->kind) body += FateText(model, *f);
    }
    // With --mode a file without a matching mode is left out, even when it is missing or unusable.
    // Without --mode each file keeps its heading.
    if (one_mode && body.empty()) continue;
    text += "\n" + std::string(KindName(file->kind)) + " file ";
    if (file->state == FileState::kMissing) {
      text += "none\n";
      continue;
    }
    if (file->state == FileState::kUnusable) {
      text += file->path + ": skipped by the service: " + file->problem + "\n";
      continue;
    }
    // Counts the modes the file holds, not those shown: four modes with --mode 1 still reads "4
    // modes", above the matching blocks only.
    const size_t count = file->modes.size();
    text += file->path + ": " + std::to_string(count) + " mode" +
            (count == 1 ? "" : "s") + "\n" + body;
  }
  // The totals cover the shown modes, so with --mode they can be smaller than the counts in the
  // headings.
  text += "\n" + CountsText(CountFates(shown));
  std::fputs(text.c_str(), stdout);
}

// Unlike the text form, this keeps both files under --mode too; one without a match gets an empty
// "modes" array, so the shape stays the same for a reader.
void PrintExplainJson(const PanelModel& model,
                      const std::vector<const ModeFate*>& shown) {
  Json doc = JsonDocument("explain");
  doc["panel"] = model.panel;
  doc["merging"] = model.merging;
  Json files = Json::array();
  for (const PanelFile* file : {&model.generic, &model.factory}) {
    Json j = FileJson(*file);
    Json modes = Json::array();
    for (const ModeFate* f : shown) {
      if (f->kind == file->kind) modes.push_back(FateJson(model, *f));
    }
    j["modes"] = modes;
    files.push_back(j);
  }
  doc["files"] = files;
  doc["summary"] = CountsJson(CountFates(shown));
  // The JSON path does not call PrintWarnings, so the warnings travel inside the document.
  doc["warnings"] = WarningsJson(model);
  PrintJson(doc);
}

// Checks --mode, builds the model, filters its fates and hands them to one of the two printers.
int RunExplain(Session& session) {
  const std::string* id_text = session.args().Value("mode");
  int id = 0;
  if (id_text != nullptr && !ParseInt(*id_text, &id)) {
    return UsageFailure(session, "--mode needs a mode id");
  }
  PanelModel model;
  ModelOptions options;
  options.user = false;
  int rc = LoadPanelModel(session, options, &model);
  if (rc != kExitOk) return rc;
  // Points into model.fates, so the model must not change from here on. An id can occur in both
  // files, and each match is kept.
  std::vector<const ModeFate*> shown;
  for (const ModeFate& f : model.fates) {
    if (id_text == nullptr || f.mode_id == id) shown.push_back(&f);
  }
  if (id_text != nullptr && shown.empty()) {
    return Fail(PanelSubject(session.panel()),
                "no mode " + *id_text + " in its generic or factory file");
  }
  if (session.json()) {
    PrintExplainJson(model, shown);
  } else {
    PrintWarnings(model);
    PrintText(model, shown, id_text != nullptr);
  }
  // Warnings do not stop the output; they only turn the exit status into that of a finding.
  return model.warnings.empty() ? kExitOk : kExitFinding;
}

}  // namespace

// The command is built on the first call and lives until the program ends, so callers may keep the
// reference.
const Command& ExplainCommand() {
  static const Command command = {
      {"explain",
       "",
       "say what became of every display mode of the generic and factory "
       "file",
       "Each mode is listed as a colour mode, merged with a factory mode (or "
       "not,\nwith the merge rule that refuses it, each rule once with the "
       "factory modes\nit applies to, beside the combiner's own message), "
       "dropped because a listed\nmode blocks it (the same key, or intent 0 "
       "on both), or failed to convert\n(the converter's error). --mode ID "
       "shows only the modes with that id.\n--combine sets "
       "\"vendor.display.velk.mode_combine\" to 1 for this run.",
       {RootOption(),
        PanelOption(),
        JsonOption(),
        {"combine", 0, "", "merge the factory modes (for this run)"},
        {"mode", 0, "ID", "only the display modes with this id"}},
       0,
       0,
       "velkcal explain --root examples/device --panel demo --combine --mode "
       "1"},
      RunExplain};
  return command;
}

}  // namespace velkcal
