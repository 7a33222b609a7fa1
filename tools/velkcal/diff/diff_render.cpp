// Text and JSON of file comparisons.
#include "tools/velkcal/diff/diff_render.h"

#include "tools/velkcal/formats/gamma_table.h"
#include "tools/velkcal/support/quoting.h"

namespace velkcal {

namespace {

// Turns the results of a comparison into indented text lines and into JSON; nothing is compared
// here. The text path goes from a mode list to a heading and a body for each mode that differs,
// and the body draws on its attributes, features, table channels and LUT changes. The JSON path
// walks the same structures into nested objects. Both leave out modes whose kind is kSame, so
// lists without a difference give an empty string or an empty array.
std::string Pad(int indent) {
  return std::string(static_cast<size_t>(indent), ' ');
}

// For an added or removed feature, `changes` must not be empty: front() is the DataSize entry that
// CompareFeatures puts there, with the size on the side that has the feature.
std::string FeatureLine(const FeatureDelta& f) {
  std::string line = FeatureTitle(f.type) + ": ";
  if (f.kind == DeltaKind::kAdded) {
    return line + "added (" + f.changes.front().after + " bytes)";
  }
  if (f.kind == DeltaKind::kRemoved) {
    return line + "removed (" + f.changes.front().before + " bytes)";
  }
  // Empty before the first part, so that part follows the title's ": " directly and later ones get
  // "; ".
  std::string sep;
  for (const Change& c : f.changes) {
    line += sep + ChangeText(c);
    sep = "; ";
  }
  // A table is described by its channel lines in ModeDeltaBody, so the byte count is for other
  // payloads. It is 0 when the payloads differ only past their common length.
  if (!f.table && f.bytes_differing > 0) {
    line += sep + std::to_string(f.bytes_differing) +
            (f.bytes_differing == 1 ? " byte differs" : " bytes differ") +
            ", the first at byte " + std::to_string(f.first_byte);
  }
  return line;
}

}  // namespace

std::string ModeHeading(const ModeDelta& d) {
  // An added mode has no before name, so its after name stands in the heading.
  std::string line =
      "mode " + std::to_string(d.mode_id) + " " +
      Quoted(d.kind == DeltaKind::kAdded ? d.after_name : d.before_name);
  if (d.renamed()) line += " -> " + Quoted(d.after_name);
  return line + ": " + ModeChangeName(d);
}

std::string ModeChangeName(const ModeDelta& d) {
  // renamed() holds only for kChanged, so an added or removed mode, with one name empty, does not
  // read as a rename.
  if (!d.renamed()) return DeltaKindName(d.kind);
  return d.changed_beyond_name() ? "renamed and changed" : "renamed";
}

std::string DeltaCounts(int same, int changed, int renamed, int removed,
                        int added, const std::string& noun) {
  // The plural just adds "s", so `noun` must form its plural that way. An empty noun gives "6 the
  // same, ...".
  return std::to_string(same) +
         (noun.empty() ? "" : " " + noun + (same == 1 ? "" : "s")) +
         " the same, " + std::to_string(changed) + " changed, " +
         std::to_string(renamed) + " renamed, " + std::to_string(removed) +
         " removed, " + std::to_string(added) + " added";
}

std::string ChangeText(const Change& c) {
  // The "-" keeps a missing side visible: an empty before and an after of 5 read "- -> 5".
  return c.what + " " + (c.before.empty() ? "-" : c.before) + " -> " +
         (c.after.empty() ? "-" : c.after);
}

std::string ModeDeltaBody(const ModeDelta& d, int indent) {
  const std::string in = Pad(indent);
  std::string text;
  for (const Change& c : d.attributes) {
    if (c.what == "Name") continue;  // the heading shows a rename
    text += in + ChangeText(c) + "\n";
  }
  for (const FeatureDelta& f : d.features) {
    text += in + FeatureLine(f) + "\n";
    if (!f.table) continue;
    for (const std::string& l : TableDeltaLines(f.channels)) {
      text += in + "  " + l + "\n";
    }
  }
  for (const Change& c : d.luts) text += in + ChangeText(c) + "\n";
  return text;
}

std::string ModeListDeltaText(const ModeListDelta& delta,
                              const std::vector<Change>& file_changes,
                              int indent) {
  const std::string in = Pad(indent);
  std::string text;
  for (const ModeDelta& d : delta.modes) {
    // CompareModeLists keeps unchanged modes in its list, so they have to be skipped here.
    if (d.kind == DeltaKind::kSame) continue;
    text += in + ModeHeading(d) + "\n" + ModeDeltaBody(d, indent + 2);
  }
  for (const Change& c : file_changes) {
    text += in + "file: " + ChangeText(c) + "\n";
  }
  return text;
}

Json TableDeltaJson(const TableDelta& delta) {
  Json channels = Json::array();
  for (int c = 0; c < 3; ++c) {
    const ChannelDelta& d = delta.channels[c];
    Json j;
    j["channel"] = c;
    j["name"] = ChannelName(c);
    j["before_entries"] = d.before_entries;
    j["after_entries"] = d.after_entries;
    j["differing"] = d.differing;
    // Without a differing entry there is no position or value to give. The keys stay, as null, so
    // that the three channels have one shape.
    if (d.differing > 0) {
      j["largest"] = d.largest;
      j["entry"] = d.entry;
      j["before"] = d.before;
      j["after"] = d.after;
    } else {
      j["largest"] = nullptr;
      j["entry"] = nullptr;
      j["before"] = nullptr;
      j["after"] = nullptr;
    }
    channels.push_back(j);
  }
  return channels;
}

Json ChangesJson(const std::vector<Change>& changes) {
  Json list = Json::array();
  for (const Change& c : changes) {
    Json j;
    j["what"] = c.what;
    j["before"] = TextOrNull(c.before);
    j["after"] = TextOrNull(c.after);
    list.push_back(j);
  }
  return list;
}

Json ModeDeltaJson(const ModeDelta& d) {
  Json m;
  m["mode_id"] = d.mode_id;
  // A pure rename has the kind kChanged and needs its own word. A mode renamed and otherwise
  // changed says "changed" here, and "renamed" below carries the rest.
  m["change"] = d.renamed() && !d.changed_beyond_name() ? "renamed"
                                                        : DeltaKindName(d.kind);
  m["renamed"] = d.renamed();
  // Null marks the side without the mode, which an empty string could not tell from a mode with an
  // empty name.
  m["before_name"] =
      d.kind == DeltaKind::kAdded ? Json(nullptr) : Json(d.before_name);
  m["after_name"] =
      d.kind == DeltaKind::kRemoved ? Json(nullptr) : Json(d.after_name);
  m["attributes"] = ChangesJson(d.attributes);
  Json features = Json::array();
  for (const FeatureDelta& f : d.features) {
    Json j;
    j["feature_type"] = f.type;
    j["change"] = DeltaKindName(f.kind);
    j["changes"] = ChangesJson(f.changes);
    j["channels"] = f.table ? TableDeltaJson(f.channels) : Json(nullptr);
    j["bytes_differing"] = f.bytes_differing;
    // 0 is a real position, so null is written when no byte differs.
    j["first_byte"] =
        f.bytes_differing > 0 ? Json(f.first_byte) : Json(nullptr);
    features.push_back(j);
  }
  m["features"] = features;
  m["luts"] = ChangesJson(d.luts);
  return m;
}

Json ModeDeltasJson(const ModeListDelta& delta) {
  Json modes = Json::array();
  for (const ModeDelta& d : delta.modes) {
    if (d.kind != DeltaKind::kSame) modes.push_back(ModeDeltaJson(d));
  }
  return modes;
}

// The counts include the unchanged modes that ModeDeltasJson leaves out.
Json CountsJson(const ModeListDelta& delta) {
  Json counts;
  counts["same"] = delta.same;
  counts["changed"] = delta.changed;
  counts["renamed"] = delta.renamed;
  counts["removed"] = delta.removed;
  counts["added"] = delta.added;
  return counts;
}

}  // namespace velkcal
