// One model of a panel, built once from the library's public interfaces,
// that every command renders: the panel's three files with their display
// modes, what the service's Init does with them (each merge attempt, each
// conversion, each mode a listed one blocks), and the colour modes the
// service lists with their assets, each traced to the display mode it came
// from.
//
// The model is built under the library's current filesystem root
// (velk::platform::SetSysroot), so two roots give two models to compare.
#ifndef VELK_TOOLS_VELKCAL_MODEL_PANEL_MODEL_H_
#define VELK_TOOLS_VELKCAL_MODEL_PANEL_MODEL_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/disp_mode.h"
#include "service/velk_kez_interface.h"
#include "tools/velkcal/formats/calibration/finding.h"
#include "tools/velkcal/support/log_capture.h"

namespace velkcal {

enum class FileState {
  kMissing,   // no candidate path exists
  kRead,      // the library read it (perhaps with no modes)
  kUnusable,  // it exists, and the library gets no modes from it
};
const char* FileStateName(FileState state);  // "missing", "read", "unusable"

// One of the panel's files as the library reads it.
struct PanelFile {
  FileKind kind = FileKind::kGeneric;
  // The device path the library read, or the first candidate that exists;
  // "" when none does.
  std::string path;
  // Every device path the library tries, in order.
  std::vector<std::string> candidates;
  FileState state = FileState::kMissing;
  // kUnusable: why, in the library's and the checker's words.
  std::string problem;
  // kUnusable: the library's own error message, "" when it gave none (a
  // file without modes).
  std::string library_error;
  // The display modes as the storage read them, before any merge. For the
  // user file, as the user storage reads each of them.
  std::vector<std::unique_ptr<orv::DispMode>> modes;
  // "DefaultMode", absent when the file names none.
  std::optional<int> default_mode;
};

// One offer of a generic mode to a factory mode.
struct MergeAttempt {
  int factory_index = 0;  // into PanelModel::factory.modes
  int result = 0;         // the combiner's: 0 merged, 2 not merged, 7
  std::string message;    // the combiner's message, "" when it said nothing
  std::string rule;       // the refusing rule in plain words, "" when merged
};

enum class Outcome { kListed, kDropped, kFailed };
const char* OutcomeName(Outcome outcome);  // "listed", "dropped", "failed"

// What the service's Init made of one display mode of the generic or the
// factory file.
struct ModeFate {
  FileKind kind = FileKind::kGeneric;
  int mode_index = 0;  // into the file's `modes`
  int mode_id = 0;
  std::string name;
  // Merging, for a generic mode when merging is on and both files gave modes.
  bool offered = false;
  std::optional<int> merged_with;  // index into PanelModel::factory.modes
  std::vector<MergeAttempt> attempts;
  // Conversion.
  Outcome outcome = Outcome::kListed;
  velk::ColorMode color_mode;     // listed or dropped: its own colour mode
  size_t color_index = 0;         // listed: its place; dropped: the blocker's
  bool intent_zero_rule = false;  // dropped because both have intent 0
  std::string error;              // failed: the converter's message
};

// One colour mode as the service lists it.
struct ListedMode {
  velk::ColorMode mode;
  std::vector<velk::HwConfigPayload> hardware;  // kModeRenderIntent
  std::vector<velk::HwConfigPayload> software;  // kModeSwAssets
  std::optional<size_t> source;                 // index into PanelModel::fates
};

struct PanelModel {
  std::string panel;
  bool merging = false;  // the combiner selection merges
  PanelFile generic;
  PanelFile factory;
  PanelFile user;
  // Generic modes, then factory modes, in file order: the order Init
  // converts them in.
  std::vector<ModeFate> fates;
  // The service's GetModesList, with the assets of every mode.
  std::vector<ListedMode> color_modes;
  // One line per file the service silently skips, and per disagreement
  // between the replay and the service (there should be none).
  std::vector<std::string> warnings;

  const PanelFile& File(FileKind kind) const;
  // The display mode a fate is about.
  const orv::DispMode& ModeOf(const ModeFate& fate) const;
  // The fate of the listed colour mode `index`, or null.
  const ModeFate* SourceOf(size_t color_index) const;
};

// The refusals of one generic mode, each rule once with the factory modes
// it applies to (at 256 factory modes one rule would otherwise repeat 256
// times), in the order of their first attempt.
struct ReasonGroup {
  std::string rule;
  std::string message;  // the combiner's message at the first of them
  std::vector<int> factory_indexes;
};
std::vector<ReasonGroup> GroupedReasons(const ModeFate& fate);

// The counts of the outcomes, for the summaries.
struct FateCounts {
  int listed = 0;
  int dropped = 0;
  int failed = 0;
  int merged = 0;
};
FateCounts CountFates(const std::vector<const ModeFate*>& fates);

struct ModelOptions {
  bool combine = false;  // set "vendor.display.velk.mode_combine" to 1 first
  bool user = true;      // read the user file too
};

// Builds the model of `panel`. False with `error` when the library refuses
// the panel name or no service can be had; a panel without files gives a
// model with three missing files and no colour modes.
bool BuildPanelModel(const std::string& panel, const ModelOptions& options,
                     LogCapture* logs, PanelModel* model, std::string* error);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_MODEL_PANEL_MODEL_H_
