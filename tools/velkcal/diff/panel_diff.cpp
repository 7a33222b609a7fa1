// Comparing two models of a panel.
#include "tools/velkcal/diff/panel_diff.h"

#include "tools/velkcal/diff/diff_render.h"
#include "tools/velkcal/model/asset_summary.h"
#include "tools/velkcal/model/merge_rules.h"
#include "tools/velkcal/render/fate_text.h"

namespace velkcal {

// Finds what differs between two models of a panel and writes it as text, counts and JSON.
// ComparePanelModels goes through the generic, factory and user file, then compares the listed
// colour modes, provided that the generic and factory files could be compared. Colour modes are
// paired by gamut, gamma, intent and asset names, and a pair is the same if its assets, its text
// and its source agree. For one that differs, ExplainMerge looks for a changed merge of a generic
// with a factory mode as the cause. The writers at the end work from the finished PanelDelta
// alone.
bool SameKey(const velk::ColorMode& a, const velk::ColorMode& b) {
  return a.gamut == b.gamut && a.gamma == b.gamma && a.intent == b.intent &&
         a.asset_names == b.asset_names;
}

namespace {

// "generic mode 2 "Cinema", merged with factory mode 1001 "Factory DCI-P3"".
Origin OriginOf(const PanelModel& model, size_t color_index) {
  Origin o;
  const ModeFate* fate = model.SourceOf(color_index);
  // Without a known source, `text` stays empty, which PanelDeltaText leaves out or shows as "not
  // known".
  if (fate == nullptr) return o;
  o.known = true;
  o.kind = fate->kind;
  o.mode_id = fate->mode_id;
  o.name = fate->name;
  o.text = FateTitle(*fate);
  if (fate->merged_with) {
    const orv::ModeInfo& f =
        model.factory.modes[static_cast<size_t>(*fate->merged_with)]->mode_info;
    o.merged = true;
    o.merged_id = f.mode_id;
    o.merged_name = f.name;
    o.text +=
        ", merged with " + ModeTitle(FileKind::kFactory, f.mode_id, f.name);
  }
  return o;
}

// The same display mode with the same merge, whatever their names: a
// renamed source is a change of its file, not of what the device offers.
bool SameOrigin(const Origin& a, const Origin& b) {
  return a.known == b.known && a.kind == b.kind && a.mode_id == b.mode_id &&
         a.merged == b.merged && a.merged_id == b.merged_id;
}

const ModeFate* GenericFate(const PanelModel& model, int id) {
  for (const ModeFate& f : model.fates) {
    // The fates cover modes of more than one file, so the kind is tested along with the id. The
    // result points into the model and lives as long as it does.
    if (f.kind == FileKind::kGeneric && f.mode_id == id) return &f;
  }
  return nullptr;
}

// The factory mode merged into a generic mode, or null.
const orv::DispMode* MergedMode(const PanelModel& model, const ModeFate* f) {
  // A null fate is accepted, so that the result of a failed lookup can be passed straight in.
  if (f == nullptr || !f->merged_with) return nullptr;
  return model.factory.modes[static_cast<size_t>(*f->merged_with)].get();
}

// The generic mode a factory mode was merged into, -1 when none.
int MergedInto(const PanelModel& model, int factory_id) {
  // The merge is recorded on the generic side, so finding it from the factory side takes a search.
  // The first generic mode merged with this factory id wins.
  for (const ModeFate& f : model.fates) {
    const orv::DispMode* m = MergedMode(model, &f);
    if (m != nullptr && m->mode_info.mode_id == factory_id) return f.mode_id;
  }
  return -1;
}

// What the merge rules read of one display mode that differs between the
// trees: the attributes, and the merged features' presence and Disable.
void MergeCauses(const PanelFile& before, const PanelFile& after, int id,
                 std::vector<Cause>* causes) {
  const orv::DispMode* a = ModeWithId(before.modes, id);
  const orv::DispMode* b = ModeWithId(after.modes, id);
  // A mode found in only one tree has no before and after to compare, so it adds no cause.
  if (a == nullptr || b == nullptr) return;
  const std::string mode = ModeTitle(after.kind, id, b->mode_info.name);
  const ModeDelta d = CompareModes(*a, *b);
  for (const Change& c : d.attributes) {
    // Changes that no merge rule reads cannot explain a merge, so they are left to the file's own
    // comparison.
    if (MergeRuleReads(c.what)) causes->push_back({mode, c});
  }
  for (const FeatureDelta& f : d.features) {
    if (!MergedFeature(f.type)) continue;
    // A feature that came or went is told by its presence, not by its size: "missing -> present"
    // for an added one.
    if (f.kind != DeltaKind::kChanged) {
      causes->push_back(
          {mode,
           {FeatureTitle(f.type),
            f.kind == DeltaKind::kAdded ? "missing" : "present",
            f.kind == DeltaKind::kAdded ? "present" : "missing"}});
      continue;
    }
    for (const Change& c : f.changes) {
      // Of a merged feature present on both sides, only Disable is listed as a cause; a new size
      // or checksum is not.
      if (c.what == "Disable") {
        causes->push_back(
            {mode, {FeatureTitle(f.type) + " Disable", c.before, c.after}});
      }
    }
  }
}

// When the generic mode `id` was merged with another factory mode (or
// none) in the two trees: what happened, the rule that refuses the old
// pair now, and what the rules read that changed.
void ExplainMerge(const PanelModel& before, const PanelModel& after, int id,
                  ColorModeDelta* d) {
  const ModeFate* fb = GenericFate(before, id);
  const ModeFate* fa = GenericFate(after, id);
  // The generic mode must be in both trees for its merge to be compared. This is also where the -1
  // of MergeSubject ends when no generic mode has that id.
  if (fb == nullptr || fa == nullptr) return;
  const orv::DispMode* mb = MergedMode(before, fb);
  const orv::DispMode* ma = MergedMode(after, fa);
  const int was = mb != nullptr ? mb->mode_info.mode_id : -1;
  const int now = ma != nullptr ? ma->mode_info.mode_id : -1;
  // With -1 for no merge, 1001 and -1 mean a broken merge, -1 and 1001 a new one, and 1001 and
  // 1002 both at once; equal ids leave nothing to explain.
  if (was == now) return;
  const std::string generic = ModeTitle(FileKind::kGeneric, id, fa->name);
  if (mb != nullptr) {
    d->merge_change = "the merge of " + generic + " with " +
                      ModeTitle(FileKind::kFactory, was, mb->mode_info.name) +
                      " broke";
    // The old partner is looked up by id in the after tree, so that the rule is checked on the
    // pair as it is now: the present generic mode with the present factory mode.
    const orv::DispMode* f = ModeWithId(after.factory.modes, was);
    d->merge_rule = f == nullptr
                        ? "the factory mode is no longer in the factory file"
                        : PairMergeProblem(after.ModeOf(*fa), *f);
    MergeCauses(before.factory, after.factory, was, &d->causes);
  }
  if (ma != nullptr) {
    // When an old merge broke as well, this is joined to it: "... broke; ... now merges with ...".
    d->merge_change += (d->merge_change.empty() ? "" : "; ") + generic +
                       " now merges with " +
                       ModeTitle(FileKind::kFactory, now, ma->mode_info.name);
    MergeCauses(before.factory, after.factory, now, &d->causes);
  }
  // The generic mode's own changes are gathered last but put in front, so they are listed before
  // those of its factory partners.
  std::vector<Cause> own;
  MergeCauses(before.generic, after.generic, id, &own);
  d->causes.insert(d->causes.begin(), own.begin(), own.end());
}

// The generic mode whose merge a colour mode's change may come from: its
// own source's, or the one its factory source was merged into in the
// other tree.
int MergeSubject(const PanelModel& other, const Origin& o) {
  if (!o.known) return -1;
  if (o.kind == FileKind::kGeneric) return o.mode_id;
  // Say factory mode 1001 is listed on its own because its merge with generic mode 2 broke. The
  // other tree still has the merge, so the search there gives 2, the mode to explain.
  if (o.kind == FileKind::kFactory) return MergedInto(other, o.mode_id);
  return -1;
}

Json OriginJson(const Origin& o) {
  if (!o.known) return Json(nullptr);
  Json j;
  j["kind"] = KindName(o.kind);
  j["mode_id"] = o.mode_id;
  j["name"] = o.name;
  // "merged_with" is present either way, as null without a merge.
  if (o.merged) {
    Json m;
    m["mode_id"] = o.merged_id;
    m["name"] = o.merged_name;
    j["merged_with"] = m;
  } else {
    j["merged_with"] = nullptr;
  }
  return j;
}

// An asset's summary without its name, its columns as ", "-separated
// parts: "144 bytes, enabled, 3 x 257 entries, first 0, ...".
std::string Summary(const velk::HwConfigPayload& asset) {
  std::string text = AssetText(asset);
  // Cuts as many characters as the name has, which relies on AssetText starting with the name. The
  // min keeps the position within the text, as substr throws beyond its end.
  text = text.substr(std::min(text.size(), asset.name.size()));
  std::string out;
  // Length of the current run of blanks. One blank separates words and two or more separate
  // columns, so "  144 bytes  enabled" becomes "144 bytes, enabled".
  size_t blanks = 0;
  for (char c : text) {
    if (c == ' ') {
      ++blanks;
      continue;
    }
    // Blanks are written only ahead of a later character and only once `out` has text, so leading
    // and trailing ones vanish.
    if (!out.empty() && blanks >= 2) out += ", ";
    if (!out.empty() && blanks == 1) out += " ";
    blanks = 0;
    out += c;
  }
  return out;
}

const velk::GammaPostBlendConfig* GammaOf(const velk::HwConfigPayload& a) {
  if (a.config == nullptr) return nullptr;
  // The name is what tells the type of `config`, as the static_cast below checks nothing. Only
  // names whose assets hold a GammaPostBlendConfig may pass.
  if (a.name != velk::kPostBlendIgc && a.name != velk::kPostBlendGc) {
    return nullptr;
  }
  return static_cast<const velk::GammaPostBlendConfig*>(a.config.get());
}

std::vector<const velk::HwConfigPayload*> Assets(const ListedMode& m) {
  // The pointers go into the mode's own lists, so the mode must outlive the result and stay
  // unchanged meanwhile.
  std::vector<const velk::HwConfigPayload*> all;
  for (const auto& a : m.hardware) all.push_back(&a);
  for (const auto& a : m.software) all.push_back(&a);
  return all;
}

std::vector<AssetDelta> CompareAssets(const ListedMode& a,
                                      const ListedMode& b) {
  std::vector<AssetDelta> deltas;
  std::vector<const velk::HwConfigPayload*> before = Assets(a);
  std::vector<const velk::HwConfigPayload*> after = Assets(b);
  // Marks the after assets already paired, so that assets sharing a name pair up in order, first
  // with first.
  std::vector<bool> matched(after.size(), false);
  for (const velk::HwConfigPayload* x : before) {
    AssetDelta d;
    d.name = x->name;
    d.before = Summary(*x);
    const velk::HwConfigPayload* y = nullptr;
    for (size_t j = 0; j < after.size() && y == nullptr; ++j) {
      if (!matched[j] && after[j]->name == x->name) {
        matched[j] = true;
        y = after[j];
      }
    }
    // With no partner, `after` stays empty and no tables are compared.
    if (y == nullptr) {
      d.kind = DeltaKind::kRemoved;
      deltas.push_back(d);
      continue;
    }
    d.after = Summary(*y);
    const velk::GammaPostBlendConfig* gx = GammaOf(*x);
    const velk::GammaPostBlendConfig* gy = GammaOf(*y);
    // The two have the same name here, so both are the same kind of gamma asset; either can still
    // lack its config.
    if (gx != nullptr && gy != nullptr) {
      const std::vector<uint32_t> cx[3] = {gx->c0, gx->c1, gx->c2};
      const std::vector<uint32_t> cy[3] = {gy->c0, gy->c1, gy->c2};
      d.table = true;
      d.channels = CompareChannels(cx, cy);
    }
    // The summary describes a table only in brief, so its entries are checked too.
    if (d.before != d.after || (d.table && !d.channels.Same())) {
      deltas.push_back(d);
    }
  }
  for (size_t j = 0; j < after.size(); ++j) {
    if (matched[j]) continue;
    AssetDelta d;
    d.name = after[j]->name;
    d.kind = DeltaKind::kAdded;
    d.after = Summary(*after[j]);
    deltas.push_back(d);
  }
  return deltas;
}

std::vector<std::string> Parts(const std::string& summary) {
  std::vector<std::string> parts;
  size_t start = 0;
  // For "144 bytes, enabled" the separator is found at 9: the first part is characters 0 to 8 and
  // the next starts at 11, past the comma and the blank.
  for (size_t at = summary.find(", "); at != std::string::npos;
       at = summary.find(", ", start)) {
    parts.push_back(summary.substr(start, at - start));
    start = at + 2;
  }
  // The rest after the last separator is added even if empty, so there is at least one part.
  parts.push_back(summary.substr(start));
  return parts;
}

// Only the parts of two summaries that differ, when they have the same
// parts: "crc32 af06a280 -> crc32 d714f711".
std::string SummaryChange(const std::string& before, const std::string& after) {
  std::vector<std::string> a = Parts(before);
  std::vector<std::string> b = Parts(after);
  // Parts are compared by position, which means nothing when their number differs; both summaries
  // are then shown whole.
  if (a.size() != b.size()) return before + " -> " + after;
  std::string out;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    out += (out.empty() ? "" : "; ") + a[i] + " -> " + b[i];
  }
  // Empty when the summaries are equal, which PanelDeltaText words as changed table entries.
  return out;
}

Json AssetJson(const AssetDelta& d) {
  Json j;
  j["name"] = d.name;
  j["change"] = DeltaKindName(d.kind);
  j["before"] = TextOrNull(d.before);
  j["after"] = TextOrNull(d.after);
  j["channels"] = d.table ? TableDeltaJson(d.channels) : Json(nullptr);
  return j;
}

// Why a file cannot be read, "" when it can or is not there.
std::string ReadProblem(const PanelFile& file) {
  if (file.state != FileState::kUnusable) return "";
  // An unusable file needs a text here even when it states no problem, because FileNotComparedText
  // takes an empty one to mean that this side can be read.
  return file.problem.empty() ? "the library gets no modes from it"
                              : file.problem;
}

// The colour modes the service lists in the two trees, matched by key.
void CompareColourModes(const PanelModel& before, const PanelModel& after,
                        PanelDelta* delta) {
  PanelDelta& panel = *delta;
  const size_t n = after.color_modes.size();
  std::vector<bool> matched(n, false);
  // Goes by index rather than by element because OriginOf looks up the source by the position in
  // the list.
  for (size_t i = 0; i < before.color_modes.size(); ++i) {
    const ListedMode& a = before.color_modes[i];
    ColorModeDelta d;
    d.key = ColorModeText(a.mode);
    d.before_mode = a.mode;
    d.before_origin = OriginOf(before, i);
    d.before_source = d.before_origin.text;
    size_t j = 0;
    // Skips after modes that are taken or have another key, so equal keys pair up in order. Ending
    // at `n` means that none is left.
    while (j < n && (matched[j] || !SameKey(a.mode, after.color_modes[j].mode)))
      ++j;
    if (j == n) {
      d.kind = DeltaKind::kRemoved;
      ++panel.removed;
      // The mode is gone, so its factory source is looked up in the after tree: a generic mode may
      // have taken it in there.
      ExplainMerge(before, after, MergeSubject(after, d.before_origin), &d);
      panel.modes.push_back(d);
      continue;
    }
    matched[j] = true;
    const ListedMode& b = after.color_modes[j];
    d.after_mode = b.mode;
    d.after_origin = OriginOf(after, j);
    d.after_source = d.after_origin.text;
    d.assets = CompareAssets(a, b);
    const std::string after_key = ColorModeText(b.mode);
    if (after_key != d.key) d.key += " -> " + after_key;  // the intent name
    // Compares with the text of `a.mode` and not with `d.key`, which may just have been extended
    // to show both texts.
    const bool same = d.assets.empty() && after_key == ColorModeText(a.mode) &&
                      SameOrigin(d.before_origin, d.after_origin);
    d.kind = same ? DeltaKind::kSame : DeltaKind::kChanged;
    // The conditional picks the counter itself, not a copy, so the increment lands in the panel.
    ++(same ? panel.same : panel.changed);
    if (!same) {
      // The mode is still listed, so its present source is looked up in the before tree, where a
      // generic mode may have held it.
      ExplainMerge(before, after, MergeSubject(before, d.after_origin), &d);
    }
    panel.modes.push_back(d);
  }
  // After modes that no before mode claimed are new. Their source is looked up in the before tree,
  // as for a changed mode.
  for (size_t j = 0; j < n; ++j) {
    if (matched[j]) continue;
    ColorModeDelta d;
    d.kind = DeltaKind::kAdded;
    d.key = ColorModeText(after.color_modes[j].mode);
    d.after_mode = after.color_modes[j].mode;
    d.after_origin = OriginOf(after, j);
    d.after_source = d.after_origin.text;
    ExplainMerge(before, after, MergeSubject(before, d.after_origin), &d);
    ++panel.added;
    panel.modes.push_back(d);
  }
}

}  // namespace

