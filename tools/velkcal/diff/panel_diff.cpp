// Comparing two models of a panel.
#include "tools/velkcal/diff/panel_diff.h"

#include "tools/velkcal/diff/diff_render.h"
#include "tools/velkcal/model/asset_summary.h"
#include "tools/velkcal/render/fate_text.h"

namespace velkcal {

namespace {

bool SameKey(const velk::ColorMode& a, const velk::ColorMode& b) {
  return a.gamut == b.gamut && a.gamma == b.gamma && a.intent == b.intent &&
         a.asset_names == b.asset_names;
}

// "generic mode 2 "Cinema", merged with factory mode 1001 "Factory DCI-P3"".
std::string SourceText(const PanelModel& model, size_t color_index) {
  const ModeFate* fate = model.SourceOf(color_index);
  if (fate == nullptr) return "";
  std::string text = FateTitle(*fate);
  if (fate->merged_with) {
    const orv::ModeInfo& f =
        model.factory.modes[static_cast<size_t>(*fate->merged_with)]->mode_info;
    text += ", merged with factory mode " + std::to_string(f.mode_id) + " \"" +
            f.name + "\"";
  }
  return text;
}

// An asset's summary without its name, its columns as ", "-separated
// parts: "144 bytes, enabled, 3 x 257 entries, first 0, ...".
std::string Summary(const velk::HwConfigPayload& asset) {
  std::string text = AssetText(asset);
  text = text.substr(std::min(text.size(), asset.name.size()));
  std::string out;
  size_t blanks = 0;
  for (char c : text) {
    if (c == ' ') {
      ++blanks;
      continue;
    }
    if (!out.empty() && blanks >= 2) out += ", ";
    if (!out.empty() && blanks == 1) out += " ";
    blanks = 0;
    out += c;
  }
  return out;
}

const velk::GammaPostBlendConfig* GammaOf(const velk::HwConfigPayload& a) {
  if (a.config == nullptr) return nullptr;
  if (a.name != velk::kPostBlendIgc && a.name != velk::kPostBlendGc) {
    return nullptr;
  }
  return static_cast<const velk::GammaPostBlendConfig*>(a.config.get());
}

std::vector<const velk::HwConfigPayload*> Assets(const ListedMode& m) {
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
    if (y == nullptr) {
      d.kind = DeltaKind::kRemoved;
      deltas.push_back(d);
      continue;
    }
    d.after = Summary(*y);
    const velk::GammaPostBlendConfig* gx = GammaOf(*x);
    const velk::GammaPostBlendConfig* gy = GammaOf(*y);
    if (gx != nullptr && gy != nullptr) {
      const std::vector<uint32_t> cx[3] = {gx->c0, gx->c1, gx->c2};
      const std::vector<uint32_t> cy[3] = {gy->c0, gy->c1, gy->c2};
      d.table = true;
      d.channels = CompareChannels(cx, cy);
    }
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
  for (size_t at = summary.find(", "); at != std::string::npos;
       at = summary.find(", ", start)) {
    parts.push_back(summary.substr(start, at - start));
    start = at + 2;
  }
  parts.push_back(summary.substr(start));
  return parts;
}

// Only the parts of two summaries that differ, when they have the same
// parts: "crc32 af06a280 -> crc32 d714f711".
std::string SummaryChange(const std::string& before, const std::string& after) {
  std::vector<std::string> a = Parts(before);
  std::vector<std::string> b = Parts(after);
  if (a.size() != b.size()) return before + " -> " + after;
  std::string out;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    out += (out.empty() ? "" : "; ") + a[i] + " -> " + b[i];
  }
  return out;
}

Json AssetJson(const AssetDelta& d) {
  Json j;
  j["name"] = d.name;
  j["change"] = DeltaKindName(d.kind);
  j["before"] = d.before.empty() ? Json(nullptr) : Json(d.before);
  j["after"] = d.after.empty() ? Json(nullptr) : Json(d.after);
  j["channels"] = d.table ? TableDeltaJson(d.channels) : Json(nullptr);
  return j;
}

}  // namespace

