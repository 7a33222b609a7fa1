// Building the model of a panel.
//
// Init is replayed step by step with the library's own parts, in the order
// the service takes them: the files are read through host storages, each
// generic mode is offered the factory modes in order with the library's
// combiner (the first accepted one is merged), then each mode, generic list
// first, is converted by a service object's CreateColorModeFromVelkMode.
// The list growing means listed; staying the same means a listed mode
// blocked it; a failure carries the converter's message. The real service
// is then run over the same files, and its list is what the model offers;
// the replay only says where each listed mode came from.
#include "tools/velkcal/model/panel_model.h"

#include "combine/combine_mode_interface.h"
#include "platform/properties.h"
#include "service/velk_mode_parser.h"
#include "storage/velk_host_xml_storage.h"
#include "storage/velk_mobile_xml_storage.h"
#include "tools/velkcal/model/asset_summary.h"
#include "tools/velkcal/model/file_read.h"
#include "tools/velkcal/model/merge_rules.h"
#include "tools/velkcal/model/panel_files.h"

namespace velkcal {

namespace {

// The file format's "DefaultMode" of no mode (kNoDefault is the library's
// "no default" answer of GetDefaultModeId).
constexpr int kNoMode = -1;

// Both -22 and -1 become nullopt, while an id such as 0 is kept as a real default. A null storage
// gives nullopt too, so callers need not test the pointer.
std::optional<int> DefaultOf(orv::DispDBInterface* storage) {
  if (storage == nullptr) return std::nullopt;
  int id = storage->GetDefaultModeId();
  if (id == kNoDefault || id == kNoMode) return std::nullopt;
  return id;
}

// Reads the generic or factory file; the working copy of its modes (which
// the merge changes) goes to `working`.
void ReadHostFile(const std::string& panel, FileKind kind, LogCapture* logs,
                  PanelFile* file, std::unique_ptr<orv::DispModes>* working) {
  const bool factory = kind == FileKind::kFactory;
  const orv::FileType type =
      factory ? orv::kFileTypeFactory : orv::kFileTypeGeneric;
  file->kind = kind;
  // Set before the early returns, so a missing or unusable file still shows where the library
  // looks for it.
  file->candidates = CandidatePaths(type, panel);
  HostRead read = ReadHostModes(panel, factory, logs);
  file->path = read.path;
  // The path is tested before the modes because the modes can be null in both cases: without a
  // path there is no file, with one the file exists but gave nothing.
  if (read.path.empty()) {
    file->state = FileState::kMissing;
    return;
  }
  if (!read.modes) {
    file->state = FileState::kUnusable;
    file->problem = read.error;
    file->library_error = read.library_error;
    return;
  }
  file->state = FileState::kRead;
  // Copied before `working` takes the list over, because Merge changes that list in place and the
  // model keeps the modes as read.
  for (int i = 0; i < read.modes->num_modes; ++i) {
    file->modes.push_back(CopyMode(read.modes->modes[i]));
  }
  // ReadHostModes has already released its own storage, so another is opened to ask for the
  // default mode.
  std::unique_ptr<orv::VelkHostXmlStorage> storage(
      orv::VelkHostXmlStorage::Init(panel.c_str(), factory));
  file->default_mode = DefaultOf(storage.get());
  *working = std::move(read.modes);
}

void ReadUserFile(const std::string& panel, LogCapture* logs, PanelFile* file) {
  file->kind = FileKind::kUser;
  file->candidates = CandidatePaths(orv::kFileTypeUser, panel);
  // This call also sets file->path. An empty path is tested first and leaves the state at its
  // default, kMissing.
  std::string problem = UserFileProblem(panel, logs, &file->path);
  if (file->path.empty()) return;
  if (!problem.empty()) {
    file->state = FileState::kUnusable;
    file->problem = problem;
    return;
  }
  file->state = FileState::kRead;
  std::unique_ptr<orv::VelkMobileXmlStorage> storage(
      orv::VelkMobileXmlStorage::Init(panel.c_str()));
  if (!storage) return;
  std::unique_ptr<orv::ModeInfoList> list(storage->EnumerateModes());
  file->default_mode = DefaultOf(storage.get());
  // A null list is no failure here: UserFileProblem reports nothing when the library gives no list
  // and logs no error, and the file then counts as read with no modes.
  for (int i = 0; list && i < list->num_modes; ++i) {
    orv::DispMode* mode = storage->GetMode(list->modes[i].mode_id);
    if (mode != nullptr) {
      file->modes.push_back(CopyMode(*mode));
    } else {
      // A mode the user storage lists but does not return: keep what the
      // summary says of it.
      orv::UserFeature user;
      file->modes.push_back(
          std::make_unique<orv::DispMode>(user, list->modes[i]));
    }
  }
}

// The combiner's message about a refusal: its first error or warning line.
std::string CombinerMessage(const LogCapture& logs, size_t mark) {
  // Errors and warnings count alike and the earliest line wins, so a warning logged before an
  // error is the one returned. Lines before `mark` belong to earlier calls.
  for (size_t i = mark; i < logs.lines().size(); ++i) {
    const LogLine& l = logs.lines()[i];
    if (l.channel == 'D' && (l.level == 'E' || l.level == 'W')) return l.text;
  }
  return "";
}

// Stops at the first merge for each generic mode: with factory modes 0, 1 and 2 and a merge at 1,
// the attempts are 0 and 1. A merge does not take the factory mode off the list, so a later
// generic mode is offered it again.
void Merge(orv::CombineModeInterface* combiner, orv::DispModes* generic,
           const orv::DispModes& factory, const PanelFile& factory_file,
           LogCapture* logs, std::vector<ModeFate>* fates) {
  for (int i = 0; i < generic->num_modes; ++i) {
    // No offset is needed because the fates of the generic modes come first in the vector.
    ModeFate& fate = (*fates)[static_cast<size_t>(i)];
    fate.offered = true;
    orv::DispMode& g = generic->modes[i];
    for (int j = 0; j < factory.num_modes; ++j) {
      // The rule is read from the modes before the combiner changes them.
      MergeAttempt a;
      a.factory_index = j;
      // j fits both lists because factory_file.modes was copied from this same factory list in the
      // same order.
      a.rule = PairMergeProblem(g, *factory_file.modes[static_cast<size_t>(j)]);
      size_t mark = logs->Mark();
      a.result = combiner->CombineMode(&g, factory.modes[j]);
      // The combiner's result overrides the explanation. A rule found for a pair that merged is
      // cleared, and a refusal without a known rule gets a general text, so every refused attempt
      // has a non-empty rule for GroupedReasons to group by.
      if (a.result == orv::kCombineMerged) {
        a.rule.clear();
      } else {
        a.message = CombinerMessage(*logs, mark);
        if (a.rule.empty()) a.rule = "the combiner refused it";
      }
      fate.attempts.push_back(a);
      if (a.result == orv::kCombineMerged) {
        fate.merged_with = j;
        break;
      }
    }
  }
}

// The first listed entry that blocks `mode`: the same key (gamut, gamma,
// intent and as many asset names), or intent 0 on both.
size_t Blocker(const velk::VelkModeParser& parser, const velk::ColorMode& mode,
               bool* intent_zero_rule) {
  const auto& list = parser.color_modes();
  for (size_t k = 0; k < list.size(); ++k) {
    const velk::ColorMode& c = list[k].first;
    // Only the number of asset names counts: two modes with equal gamut, gamma and intent and two
    // assets each share a key even if the assets differ.
    bool same_key = c.gamut == mode.gamut && c.gamma == mode.gamma &&
                    c.intent == mode.intent &&
                    c.asset_names.size() == mode.asset_names.size();
    // When both tests hold, the same key is the reason reported. Two modes of intent 0 with
    // different gammas block each other by the second test alone, which sets *intent_zero_rule to
    // true.
    if (same_key || (mode.intent == 0 && c.intent == 0)) {
      *intent_zero_rule = !same_key;
      return k;
    }
  }
  // Nothing matches: the index is one past the end and *intent_zero_rule is left as it was.
  return list.size();
}

// The conversions of one Init: its parser, and the budget of asset records
// that its conversions share, with the service's message the first mode
// refused for that bound wrote (the later ones write none).
struct InitReplay {
  velk::VelkModeParser parser;
  velk::AssetRecordBudget budget;
  std::string bound_message;
};

void Convert(orv::DispModes* modes, InitReplay* replay, LogCapture* logs,
             std::vector<ModeFate>* fates, size_t first,
             std::vector<size_t>* source_of) {
  velk::VelkModeParser* parser = &replay->parser;
  for (int i = 0; i < modes->num_modes; ++i) {
    ModeFate& fate = (*fates)[first + static_cast<size_t>(i)];
    orv::DispMode& mode = modes->modes[i];
    size_t before = parser->color_modes().size();
    size_t mark = logs->Mark();
    const bool exceeded = replay->budget.exceeded;
    int rc = parser->CreateColorModeFromVelkMode(mode, &replay->budget);
    if (rc != 0) {
      fate.outcome = Outcome::kFailed;
      std::string why = logs->FirstText(mark, 'S', 'E');
      if (!why.empty()) why = WithoutSourceLine(why);
      if (replay->budget.exceeded && !exceeded) replay->bound_message = why;
      if (why.empty() && replay->budget.exceeded) why = replay->bound_message;
      fate.error = !why.empty() ? why : "result " + std::to_string(rc);
      continue;
    }
    if (parser->color_modes().size() > before) {
      fate.outcome = Outcome::kListed;
      fate.color_mode = parser->color_modes().back().first;
      fate.color_index = before;
      source_of->push_back(first + static_cast<size_t>(i));
      continue;
    }
    // Blocked: learn the mode's own key from a scratch converter.
    fate.outcome = Outcome::kDropped;
    velk::VelkModeParser scratch;
    if (scratch.CreateColorModeFromVelkMode(mode) == 0 &&
        !scratch.color_modes().empty()) {
      fate.color_mode = scratch.color_modes().front().first;
    }
    fate.color_index =
        Blocker(*parser, fate.color_mode, &fate.intent_zero_rule);
  }
}

// The request and the answer travel as raw pointers to local structs, with `len` giving each
// struct's size. The assets are moved out whatever the result is, so callers must check the result
// before using them.
int Assets(velk::VelkKezInterface* service, velk::VelkKezOps op,
           const velk::ColorMode& mode,
           std::vector<velk::HwConfigPayload>* assets) {
  velk::ModeRenderInputParams input;
  input.mode = mode;
  velk::HwConfigOutputParams output;
  velk::VelkKezPayload in;
  in.len = sizeof(input);
  in.payload = &input;
  velk::VelkKezPayload out;
  out.len = sizeof(output);
  out.payload = &output;
  int rc = service->ProcessOps(op, in, &out);
  *assets = std::move(output.hw_assets);
  return rc;
}

// The service itself over the same files: its list is the truth.
bool RunService(const std::string& panel, LogCapture* logs,
                std::vector<ListedMode>* listed, std::string* error) {
  std::unique_ptr<velk::VelkKezInterface> service(GetVelkKezInterface(2, 0));
  if (!service) {
    *error = "the library gives no service";
    return false;
  }
  // The replay's conversions log on the same 'S' channel, so without this mark an older error
  // could be reported as the reason Init failed.
  size_t mark = logs->Mark();
  int rc = service->Init(panel);
  if (rc != 0) {
    std::string why = logs->FirstText(mark, 'S', 'E');
    *error = "the service's Init failed with " + std::to_string(rc) +
             (!why.empty() ? ": " + WithoutSourceLine(why) : why);
    return false;
  }
  velk::ColorModeList list;
  velk::VelkKezPayload request;
  request.prop = velk::kModesList;
  request.len = sizeof(list);
  request.payload = &list;
  rc = service->GetProperty(&request);
  if (rc != 0) {
    *error = "the service refuses the mode list (" + std::to_string(rc) + ")";
    return false;
  }
  for (const velk::ColorMode& mode : list.modes) {
    ListedMode l;
    l.mode = mode;
    // One refused query fails the whole build, so no mode is shown as if it had no assets. Modes
    // already added stay in `listed`.
    if (Assets(service.get(), velk::kModeRenderIntent, mode, &l.hardware) !=
            0 ||
        Assets(service.get(), velk::kModeSwAssets, mode, &l.software) != 0) {
      *error = "the service refuses the assets of " + ColorModeText(mode);
      return false;
    }
    listed->push_back(std::move(l));
  }
  return true;
}

// Stricter than the key in Blocker: the asset names themselves and the intent name must match too,
// so an entry with other assets at the same place counts as a disagreement.
bool SameColorMode(const velk::ColorMode& a, const velk::ColorMode& b) {
  return a.gamut == b.gamut && a.gamma == b.gamma && a.intent == b.intent &&
         a.asset_names == b.asset_names && a.intent_name == b.intent_name;
}

}  // namespace

// There is no default label, so a compiler that checks enum switches can point out a newly added
// state. kMissing leaves the switch and reaches the last return.
const char* FileStateName(FileState state) {
  switch (state) {
    case FileState::kRead:
      return "read";
    case FileState::kUnusable:
      return "unusable";
    case FileState::kMissing:
      break;
  }
  return "missing";
}

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kDropped:
      return "dropped";
    case Outcome::kFailed:
      return "failed";
    case Outcome::kListed:
      break;
  }
  return "listed";
}