bool PanelDelta::Compared() const {
  if (!colour_modes_compared) return false;
  // The user file counts here too, although a problem with it does not stop the colour modes from
  // being compared.
  for (const FileDeltas& f : files) {
    if (!f.Compared()) return false;
  }
  return true;
}

bool PanelDelta::Same() const {
  if (!ColourModesSame()) return false;
  // A difference in any file is enough for false, even if the device still offers the same colour
  // modes.
  for (const FileDeltas& f : files) {
    if (!f.Same()) return false;
  }
  return true;
}

const orv::DispMode* ModeWithId(
    const std::vector<std::unique_ptr<orv::DispMode>>& modes, int id) {
  for (const auto& m : modes) {
    // The first mode with the id wins. The list keeps ownership, so the pointer is good only while
    // the list holds the mode.
    if (m->mode_info.mode_id == id) return m.get();
  }
  return nullptr;
}

PanelDelta ComparePanelModels(const PanelModel& before,
                              const PanelModel& after) {
  PanelDelta panel;
  // This order is also the order of the files in the text and the JSON.
  for (FileKind kind :
       {FileKind::kGeneric, FileKind::kFactory, FileKind::kUser}) {
    const PanelFile& a = before.File(kind);
    const PanelFile& b = after.File(kind);
    FileDeltas f;
    f.kind = KindName(kind);
    f.before_path = a.path;
    f.after_path = b.path;
    f.before_problem = ReadProblem(a);
    f.after_problem = ReadProblem(b);
    // Compared() is asked only after both problem texts are filled in.
    if (!f.Compared()) {
      // The colour modes come from the generic and the factory file, so an unreadable user file
      // does not rule out comparing them.
      if (kind != FileKind::kUser) panel.colour_modes_compared = false;
      // The file is kept with an empty delta, so that the writers can say why it was not compared.
      panel.files.push_back(f);
      continue;
    }
    std::vector<const orv::DispMode*> x;
    std::vector<const orv::DispMode*> y;
    for (const auto& m : a.modes) x.push_back(m.get());
    for (const auto& m : b.modes) y.push_back(m.get());
    f.delta = CompareModeLists(x, y);
    // A default that is set on one side only also counts as a change and shows as "none" on the
    // other.
    if (a.default_mode != b.default_mode) {
      auto text = [](const std::optional<int>& id) {
        return id ? std::to_string(*id) : std::string("none");
      };
      f.file_changes.push_back(
          {"DefaultMode", text(a.default_mode), text(b.default_mode)});
    }
    // The state can differ while the modes agree, so it is listed as a change of the file itself.
    if (a.state != b.state) {
      f.file_changes.push_back(
          {"state", FileStateName(a.state), FileStateName(b.state)});
    }
    panel.files.push_back(f);
  }
  // Has to wait for the loop to end, as any round of it may clear the flag.
  if (panel.colour_modes_compared) CompareColourModes(before, after, &panel);
  return panel;
}