PanelDelta ComparePanelModels(const PanelModel& before,
                              const PanelModel& after) {
  PanelDelta panel;
  const size_t n = after.color_modes.size();
  std::vector<bool> matched(n, false);
  for (size_t i = 0; i < before.color_modes.size(); ++i) {
    const ListedMode& a = before.color_modes[i];
    ColorModeDelta d;
    d.key = ColorModeText(a.mode);
    d.before_source = SourceText(before, i);
    size_t j = 0;
    while (j < n && (matched[j] || !SameKey(a.mode, after.color_modes[j].mode)))
      ++j;
    if (j == n) {
      d.kind = DeltaKind::kRemoved;
      ++panel.removed;
      panel.modes.push_back(d);
      continue;
    }
    matched[j] = true;
    const ListedMode& b = after.color_modes[j];
    d.after_source = SourceText(after, j);
    d.assets = CompareAssets(a, b);
    const std::string after_key = ColorModeText(b.mode);
    if (after_key != d.key) d.key += " -> " + after_key;  // the intent name
    const bool same = d.assets.empty() && after_key == ColorModeText(a.mode);
    d.kind = same ? DeltaKind::kSame : DeltaKind::kChanged;
    ++(same ? panel.same : panel.changed);
    panel.modes.push_back(d);
  }
  for (size_t j = 0; j < n; ++j) {
    if (matched[j]) continue;
    ColorModeDelta d;
    d.kind = DeltaKind::kAdded;
    d.key = ColorModeText(after.color_modes[j].mode);
    d.after_source = SourceText(after, j);
    ++panel.added;
    panel.modes.push_back(d);
  }
  return panel;
}

std::string PanelDeltaText(const PanelDelta& delta, int indent) {
  const std::string in(static_cast<size_t>(indent), ' ');
  std::string text;
  for (const ColorModeDelta& d : delta.modes) {
    if (d.kind == DeltaKind::kSame) continue;
    text += in + "colour mode " + d.key + ": " + DeltaKindName(d.kind);
    if (d.kind == DeltaKind::kRemoved && !d.before_source.empty()) {
      text += " (it came from " + d.before_source + ")";
    } else if (!d.after_source.empty() && !d.before_source.empty() &&
               d.after_source != d.before_source) {
      text += " (now from " + d.after_source + ")";
    } else if (!d.after_source.empty()) {
      text += " (from " + d.after_source + ")";
    }
    text += "\n";
    for (const AssetDelta& a : d.assets) {
      text += in + "  " + a.name + ": ";
      if (a.kind == DeltaKind::kAdded) {
        text += "added (" + a.after + ")\n";
      } else if (a.kind == DeltaKind::kRemoved) {
        text += "removed (" + a.before + ")\n";
      } else {
        std::string change = SummaryChange(a.before, a.after);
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

std::string PanelDeltaCounts(const PanelDelta& d) {
  return std::to_string(d.same) + " colour mode" + (d.same == 1 ? "" : "s") +
         " the same, " + std::to_string(d.changed) + " changed, " +
         std::to_string(d.removed) + " removed, " + std::to_string(d.added) +
         " added";
}

Json PanelDeltaJson(const PanelDelta& delta) {
  Json j;
  j["same"] = delta.Same();
  Json counts;
  counts["same"] = delta.same;
  counts["changed"] = delta.changed;
  counts["removed"] = delta.removed;
  counts["added"] = delta.added;
  j["counts"] = counts;
  Json modes = Json::array();
  for (const ColorModeDelta& d : delta.modes) {
    if (d.kind == DeltaKind::kSame) continue;
    Json m;
    m["color_mode"] = d.key;
    m["change"] = DeltaKindName(d.kind);
    m["before_source"] =
        d.before_source.empty() ? Json(nullptr) : Json(d.before_source);
    m["after_source"] =
        d.after_source.empty() ? Json(nullptr) : Json(d.after_source);
    Json assets = Json::array();
    for (const AssetDelta& a : d.assets) assets.push_back(AssetJson(a));
    m["assets"] = assets;
    modes.push_back(m);
  }
  j["color_modes"] = modes;
  return j;
}

std::vector<FileDeltas> CompareModelFiles(const PanelModel& before,
                                          const PanelModel& after) {
  std::vector<FileDeltas> files;
  for (FileKind kind :
       {FileKind::kGeneric, FileKind::kFactory, FileKind::kUser}) {
    const PanelFile& a = before.File(kind);
    const PanelFile& b = after.File(kind);
    std::vector<const orv::DispMode*> x;
    std::vector<const orv::DispMode*> y;
    for (const auto& m : a.modes) x.push_back(m.get());
    for (const auto& m : b.modes) y.push_back(m.get());
    files.push_back({KindName(kind), a.path, b.path, CompareModeLists(x, y)});
  }
  return files;
}

}  // namespace velkcal