// The reference points into this model and must not outlive it.
const PanelFile& PanelModel::File(FileKind kind) const {
  switch (kind) {
    case FileKind::kFactory:
      return factory;
    case FileKind::kUser:
      return user;
    case FileKind::kGeneric:
      break;
  }
  return generic;
}

// Gives the mode as read, not as merged: the features a generic mode gained in Merge do not show
// here.
const orv::DispMode& PanelModel::ModeOf(const ModeFate& fate) const {
  return *File(fate.kind).modes[static_cast<size_t>(fate.mode_index)];
}

// Null covers an index past the list, such as Blocker's "no match", and a listed mode whose source
// was withheld because the replay disagreed. The pointer leads into `fates`, so adding to that
// vector can invalidate it.
const ModeFate* PanelModel::SourceOf(size_t color_index) const {
  if (color_index >= color_modes.size()) return nullptr;
  const std::optional<size_t>& s = color_modes[color_index].source;
  return s ? &fates[*s] : nullptr;
}

// Groups by the text of the rule: if factory modes 0 and 2 fail rule A and 1 fails rule B, the
// result is A with {0, 2}, then B with {1}.
std::vector<ReasonGroup> GroupedReasons(const ModeFate& fate) {
  std::vector<ReasonGroup> groups;
  for (const MergeAttempt& a : fate.attempts) {
    if (a.result == orv::kCombineMerged) continue;
    // Searched afresh for each attempt, because push_back below may move the groups and leave an
    // older pointer dangling.
    ReasonGroup* group = nullptr;
    for (ReasonGroup& g : groups) {
      if (g.rule == a.rule) group = &g;
    }
    if (group == nullptr) {
      groups.push_back({a.rule, a.message, {}});
      group = &groups.back();
    }
    group->factory_indexes.push_back(a.factory_index);
  }
  return groups;
}