std::string PanelDeltaText(const PanelDelta& delta, int indent) {
  const std::string in(static_cast<size_t>(indent), ' ');
  std::string text;
  for (const ColorModeDelta& d : delta.modes) {
    if (d.kind == DeltaKind::kSame) continue;
    text += in + "colour mode " + d.key + ": " + DeltaKindName(d.kind);
    // The source texts carry names and SameOrigin does not, so a renamed source also counts as
    // moved here, provided the mode changed in some other way.
    const bool moved =
        d.kind == DeltaKind::kChanged && d.after_source != d.before_source;
    // A removed mode has only a former source. An added mode, or a changed one that did not move,
    // names its present source, and a moved one gets two lines of its own below.
    if (d.kind == DeltaKind::kRemoved && !d.before_source.empty()) {
      text += " (it came from " + d.before_source + ")";
    } else if (!moved && !d.after_source.empty()) {
      text += " (from " + d.after_source + ")";
    }
    text += "\n";
    if (moved) {
      text += in + "  was from " +
              (d.before_source.empty() ? "not known" : d.before_source) + "\n";
      text += in + "  now from " +
              (d.after_source.empty() ? "not known" : d.after_source) + "\n";
    }
    if (!d.merge_change.empty()) {
      // Without a rule text the line ends after the merge change, as for a merge that is new.
      text += in + "  " + d.merge_change +
              (d.merge_rule.empty() ? "" : ": " + d.merge_rule) + "\n";
    }
    for (const Cause& c : d.causes) {
      text += in + "  " + c.mode + ": " + ChangeText(c.change) + "\n";
    }
    for (const AssetDelta& a : d.assets) {
      text += in + "  " + a.name + ": ";
      if (a.kind == DeltaKind::kAdded) {
        text += "added (" + a.after + ")\n";
      } else if (a.kind == DeltaKind::kRemoved) {
        text += "removed (" + a.before + ")\n";
      } else {
        std::string change = SummaryChange(a.before, a.after);
        // Equal summaries mean that the asset was kept for its table entries alone; the channel
        // lines below give the details.
        text +=
            (change.empty() ? std::string("table entries changed") : change) +
            "\n";
      }
      if (!a.table) continue;
      for (const std::string& l : TableDeltaLines(a.channels)) {
        text += in + "    " + l + "\n";
      }
    }
  }
  return text;
}

