// Comparing lists of display modes.
#include "tools/velkcal/diff/mode_diff.h"

#include <algorithm>

#include "tools/velkcal/formats/gamma_table.h"
#include "tools/velkcal/support/bytes.h"
#include "tools/velkcal/support/quoting.h"

namespace velkcal {

namespace {

// Compares two display modes, or two lists of them, and keeps the values that differ as a name
// with a before and an after text. CompareModeLists pairs modes by id and hands each pair to
// CompareModes, which gathers attributes, features and the PCC LUT and calls the pair the same
// when all three lists are empty. Features are paired by slot; gamma tables that decode on both
// sides are compared by channel, other payloads byte by byte.
std::string Flag(bool value) { return value ? "1" : "0"; }

// Compares the printed forms, so two values with the same text count as equal. Changes are
// appended, which makes the order of the calls the order of the report.
void Compare(const std::string& what, const std::string& before,
             const std::string& after, std::vector<Change>* changes) {
  if (before != after) changes->push_back({what, before, after});
}

}  // namespace

std::vector<Change> CompareModeAttributes(const orv::DispMode& a,
                                          const orv::DispMode& b) {
  const orv::ModeInfo& x = a.mode_info;
  const orv::ModeInfo& y = b.mode_info;
  std::vector<Change> c;
  // ModeDelta::changed_beyond_name and ModeDeltaBody look for this exact "Name" to tell a rename
  // from other changes, so the three must stay in step.
  Compare("Name", Quoted(x.name), Quoted(y.name), &c);
  Compare("DisplayID", std::to_string(x.display_id),
          std::to_string(y.display_id), &c);
  Compare("IsDefaultMode", Flag(x.is_default_mode), Flag(y.is_default_mode),
          &c);
  Compare("IsAppMode", Flag(x.is_app_mode), Flag(y.is_app_mode), &c);
  // This is the count the mode stores; CompareFeatures looks at the slots themselves.
  Compare("NumOfFeatures", std::to_string(a.num_features),
          std::to_string(b.num_features), &c);
  Compare("DynamicRange", Quoted(x.dynamic_range), Quoted(y.dynamic_range), &c);
  Compare("ColorGamut", Quoted(x.color_gamut), Quoted(y.color_gamut), &c);
  Compare("PictureQuality", Quoted(x.picture_quality),
          Quoted(y.picture_quality), &c);
  Compare("RenderIntent", std::to_string(x.render_intent),
          std::to_string(y.render_intent), &c);
  Compare("IsMerge", Flag(x.is_merge), Flag(y.is_merge), &c);
  const orv::UserFeature& u = a.user_feature;
  const orv::UserFeature& v = b.user_feature;
  Compare("WhitePoint", std::to_string(u.white_point),
          std::to_string(v.white_point), &c);
  Compare("EValue", std::to_string(u.e_value), std::to_string(v.e_value), &c);
  Compare("BValue", std::to_string(u.b_value), std::to_string(v.b_value), &c);
  Compare("RValue", std::to_string(u.r_value), std::to_string(v.r_value), &c);
  return c;
}

namespace {

std::string Crc(const orv::DispFeature& f) {
  // A null payload is summed over zero bytes, whatever size the feature states, so nothing is read
  // through the null pointer.
  return Crc32Text(f.raw_data, f.raw_data != nullptr ? f.data_size : 0);
}

std::string Dither(const GammaTable& t) {
  // The strength is given only while dither is on, so a strength that differs while both are off
  // is no change.
  return t.dither() ? "on, strength " + std::to_string(t.dither_strength())
                    : std::string("off");
}

FeatureDelta CompareFeature(const orv::DispFeature& a,
                            const orv::DispFeature& b) {
  FeatureDelta d;
  d.type = a.feature_type;
  Compare("Disable", a.disable ? "true" : "false", b.disable ? "true" : "false",
          &d.changes);
  Compare("DataSize", std::to_string(a.data_size), std::to_string(b.data_size),
          &d.changes);
  // For a payload that is no table and keeps its size and Disable, this entry is what gets the
  // feature reported: CompareFeatures does not look at bytes_differing.
  Compare("crc32", Crc(a), Crc(b), &d.changes);
  GammaTable ta;
  GammaTable tb;
  // Both sides must decode. If either fails, the payloads are compared as plain bytes below.
  if ((d.type == kFeatureIgc || d.type == kFeatureGc) &&
      DecodeGammaTable(a, &ta) && DecodeGammaTable(b, &tb)) {
    d.table = true;
    Compare("dither", Dither(ta), Dither(tb), &d.changes);
    Compare("entries", std::to_string(ta.count), std::to_string(tb.count),
            &d.changes);
    d.channels = CompareChannels(ta.channels, tb.channels);
    return d;
  }
  // Only the common length is compared: with 10 and 12 bytes, the first 10. The other 2 show
  // through DataSize. A null payload on either side leaves nothing to compare.
  const size_t n = a.raw_data != nullptr && b.raw_data != nullptr
                       ? std::min(a.data_size, b.data_size)
                       : 0;
  for (size_t i = 0; i < n; ++i) {
    if (a.raw_data[i] == b.raw_data[i]) continue;
    // The count is still 0 only at the first difference, so this must come before the increment.
    // Differences at bytes 4 and 9 give first_byte 4 and a count of 2.
    if (d.bytes_differing == 0) d.first_byte = i;
    ++d.bytes_differing;
  }
  return d;
}

std::vector<FeatureDelta> CompareFeatures(const orv::DispMode& a,
                                          const orv::DispMode& b) {
  std::vector<FeatureDelta> deltas;
  // The slot index serves as the feature type on both sides, so the deltas come out in order of
  // type.
  for (int t = 0; t < orv::kNumFeatureSlots; ++t) {
    const orv::DispFeature* fa = a.features[t];
    const orv::DispFeature* fb = b.features[t];
    if (fa == nullptr && fb == nullptr) continue;
    FeatureDelta d;
    d.type = static_cast<uint32_t>(t);
    if (fa == nullptr || fb == nullptr) {
      const orv::DispFeature& f = fa != nullptr ? *fa : *fb;
      d.kind = fa == nullptr ? DeltaKind::kAdded : DeltaKind::kRemoved;
      // The side without the feature gets an empty text. FeatureLine reads the size from this
      // entry, `after` for an added feature and `before` for a removed one.
      d.changes.push_back({"DataSize", fa ? std::to_string(f.data_size) : "",
                           fb ? std::to_string(f.data_size) : ""});
      deltas.push_back(d);
      continue;
    }
    d = CompareFeature(*fa, *fb);
    // CompareFeature fills in the type stored in the feature; the slot index replaces it, as for
    // added and removed features.
    d.type = static_cast<uint32_t>(t);
    // The channels are checked as well, so that a table with differing entries is kept even if no
    // change was listed.
    if (!d.changes.empty() || (d.table && !d.channels.Same())) {
      deltas.push_back(d);
    }
  }
  return deltas;
}

// No set, no slot and no LUT in the slot all end as null, which PccText shows as "none".
const orv::PccLut* PccOf(const orv::DispLuts* luts) {
  if (luts == nullptr) return nullptr;
  const orv::DispLut<orv::PccLut>* slot = luts->luts[orv::kLutTypePcc];
  return slot != nullptr ? slot->lut : nullptr;
}

std::string PccText(const orv::PccLut* lut) {
  if (lut == nullptr) return "none";
  // A null pointer or a count of 0 or less gives zero bytes to sum. The cast comes first so that
  // the product is computed in size_t.
  const size_t bytes =
      lut->packets != nullptr && lut->num_packets > 0
          ? static_cast<size_t>(lut->num_packets) * orv::kPccPacketSize
          : 0;
  return std::to_string(lut->num_packets) + " packets, crc32 " +
         Crc32Text(lut->packets, bytes);
}

}  // namespace

const char* DeltaKindName(DeltaKind kind) {
  switch (kind) {
    case DeltaKind::kSame:
      return "same";
    case DeltaKind::kChanged:
      return "changed";
    case DeltaKind::kAdded:
      return "added";
    case DeltaKind::kRemoved:
      return "removed";
  }
  // Reached only by a value outside the enum. With no default case, a compiler that checks enum
  // switches can report a kind that has no name.
  return "";
}

bool ModeDelta::changed_beyond_name() const {
  // An added or removed mode is counted under its own kind and must not count as changed too.
  if (kind != DeltaKind::kChanged) return false;
  if (!features.empty() || !luts.empty()) return true;
  for (const Change& c : attributes) {
    if (c.what != "Name") return true;
  }
  return false;
}

ModeDelta CompareModes(const orv::DispMode& a, const orv::DispMode& b) {
  ModeDelta d;
  d.mode_id = a.mode_info.mode_id;
  d.before_name = a.mode_info.name;
  d.after_name = b.mode_info.name;
  d.attributes = CompareModeAttributes(a, b);
  d.features = CompareFeatures(a, b);
  d.luts = CompareLutSets(a.luts, b.luts);
  // A new name is among the attributes, so a pure rename also gets kChanged, which renamed()
  // requires.
  const bool same =
      d.attributes.empty() && d.features.empty() && d.luts.empty();
  d.kind = same ? DeltaKind::kSame : DeltaKind::kChanged;
  return d;
}

std::string FeatureTitle(uint32_t type) {
  std::string name = FeatureName(type);
  return "feature " + std::to_string(type) + (name.empty() ? "" : " " + name);
}

std::vector<Change> CompareLutSets(const orv::DispLuts* before,
                                   const orv::DispLuts* after) {
  std::vector<Change> c;
  // A set without a PCC LUT compares equal to no set at all, as both read "none".
  Compare("PCC LUT", PccText(PccOf(before)), PccText(PccOf(after)), &c);
  return c;
}

ModeListDelta CompareModeLists(const std::vector<const orv::DispMode*>& before,
                               const std::vector<const orv::DispMode*>& after) {
  ModeListDelta list;
  // Marks the after modes already paired, so that each is used once. With id 1 twice before and
  // once after, the first pairs up and the second counts as removed.
  std::vector<bool> matched(after.size(), false);
  for (const orv::DispMode* a : before) {
    ModeDelta d;
    d.mode_id = a->mode_info.mode_id;
    d.before_name = a->mode_info.name;
    const orv::DispMode* b = nullptr;
    for (size_t j = 0; j < after.size() && b == nullptr; ++j) {
      if (!matched[j] && after[j]->mode_info.mode_id == d.mode_id) {
        matched[j] = true;
        b = after[j];
      }
    }
    if (b == nullptr) {
      d.kind = DeltaKind::kRemoved;
      ++list.removed;
      list.modes.push_back(d);
      continue;
    }
    d = CompareModes(*a, *b);
    if (d.kind == DeltaKind::kSame) ++list.same;
    if (d.renamed()) ++list.renamed;
    if (d.changed_beyond_name()) ++list.changed;
    list.modes.push_back(d);
  }
  // What no before mode claimed was added. This has to follow the whole first loop, when `matched`
  // is final.
  for (size_t j = 0; j < after.size(); ++j) {
    if (matched[j]) continue;
    ModeDelta d;
    d.kind = DeltaKind::kAdded;
    d.mode_id = after[j]->mode_info.mode_id;
    d.after_name = after[j]->mode_info.name;
    ++list.added;
    list.modes.push_back(d);
  }
  return list;
}

}  // namespace velkcal
