// Findings from the service's view of a file.
#include "tools/velkcal/check/service_view.h"

#include <cstring>

#include "tools/velkcal/check/mode_lines.h"
#include "tools/velkcal/formats/gamma_table.h"
#include "tools/velkcal/model/asset_summary.h"
#include "tools/velkcal/model/merge_rules.h"
#include "tools/velkcal/model/scratch_file.h"
#include "tools/velkcal/support/quoting.h"

namespace velkcal {

namespace {

// The table lengths the service's converters use unless the caller sets
// others (the default post-blend capabilities).
constexpr uint32_t kDefaultIgcEntries = 257;
// A table of exactly 1024 entries still fits; 1025 is the first count reported.
constexpr uint32_t kDefaultGcEntries = 1024;

std::string Describe(const PanelModel& model, const ModeFate& f) {
  const orv::ModeInfo& info = model.ModeOf(f).mode_info;
  return ModeTitle(f.kind, info.mode_id, info.name);
}

// An empty word passes as known. The comparison is case-sensitive, so "sRGB" is unknown while
// "srgb" is known.
bool KnownGamut(const char* word) {
  return word[0] == '\0' || std::strcmp(word, "native") == 0 ||
         std::strcmp(word, "srgb") == 0 || std::strcmp(word, "dcip3") == 0;
}

// Gathers the findings of one file in a single Run; a second Run would add them all again. It
// keeps a reference to the model, which must outlive it.
class Viewer {
 public:
  Viewer(const PanelModel& model, FileKind kind, const std::string& content,
         bool merging_applies)
      : model_(model),
        kind_(kind),
        lines_(IndexModes(content)),
        merging_applies_(merging_applies) {}

  std::vector<Finding> Run() {
    // The model's fates cover more than one file, so those of other kinds are skipped. What
    // remains is matched to the text by mode_index, which relies on IndexModes counting modes in
    // the order the readers take them.
    for (const ModeFate& fate : model_.fates) {
      if (fate.kind != kind_) continue;
      const orv::DispMode& mode = model_.ModeOf(fate);
      const ModeLines& lines = LinesOf(fate.mode_index);
      Tables(mode, lines);
      Gamut(fate, mode, lines);
      Conversion(fate, lines);
      // Judged from the factory mode alone, so it needs no generic file and runs whatever
      // merging_applies_ says.
      if (kind_ == FileKind::kFactory) FactoryMerge(mode, lines);
      if (kind_ == FileKind::kGeneric && merging_applies_) {
        GenericMerge(fate, mode, lines);
      }
    }
    SortFindings(&findings_);
    return findings_;
  }

 private:
  const ModeLines& LinesOf(int index) const {
    static const ModeLines kNone;
    return index >= 0 && static_cast<size_t>(index) < lines_.size()
               ? lines_[static_cast<size_t>(index)]
               : kNone;
  }

  // Findings count lines from 1, so an unknown line (0) is shown as the first.
  static int Line(int line) { return line > 0 ? line : 1; }

  void Error(int line, std::string text) {
    findings_.push_back({Line(line), true, std::move(text)});
  }
  void Warning(int line, std::string text) {
    findings_.push_back({Line(line), false, std::move(text)});
  }

  // Gamma tables whose entry count the service's table cannot hold: the
  // conversion fails and the mode is not listed.
  void Tables(const orv::DispMode& mode, const ModeLines& lines) {
    const struct {
      uint32_t type;
      uint32_t length;
      const char* what;
    } tables[] = {{kFeatureIgc, kDefaultIgcEntries, "inverse-gamma"},
                  {kFeatureGc, kDefaultGcEntries, "gamma"}};
    for (const auto& t : tables) {
      const orv::DispFeature* f = mode.features[t.type];
      GammaTable table;
      // The order matters: the feature may be absent, and the count means something only after
      // decoding succeeded. A payload that does not decode is passed over here.
      if (f == nullptr || !DecodeGammaTable(*f, &table) ||
          table.count <= t.length) {
        continue;
      }
      // Points at the feature's own element when the index has it, else at the mode.
      auto at = lines.features.find(t.type);
      Error(at != lines.features.end() ? at->second : lines.line,
            std::string(t.what) + " payload states " +
                std::to_string(table.count) + " entries, more than the " +
                std::to_string(t.length) +
                " of the service's table: the conversion fails and the "
                "mode is not listed");
    }
  }

  // A colour gamut word the conversion does not know gives gamut 0 and
  // gamma 0.
  void Gamut(const ModeFate& fate, const orv::DispMode& mode,
             const ModeLines& lines) {
    const char* word = mode.mode_info.color_gamut;
    if (KnownGamut(word)) return;
    std::string text = "\"ColorGamut\" " + Quoted(word) +
                       ": the service knows only \"native\", \"srgb\" and "
                       "\"dcip3\" (in lower case) and makes this mode gamut "
                       "0, gamma 0";
    // Only generic and factory modes take part in merging, so a user file's finding leaves this
    // clause out.
    if (kind_ == FileKind::kGeneric || kind_ == FileKind::kFactory) {
      text += "; it never merges with a mode of another gamut word";
    }
    // An unknown word changes the mode's key, which can make it collide with a listed mode. The
    // collision is named here too, next to the word.
    if (fate.outcome == Outcome::kDropped) {
      const ModeFate* by = model_.SourceOf(fate.color_index);
      text += ", and it collides with colour mode " +
              std::to_string(fate.color_index) +
              (by != nullptr ? " (" + Describe(model_, *by) + ")" : "") +
              ", so it is not listed";
    }
    Warning(AttributeLine(lines, "ColorGamut"), text);
  }