std::string FileDeltasText(const PanelDelta& delta,
                           const std::string& before_tree,
                           const std::string& after_tree) {
  std::string text;
  for (const FileDeltas& f : delta.files) {
    if (f.Same()) continue;
    // The after path is preferred. Two paths appear only when both are there and differ; a file
    // that is only in the before tree shows its one path once.
    std::string path = f.after_path.empty() ? f.before_path : f.after_path;
    if (!f.before_path.empty() && f.before_path != path) {
      path = f.before_path + " -> " + path;
    }
    text += f.kind + " file" + (path.empty() ? "" : " " + path) + ":";
    if (f.Compared()) {
      text += "\n" + ModeListDeltaText(f.delta, f.file_changes, 2);
      continue;
    }
    text += " " + FileNotComparedText(f, before_tree, after_tree) + "\n";
  }
  return text;
}

std::string FileNotComparedText(const FileDeltas& f,
                                const std::string& before_tree,
                                const std::string& after_tree) {
  std::string text = "not compared: ";
  if (!f.before_problem.empty()) {
    // The "; " is added only when the after tree has a problem to report as well.
    text += "in " + before_tree + ", cannot be read: " + f.before_problem +
            (f.after_problem.empty() ? "" : "; ");
  }
  if (!f.after_problem.empty()) {
    text += "in " + after_tree + ", cannot be read: " + f.after_problem;
  }
  return text;
}