// `merged` is counted beside the outcomes, not as one of them: a mode merged and then listed adds
// to both, so only the other three sum to the number of fates.
FateCounts CountFates(const std::vector<const ModeFate*>& fates) {
  FateCounts counts;
  for (const ModeFate* f : fates) {
    switch (f->outcome) {
      case Outcome::kListed:
        ++counts.listed;
        break;
      case Outcome::kDropped:
        ++counts.dropped;
        break;
      case Outcome::kFailed:
        ++counts.failed;
        break;
    }
    if (f->merged_with) ++counts.merged;
  }
  return counts;
}

bool BuildPanelModel(const std::string& panel, const ModelOptions& options,
                     LogCapture* logs, PanelModel* model, std::string* error) {
  model->panel = panel;
  if (CandidatePaths(orv::kFileTypeGeneric, panel).empty()) {
    *error = "the library refuses this panel name";
    return false;
  }
  if (options.combine) property_set(kCombineProperty, "1");
  bool enabled = false;
  std::unique_ptr<orv::CombineModeInterface> combiner(
      GetCombineModeInterface(&enabled));
  model->merging = enabled;

  std::unique_ptr<orv::DispModes> generic;
  std::unique_ptr<orv::DispModes> factory;
  ReadHostFile(panel, FileKind::kGeneric, logs, &model->generic, &generic);
  ReadHostFile(panel, FileKind::kFactory, logs, &model->factory, &factory);
  model->user.kind = FileKind::kUser;
  if (options.user && !panel.empty()) ReadUserFile(panel, logs, &model->user);
  for (const PanelFile* file : {&model->generic, &model->factory}) {
    if (file->state == FileState::kUnusable) {
      model->warnings.push_back(
          file->path + ": the service skips this file: " + file->problem);
    }
  }

  for (const PanelFile* file : {&model->generic, &model->factory}) {
    for (size_t i = 0; i < file->modes.size(); ++i) {
      ModeFate f;
      f.kind = file->kind;
      f.mode_index = static_cast<int>(i);
      f.mode_id = file->modes[i]->mode_info.mode_id;
      f.name = file->modes[i]->mode_info.name;
      model->fates.push_back(f);
    }
  }
  // As the service: merge only with merging on, both lists present and
  // neither above the number of modes it merges.
  if (enabled && combiner && generic && factory) {
    if (generic->num_modes > velk::kMaxMergedModes ||
        factory->num_modes > velk::kMaxMergedModes) {
      model->warnings.push_back(
          "the service merges no mode: " + std::to_string(generic->num_modes) +
          " generic modes with " + std::to_string(factory->num_modes) +
          " factory modes, above the " + std::to_string(velk::kMaxMergedModes) +
          " modes of each kind that are merged");
    } else {
      Merge(combiner.get(), generic.get(), *factory, model->factory, logs,
            &model->fates);
    }
  }
  InitReplay replay;
  std::vector<size_t> source_of;  // colour-mode index -> fate index
  size_t first = 0;
  for (orv::DispModes* modes : {generic.get(), factory.get()}) {
    if (modes == nullptr) continue;
    Convert(modes, &replay, logs, &model->fates, first, &source_of);
    first += static_cast<size_t>(modes->num_modes);
  }

  if (!RunService(panel, logs, &model->color_modes, error)) return false;
  bool agree = source_of.size() == model->color_modes.size();
  for (size_t i = 0; agree && i < source_of.size(); ++i) {
    agree = SameColorMode(model->fates[source_of[i]].color_mode,
                          model->color_modes[i].mode);
  }
  if (agree) {
    for (size_t i = 0; i < source_of.size(); ++i) {
      model->color_modes[i].source = source_of[i];
    }
  } else {
    model->warnings.push_back(
        "the service lists " + std::to_string(model->color_modes.size()) +
        " colour modes where velkcal's replay of its Init gives " +
        std::to_string(source_of.size()) +
        ": the sources of the colour modes are not shown");
  }
  return true;
}

}  // namespace velkcal