  // Reports at most one finding: an error for a failed conversion, a warning for a dropped mode,
  // nothing for a listed one.
  void Conversion(const ModeFate& fate, const ModeLines& lines) {
    if (fate.outcome == Outcome::kFailed) {
      Error(lines.line,
            "the service cannot convert this mode and does not "
            "list it: " +
                fate.error);
      return;
    }
    if (fate.outcome != Outcome::kDropped) return;
    // The colour index of a dropped mode is that of the mode blocking it; SourceOf leads back to
    // the file mode behind that entry and may give null, in which case the text names only the
    // index.
    const ModeFate* by = model_.SourceOf(fate.color_index);
    // A factory mode that a generic mode of the same key replaces is the
    // design: the generic mode, merged or not, takes its place.
    if (kind_ == FileKind::kFactory && by != nullptr &&
        by->kind == FileKind::kGeneric && !fate.intent_zero_rule) {
      return;
    }
    // There are two ways to be blocked. With the intent-zero rule the keys may differ and both
    // intents are 0; otherwise the keys are the same. The colour mode added below shows the values
    // this mode would have had.
    std::string text =
        "the service does not list this mode: " +
        std::string(fate.intent_zero_rule ? "its intent is 0, like that of"
                                          : "it has the same key as") +
        " colour mode " + std::to_string(fate.color_index);
    if (by != nullptr) text += " (" + Describe(model_, *by) + ")";
    text += ", " + ColorModeText(fate.color_mode);
    if (fate.intent_zero_rule) {
      text += "; only one listed mode may have intent 0";
    }
    Warning(lines.line, text);
  }

  // An empty problem means that nothing in the mode itself rules out merging; whether a given
  // generic mode accepts it is not judged here.
  void FactoryMerge(const orv::DispMode& mode, const ModeLines& lines) {
    std::string problem = FactoryMergeProblem(mode);
    if (problem.empty()) return;
    Error(lines.line,
          "this factory mode never merges into a generic mode: " + problem);
  }

  void GenericMerge(const ModeFate& fate, const orv::DispMode& mode,
                    const ModeLines& lines) {
    // A mode that was never offered a factory mode has no refusals to explain.
    if (fate.merged_with || !fate.offered) return;
    // A mode that asks not to merge is no finding.
    if (!mode.mode_info.is_merge) return;
    std::string text = "no factory mode merges into this mode";
    // A problem of the generic mode itself holds against every factory mode, so it is given once
    // instead of the refusals one by one.
    std::string own = GenericMergeProblem(mode);
    if (!own.empty()) {
      text += ": " + own;
    } else {
      // Refusals are grouped by rule to keep the finding to one line. If rule A refused two
      // factory modes and rule B one, the text ends in ": A (2 factory modes); B (1 factory
      // mode)".
      std::vector<ReasonGroup> groups = GroupedReasons(fate);
      for (size_t i = 0; i < groups.size(); ++i) {
        text += (i == 0 ? ": " : "; ") + groups[i].rule + " (" +
                std::to_string(groups[i].factory_indexes.size()) +
                " factory mode" +
                (groups[i].factory_indexes.size() == 1 ? "" : "s") + ")";
      }
    }
    Warning(lines.line, text);
  }

  const PanelModel& model_;
  FileKind kind_;
  std::vector<ModeLines> lines_;
  bool merging_applies_;
  std::vector<Finding> findings_;
};

}  // namespace

std::vector<Finding> ServiceFindings(const PanelModel& model, FileKind kind,
                                     const std::string& content,
                                     bool merging_applies) {
  return Viewer(model, kind, content, merging_applies).Run();
}

std::vector<Finding> RefusalFindings(const PanelFile& file) {
  if (file.state != FileState::kUnusable || file.library_error.empty()) {
    return {};
  }
  return {{1, true, "the library refuses this file: " + file.library_error}};
}

std::vector<Finding> ServiceFindingsAlone(const std::string& path,
                                          const std::string& content,
                                          FileKind kind, bool refusal_explained,
                                          LogCapture* logs) {
  if (kind == FileKind::kUser) return {};
  // The scratch file must live until the end of the function: the model is built from it, and
  // Renamed is needed for the library's messages afterwards.
  ScratchFile scratch(content, kind);
  if (!scratch.ok()) return {};
  PanelModel model;
  ModelOptions options;
  options.user = false;
  std::string error;
  // A scratch copy or model that cannot be made gives no findings, so the caller is left with the
  // text checks alone.
  if (!BuildPanelModel(ScratchFile::kPanel, options, logs, &model, &error)) {
    return {};
  }
  const PanelFile& file = model.File(kind);
  if (file.state != FileState::kRead) {
    std::vector<Finding> refusal;
    if (!refusal_explained) refusal = RefusalFindings(file);
    // The library's message names the scratch copy; the user should see the path they gave.
    for (Finding& f : refusal) f.text = scratch.Renamed(f.text, path);
    return refusal;
  }
  // With a single file in the root there is nothing to merge with, so unmerged generic modes must
  // not be reported.
  return ServiceFindings(model, kind, content, false);
}

}  // namespace velkcal