std::string ColourModesNotComparedText(const PanelDelta& delta) {
  if (delta.colour_modes_compared) return "";
  std::string which;
  for (const FileDeltas& f : delta.files) {
    // The user file has no part in the colour modes, so it is not named as a reason.
    if (f.Compared() || f.kind == KindName(FileKind::kUser)) continue;
    // With both files unreadable this builds "the ... file and the ... file". It cannot stay empty
    // here, because ComparePanelModels clears the flag only for one of these two.
    which += (which.empty() ? "the " : " and the ") + f.kind + " file";
  }
  return "colour modes: not compared: the service lists them from the "
         "generic and the factory file, and " +
         which + " cannot be read\n";
}

std::string FileDeltaCounts(const FileDeltas& f) {
  if (!f.Compared()) return "not compared";
  const ModeListDelta& d = f.delta;
  std::string text =
      DeltaCounts(d.same, d.changed, d.renamed, d.removed, d.added, "mode");
  for (const Change& c : f.file_changes) {
    // Each change of the file itself follows the mode counts, so a default mode going from 0 to 4
    // adds ", default 0 -> 4".
    text += ", " +
            (c.what == "DefaultMode" ? std::string("default")
                                     : std::string(c.what)) +
            " " + c.before + " -> " + c.after;
  }
  return text;
}

std::string PanelDeltaCounts(const PanelDelta& d) {
  // Zero counts would read as a result, so the words replace them when nothing was compared.
  std::string text = !d.colour_modes_compared
                         ? std::string("colour modes not compared")
                         : std::to_string(d.same) + " colour mode" +
                               (d.same == 1 ? "" : "s") + " the same, " +
                               std::to_string(d.changed) + " changed, " +
                               std::to_string(d.removed) + " removed, " +
                               std::to_string(d.added) + " added";
  for (const FileDeltas& f : d.files) {
    // Files without a difference are left out, so equal trees give the colour mode counts alone.
    if (!f.Same()) text += "; " + f.kind + " file: " + FileDeltaCounts(f);
  }
  return text;
}

Json PanelDeltaJson(const PanelDelta& delta) {
  Json j;
  // Null means not known: with something left uncompared, neither true nor false would hold.
  j["same"] = delta.Compared() ? Json(delta.Same()) : Json(nullptr);
  j["color_modes_compared"] = delta.colour_modes_compared;
  Json counts;
  counts["same"] = delta.same;
  counts["changed"] = delta.changed;
  counts["removed"] = delta.removed;
  counts["added"] = delta.added;
  // The counters are still 0 when the colour modes were not compared, so null is written in place
  // of zeros that look like a finding.
  j["counts"] = delta.colour_modes_compared ? counts : Json(nullptr);
  Json modes = Json::array();
  for (const ColorModeDelta& d : delta.modes) {
    if (d.kind == DeltaKind::kSame) continue;
    Json m;
    // An added mode has no before mode, so its after mode takes this place and "color_mode_after"
    // stays null. A changed mode fills both, as the two can differ in the intent's name.
    m["color_mode"] = ColorModeJson(
        d.kind == DeltaKind::kAdded ? d.after_mode : d.before_mode);
    m["color_mode_after"] = d.kind == DeltaKind::kChanged
                                ? ColorModeJson(d.after_mode)
                                : Json(nullptr);
    m["text"] = d.key;
    m["change"] = DeltaKindName(d.kind);
    m["before_source"] = TextOrNull(d.before_source);
    m["after_source"] = TextOrNull(d.after_source);
    m["before_origin"] = OriginJson(d.before_origin);
    m["after_origin"] = OriginJson(d.after_origin);
    m["merge_change"] = TextOrNull(d.merge_change);
    m["merge_rule"] = TextOrNull(d.merge_rule);
    Json causes = Json::array();
    for (const Cause& c : d.causes) {
      // The texts of a cause go out as they are, while the other before and after texts here pass
      // through TextOrNull.
      Json k;
      k["mode"] = c.mode;
      k["what"] = c.change.what;
      k["before"] = c.change.before;
      k["after"] = c.change.after;
      causes.push_back(k);
    }
    m["causes"] = causes;
    Json assets = Json::array();
    for (const AssetDelta& a : d.assets) assets.push_back(AssetJson(a));
    m["assets"] = assets;
    modes.push_back(m);
  }
  j["color_modes"] = modes;
  Json files = Json::array();
  for (const FileDeltas& f : delta.files) {
    Json k;
    k["kind"] = f.kind;
    k["before_path"] = TextOrNull(f.before_path);
    k["after_path"] = TextOrNull(f.after_path);
    k["same"] = f.Compared() ? Json(f.Same()) : Json(nullptr);
    // "not_compared" is there in both cases: null for a compared file, otherwise the problem of
    // each side.
    if (f.Compared()) {
      k["not_compared"] = nullptr;
    } else {
      Json why;
      why["before"] = TextOrNull(f.before_problem);
      why["after"] = TextOrNull(f.after_problem);
      k["not_compared"] = why;
    }
    // A file that was not compared also has an empty "modes" array, so it is the null here that
    // tells it from a file without changes.
    k["counts"] = f.Compared() ? CountsJson(f.delta) : Json(nullptr);
    k["file_changes"] = ChangesJson(f.file_changes);
    k["modes"] = ModeDeltasJson(f.delta);
    files.push_back(k);
  }
  j["files"] = files;
  return j;
}

}  // namespace velkcal
