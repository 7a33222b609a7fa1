// Display modes as text and JSON, and back from JSON.
#include "tools/velkcal/render/mode_report.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tools/velkcal/formats/gamma_table.h"
#include "tools/velkcal/model/asset_summary.h"
#include "tools/velkcal/model/code_words.h"
#include "tools/velkcal/support/bytes.h"
#include "tools/velkcal/support/quoting.h"

namespace velkcal {

namespace {

// The longest text that still leaves room for the closing NUL in a mode's fixed-size string
// fields.
constexpr size_t kMaxText = orv::kModeStringLength - 1;
// The largest num_features Read takes from a description; ModeText and ModeJson print whatever the
// mode declares.
constexpr uint32_t kMaxReadableFeatures = 29;

std::string Spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }

// The extra words of a gamma-table feature's line.
std::string TableText(const orv::DispFeature& f) {
  // The table is used only after decoding succeeds. A payload whose stated count differs from the
  // codes decoded for channel 0 gets both numbers: 512 codes under a stated 1024 adds "(the
  // payload states 1024)". Dither is reported for the inverse-gamma feature alone.
  GammaTable table;
  if (!DecodeGammaTable(f, &table)) return "too short for a gamma table";
  std::string text = ChannelSummary(table.channels);
  if (table.count != table.channels[0].size()) {
    text += " (the payload states " + std::to_string(table.count) + ")";
  }
  if (f.feature_type == kFeatureIgc) {
    text += table.dither() ? ", dither on, strength " +
                                 std::to_string(table.dither_strength())
                           : ", dither off";
  }
  return text;
}

// The set, its PCC slot and the LUT in that slot can each be null. All three cases come back as
// null, so callers need a single test.
const orv::PccLut* PccOf(const orv::DispLuts* luts) {
  if (luts == nullptr) return nullptr;
  const orv::DispLut<orv::PccLut>* slot = luts->luts[orv::kLutTypePcc];
  return slot != nullptr ? slot->lut : nullptr;
}

// num_packets is signed, so it is tested before the cast: -1 would otherwise turn into a huge
// size_t. Missing packets count as 0 bytes too, which gives the checksum and the hex dump nothing
// to read through a null pointer.
size_t PacketBytes(const orv::PccLut& lut) {
  return lut.packets != nullptr && lut.num_packets > 0
             ? static_cast<size_t>(lut.num_packets) * orv::kPccPacketSize
             : 0;
}

}  // namespace

// Tells a mode without any LUT set ("none") from one whose set has no PCC LUT. The packet count
// printed is the declared one, while the checksum covers PacketBytes, so a LUT that declares
// packets but holds none shows the checksum of 0 bytes.
std::string LutSetText(const orv::DispLuts* luts) {
  if (luts == nullptr) return "none";
  const orv::PccLut* pcc = PccOf(luts);
  std::string slots = " (" + std::to_string(luts->num_luts) + " slots)";
  if (pcc == nullptr) return "no PCC LUT" + slots;
  return "PCC LUT of " + std::to_string(pcc->num_packets) + " packets, crc32 " +
         Crc32Text(pcc->packets, PacketBytes(*pcc)) + slots;
}

// Only the lines after the first are indented, so a caller can put the first one behind a prefix
// of its own. Each line, the last included, ends in a newline.
std::string ModeText(const orv::DispMode& mode, int indent) {
  const orv::ModeInfo& info = mode.mode_info;
  const orv::UserFeature& user = mode.user_feature;
  std::string pad = Spaces(indent);
  std::string text =
      "mode " + std::to_string(info.mode_id) + " " + Quoted(info.name) + "\n";
  text += pad + "display " + std::to_string(info.display_id);
  if (info.is_default_mode) text += ", default";
  if (info.is_app_mode) text += ", app mode";
  text += info.is_merge ? ", merge" : ", no merge";
  text += ", " + std::to_string(mode.num_features) + " features declared\n";
  // The numbers come from converting the words of this mode, so that the text shows the dynamic
  // range and gamut words next to the gamut and gamma they lead to.
  const velk::ColorMode color = ConvertedWords(info);
  text += pad + "dynamic range " + Quoted(info.dynamic_range) +
          ", colour gamut " + Quoted(info.color_gamut) + " (gamut " +
          std::to_string(color.gamut) + ", gamma " +
          std::to_string(color.gamma) + "), picture quality " +
          Quoted(info.picture_quality) + ", " + IntentOriginText(info) + "\n";
  text += pad + "white point " + std::to_string(user.white_point) + ", e " +
          std::to_string(user.e_value) + ", b " + std::to_string(user.b_value) +
          ", r " + std::to_string(user.r_value) + "\n";
  // Features are listed in slot order and empty slots are skipped, so the number of lines can
  // differ from the "features declared" above, which is the mode's own num_features.
  for (int t = 0; t < orv::kNumFeatureSlots; ++t) {
    const orv::DispFeature* f = mode.features[t];
    if (f == nullptr) continue;
    std::string name = FeatureName(f->feature_type);
    if (f->disable) name += " (disabled)";
    char line[160];
    // The name is padded to 26 columns to line up the sizes, and snprintf cuts a line that would
    // outgrow the buffer. A feature without raw data still shows its declared size, but its
    // checksum is taken over 0 bytes.
    std::snprintf(
        line, sizeof(line), "feature %2u %-26s %6u bytes, crc32 %s",
        f->feature_type, name.c_str(), f->data_size,
        Crc32Text(f->raw_data, f->raw_data ? f->data_size : 0).c_str());
    text += pad + line + "\n";
    if (f->feature_type == kFeatureIgc || f->feature_type == kFeatureGc) {
      text += pad + "           " + TableText(*f) + "\n";
    }
  }
  text += pad + "LUTs: " + LutSetText(mode.luts) + "\n";
  return text;
}

// A null set becomes JSON null, and a set without a PCC LUT becomes an object with empty "slots".
// ModeReader::Luts keeps the two apart when reading: null allocates nothing, an object allocates a
// set.
Json LutSetJson(const orv::DispLuts* luts, bool payloads) {
  if (luts == nullptr) return nullptr;
  Json j = Json::object();
  j["num_luts"] = luts->num_luts;
  Json slots = Json::array();
  const orv::PccLut* pcc = PccOf(luts);
  if (pcc != nullptr) {
    size_t bytes = PacketBytes(*pcc);
    Json slot = Json::object();
    slot["type"] = static_cast<int>(orv::kLutTypePcc);
    slot["num_packets"] = pcc->num_packets;
    slot["crc32"] = Crc32Text(pcc->packets, bytes);
    // Without payloads the slot still states its packets and checksum, but it cannot be read back:
    // Data refuses a LUT of one or more packets that has no "data".
    if (payloads) {
      slot["data"] =
          HexEncode(reinterpret_cast<const uint8_t*>(pcc->packets), bytes);
    }
    slots.push_back(slot);
  }
  j["slots"] = slots;
  return j;
}

// The member names are the ones ModeReader::Read looks up, so a rename has to be made in both
// places. render_intent is written even when it is -1, a value Read accepts.
Json ModeInfoJson(const orv::ModeInfo& info) {
  Json j = Json::object();
  j["mode_id"] = info.mode_id;
  j["name"] = info.name;
  j["display_id"] = info.display_id;
  j["is_default_mode"] = info.is_default_mode;
  j["is_app_mode"] = info.is_app_mode;
  j["is_merge"] = info.is_merge;
  j["dynamic_range"] = info.dynamic_range;
  j["color_gamut"] = info.color_gamut;
  j["picture_quality"] = info.picture_quality;
  j["render_intent"] = info.render_intent;
  return j;
}

// Each member written here, at the top level or in a feature, must also be in the reader's lists
// of known keys, since the reader refuses a description with any other member. With payloads set,
// the output holds the bytes needed to rebuild the features and the LUT.
Json ModeJson(const orv::DispMode& mode, bool payloads) {
  const orv::UserFeature& user = mode.user_feature;
  Json j = ModeInfoJson(mode.mode_info);
  // What the service makes of the words, beside them; derived, so a
  // description read back ignores it.
  j["intent_rule"] = IntentRule(mode.mode_info);
  j["color_mode"] = ColorModeJson(ConvertedWords(mode.mode_info));
  j["num_features"] = mode.num_features;
  j["white_point"] = user.white_point;
  j["e_value"] = user.e_value;
  j["b_value"] = user.b_value;
  j["r_value"] = user.r_value;
  Json features = Json::array();
  for (int t = 0; t < orv::kNumFeatureSlots; ++t) {
    const orv::DispFeature* f = mode.features[t];
    if (f == nullptr) continue;
    // data_size keeps the declared size even when raw_data is null; only the bytes that are hashed
    // and dumped drop to 0.
    size_t bytes = f->raw_data != nullptr ? f->data_size : 0;
    Json feature = Json::object();
    feature["feature_type"] = f->feature_type;
    feature["name"] = FeatureName(f->feature_type);
    feature["disable"] = f->disable;
    feature["data_size"] = f->data_size;
    feature["crc32"] = Crc32Text(f->raw_data, bytes);
    GammaTable table;
    // The type is tested first, so other features are never decoded as tables. A gamma feature too
    // short to decode simply has no "table". The reader accepts that member but takes the codes
    // from "data".
    if ((f->feature_type == kFeatureIgc || f->feature_type == kFeatureGc) &&
        DecodeGammaTable(*f, &table)) {
      feature["table"] = TableJson(table.channels, table.count, table.dither(),
                                   table.dither_strength());
    }
    if (payloads) feature["data"] = HexEncode(f->raw_data, bytes);
    features.push_back(feature);
  }
  j["features"] = features;
  j["luts"] = LutSetJson(mode.luts, payloads);
  return j;
}

namespace {

// The words a writer keeps (any other is dropped, and the mode reads back
// without it).
bool WriterKeeps(const char* key, const std::string& word) {
  // An empty word loses nothing when it is dropped, so it passes for any key. The comparisons
  // below are exact, so "HDR" is refused where "hdr" is kept. Keys other than these two take any
  // word.
  if (word.empty()) return true;
  if (std::strcmp(key, "dynamic_range") == 0) {
    return word == "hdr" || word == "sdr";
  }
  if (std::strcmp(key, "color_gamut") == 0) {
    return word == "native" || word == "srgb" || word == "dcip3" ||
           word == "display_p3";
  }
  return true;
}

// Reads the members of one mode description, stopping at the first fault.
class ModeReader {
 public:
  // The string is borrowed: it must outlive the reader and must not be null, because Fail writes
  // through it untested.
  explicit ModeReader(std::string* error) : error_(error) {}

  // Returns null after the first fault, with *error_ set. `at` is the path of v within the
  // document, empty for the document itself, and each check extends it, so a message can begin
  // with "/modes/0/features/2/data_size".
  std::unique_ptr<orv::DispMode> Read(const Json& v, const std::string& at) {
    if (!v.is_object()) {
      Fail(at, "a mode description is an object");
      return nullptr;
    }
    static const char* const kModeKeys[] = {
        "mode_id",         "name",         "display_id",
        "is_default_mode", "is_app_mode",  "is_merge",
        "dynamic_range",   "color_gamut",  "picture_quality",
        "render_intent",   "num_features", "white_point",
        "e_value",         "b_value",      "r_value",
        "features",        "luts",         "intent_rule",
        "color_mode"};
    if (!KnownKeys(v, at, kModeKeys)) return nullptr;
    orv::ModeInfo info;
    orv::UserFeature user;
    // The && chain stops at the first bad member, which keeps a later fault from overwriting its
    // message. Members that are absent leave the defaults of info and user in place, so even an
    // empty object passes this step.
    bool ok = Int32(v, at, "mode_id", &info.mode_id) &&
              Text(v, at, "name", info.name) &&
              Int32(v, at, "display_id", &info.display_id) &&
              Bool(v, at, "is_default_mode", &info.is_default_mode) &&
              Bool(v, at, "is_app_mode", &info.is_app_mode) &&
              Bool(v, at, "is_merge", &info.is_merge) &&
              Text(v, at, "dynamic_range", info.dynamic_range) &&
              Text(v, at, "color_gamut", info.color_gamut) &&
              Text(v, at, "picture_quality", info.picture_quality) &&
              Int32(v, at, "render_intent", &info.render_intent) &&
              Int32(v, at, "white_point", &user.white_point) &&
              Uint32(v, at, "e_value", &user.e_value) &&
              Uint32(v, at, "b_value", &user.b_value) &&
              Uint32(v, at, "r_value", &user.r_value);
    if (!ok) return nullptr;
    // The writer emits "RenderIntent" only beside a "PictureQuality" and
    // when it is 0 or more; any other value would read back as -1.
    if (info.render_intent != -1 &&
        (info.picture_quality[0] == '\0' || info.render_intent < 0)) {
      Fail(at + "/render_intent",
           "the writer drops a render intent " +
               std::string(info.render_intent < 0
                               ? "below 0"
                               : "without a \"picture_quality\"") +
               ": the mode would read back with -1");
      return nullptr;
    }
    std::unique_ptr<orv::DispMode> mode(new orv::DispMode(user, info));
    // Features has to run before num_features is settled, because the fallback below counts the
    // slots it fills.
    if (!Features(v, at, mode.get()) || !Luts(v, at, mode.get())) {
      return nullptr;
    }
    int64_t n = -1;
    if (!Int(v, at, "num_features", 0, kMaxReadableFeatures, &n)) {
      return nullptr;
    }
    // A stated number wins even if it differs from the features present; n is still -1 only when
    // the member is absent. Two features and no "num_features" give 2, while a stated 5 stays 5.
    if (n >= 0) {
      mode->num_features = static_cast<uint32_t>(n);
    } else {
      uint32_t count = 0;
      for (const orv::DispFeature* f : mode->features) count += f ? 1 : 0;
      mode->num_features = count;
    }
    return mode;
  }

 private:
  // Returns false so that a check can report and leave in one statement. An empty path is shown as
  // "/", the document itself.
  bool Fail(const std::string& at, const std::string& why) {
    *error_ = (at.empty() ? std::string("/") : at) + ": " + why;
    return false;
  }

  // Members are optional, so a misspelt key such as "dissable" would otherwise pass as an absent
  // one and its value would be lost without a word. N is deduced from the list, so adding a key
  // needs no count.
  template <size_t N>
  bool KnownKeys(const Json& obj, const std::string& at,
                 const char* const (&keys)[N]) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
      bool known = false;
      for (const char* k : keys) known = known || it.key() == k;
      if (!known) {
        return Fail(at + "/" + it.key(),
                    "unknown member " + Quoted(it.key()) +
                        ": the description would not be saved as written");
      }
    }
    return true;
  }

  // An optional integer member; `*out` keeps its value when absent.
  bool Int(const Json& obj, const std::string& at, const char* key, int64_t min,
           int64_t max, int64_t* out) {
    auto m = obj.find(key);
    if (m == obj.end()) return true;
    const std::string where = at + "/" + key;
    // Unsigned values are compared with max as uint64_t: a number above INT64_MAX would not
    // survive get<int64_t>() and could come out negative. A fraction such as 1.0 is not an integer
    // here and is refused.
    if (!m->is_number_integer() ||
        (m->is_number_unsigned() &&
         m->get<uint64_t>() > static_cast<uint64_t>(max)) ||
        (!m->is_number_unsigned() &&
         (m->get<int64_t>() < min || m->get<int64_t>() > max))) {
      return Fail(where,
                  std::string("\"") + key + "\" must be an integer from " +
                      std::to_string(min) + " to " + std::to_string(max));
    }
    *out = m->get<int64_t>();
    return true;
  }

  bool Int32(const Json& obj, const std::string& at, const char* key,
             int32_t* out) {
    // Starts from the current value because Int leaves v alone when the member is absent; the
    // default is then written back unchanged.
    int64_t v = *out;
    if (!Int(obj, at, key, INT32_MIN, INT32_MAX, &v)) return false;
    *out = static_cast<int32_t>(v);
    return true;
  }

  bool Uint32(const Json& obj, const std::string& at, const char* key,
              uint32_t* out) {
    // int64_t holds the whole uint32_t range, so 4294967295 is accepted and 4294967296 is refused
    // rather than wrapped to 0 by the cast.
    int64_t v = *out;
    if (!Int(obj, at, key, 0, UINT32_MAX, &v)) return false;
    *out = static_cast<uint32_t>(v);
    return true;
  }

  bool Bool(const Json& obj, const std::string& at, const char* key,
            bool* out) {
    auto m = obj.find(key);
    if (m == obj.end()) return true;
    // Only JSON true and false count; 0, 1 and "true" are refused.
    if (!m->is_boolean()) {
      return Fail(at + "/" + key,
                  std::string("\"") + key + "\" must be true or false");
    }
    *out = m->get<bool>();
    return true;
  }

  // `out` must point at a buffer of kMaxText + 1 bytes, as the copy at the end relies on the
  // length check alone.
  bool Text(const Json& obj, const std::string& at, const char* key,
            char* out) {
    auto m = obj.find(key);
    if (m == obj.end()) return true;
    const std::string where = at + "/" + key;
    if (!m->is_string()) {
      return Fail(where, std::string("\"") + key + "\" must be a string");
    }
    const std::string& text = m->get_ref<const std::string&>();
    // A NUL inside the text is legal in JSON but would end the C string early, and the rest would
    // be lost.
    if (text.size() > kMaxText || text.find('\0') != std::string::npos) {
      return Fail(where,
                  Quoted(key) + " must be at most 255 bytes without NUL");
    }
    if (!WriterKeeps(key, text)) {
      return Fail(where, Quoted(key) + " " + Quoted(text) +
                             " is a word the writer drops: the mode would "
                             "read back without it");
    }
    // The extra byte copies the closing NUL, which the length check has left room for.
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
  }

  // The bytes of a "data" member; `expected` (when not negative) is the
  // number of bytes the record declares. A "crc32" beside it must be the
  // checksum of those bytes.
  bool Data(const Json& obj, const std::string& at, int64_t expected,
            const std::string& what, std::vector<uint8_t>* bytes) {
    auto m = obj.find("data");
    if (m == obj.end()) {
      // With no declared size (-1) or a size of 0, "data" may be missing and `bytes` stays as it
      // was. From 1 byte up it is required.
      if (expected <= 0) return true;
      return Fail(at, what +
                          " has no \"data\" (dump the mode with "
                          "--payloads)");
    }
    // The type test has to come first, since get_ref throws on a value that is not a string.
    if (!m->is_string() ||
        !HexDecode(m->get_ref<const std::string&>(), bytes)) {
      return Fail(at + "/data", "\"data\" must be a string of hex digit pairs");
    }
    // A declared size of 4 with "data" of "0102" fails here, as that holds 2 bytes. A negative
    // `expected` takes any length.
    if (expected >= 0 && static_cast<int64_t>(bytes->size()) != expected) {
      return Fail(at + "/data", what + " declares " + std::to_string(expected) +
                                    " bytes, \"data\" holds " +
                                    std::to_string(bytes->size()));
    }
    // The checksum is compared as text, in the form Crc32Text prints. A description edited by hand
    // must update "crc32" or leave it out, in which case the bytes are taken without this check.
    auto crc = obj.find("crc32");
    if (crc != obj.end()) {
      const std::string actual = Crc32Text(bytes->data(), bytes->size());
      if (!crc->is_string() || crc->get_ref<const std::string&>() != actual) {
        return Fail(at + "/crc32",
                    "\"crc32\" " + crc->dump() + " is not the checksum of " +
                        "\"data\" (" + actual + "): the payload was changed");
      }
    }
    return true;
  }

  // Fills mode->features slot by slot in the order of the array. Each entry is fully checked
  // before its feature is created, but a fault in a later entry leaves the earlier ones in the
  // mode, which Read then discards.
  bool Features(const Json& v, const std::string& at, orv::DispMode* mode) {
    auto list = v.find("features");
    if (list == v.end()) return true;
    if (!list->is_array()) {
      return Fail(at + "/features", "\"features\" must be an array");
    }
    // "type" is the key of descriptions printed before every command
    // named the feature type "feature_type"; either is taken, not both.
    static const char* const kFeatureKeys[] = {
        "feature_type", "type",  "name",  "disable",
        "data_size",    "crc32", "table", "data"};
    for (size_t i = 0; i < list->size(); ++i) {
      const Json& f = (*list)[i];
      const std::string fat = at + "/features/" + std::to_string(i);
      if (!f.is_object()) return Fail(fat, "a feature is an object");
      if (!KnownKeys(f, fat, kFeatureKeys)) return false;
      if (f.contains("feature_type") && f.contains("type")) {
        return Fail(fat,
                    "give \"feature_type\" or its old name \"type\", "
                    "not both");
      }
      // With neither key present this picks "feature_type", and Int leaves type at -1 for the test
      // below to report.
      const char* type_key = f.contains("type") ? "type" : "feature_type";
      int64_t type = -1;
      // The upper bound keeps type a valid index into mode->features, which it is used as from
      // here on.
      if (!Int(f, fat, type_key, 0, orv::kNumFeatureSlots - 1, &type)) {
        return false;
      }
      if (type < 0) {
        return Fail(fat, "a feature needs a \"feature_type\" from 0 to 29");
      }
      // A slot holds one feature, so a repeated type is refused instead of replacing the earlier
      // pointer.
      if (mode->features[type] != nullptr) {
        return Fail(fat, "a second feature of type " + std::to_string(type));
      }
      bool disable = false;
      int64_t size = -1;
      std::vector<uint8_t> bytes;
      // The size is read before the data because Data compares the two; an absent "data_size"
      // stays -1 and the length of "data" decides.
      if (!Bool(f, fat, "disable", &disable) ||
          !Int(f, fat, "data_size", 0, 122023, &size) ||
          !Data(f, fat, size, "feature " + std::to_string(type), &bytes)) {
        return false;
      }
      // The feature is sized by the decoded bytes. When "data_size" is stated the two agree, since
      // Data has refused any mismatch.
      orv::DispFeature* nf = orv::DispFeature::Init(
          static_cast<uint32_t>(type), static_cast<int>(bytes.size()), disable);
      // An empty vector may return a null data(), which memcpy must not be given even for 0 bytes.
      if (!bytes.empty()) std::memcpy(nf->raw_data, bytes.data(), bytes.size());
      mode->features[type] = nf;
    }
    return true;
  }

  bool Luts(const Json& v, const std::string& at, orv::DispMode* mode) {
    auto luts = v.find("luts");
    // Absent and null both mean that no set is allocated, which matches what LutSetJson writes for
    // a mode without one.
    if (luts == v.end() || luts->is_null()) return true;
    const std::string lat = at + "/luts";
    if (!luts->is_object()) {
      return Fail(lat, "\"luts\" must be an object or null");
    }
    static const char* const kLutsKeys[] = {"num_luts", "slots"};
    if (!KnownKeys(*luts, lat, kLutsKeys)) return false;
    // Allocated before "num_luts" is read, because the value it sets up is the one kept when that
    // member is absent. An empty object therefore still gives the mode a set.
    mode->AllocateLuts();
    int64_t num = mode->luts->num_luts;
    if (!Int(*luts, lat, "num_luts", 1, 999, &num)) return false;
    mode->luts->num_luts = static_cast<int32_t>(num);
    auto slots = luts->find("slots");
    if (slots == luts->end()) return true;
    if (!slots->is_array()) {
      return Fail(lat + "/slots", "\"slots\" must be an array");
    }
    static const char* const kSlotKeys[] = {"type", "num_packets", "crc32",
                                            "data"};
    for (size_t i = 0; i < slots->size(); ++i) {
      const Json& s = (*slots)[i];
      const std::string sat = lat + "/slots/" + std::to_string(i);
      if (!s.is_object()) return Fail(sat, "a LUT is an object");
      if (!KnownKeys(s, sat, kSlotKeys)) return false;
      // "type" may be left out. It is only checked, never used: each entry goes to the PCC slot.
      int64_t type = 0;
      int64_t packets = -1;
      if (!Int(s, sat, "type", 0, 0, &type) ||
          !Int(s, sat, "num_packets", 0, 122023, &packets)) {
        return false;
      }
      if (packets < 0) return Fail(sat, "a LUT needs \"num_packets\"");
      // As each entry lands in the same slot, a second one is refused here, before AddLut is
      // called again.
      if (mode->luts->luts[orv::kLutTypePcc] != nullptr) {
        return Fail(sat, "a second PCC LUT");
      }
      std::vector<uint8_t> bytes;
      // The payload must be whole packets: 2 packets need exactly 2 * kPccPacketSize bytes. With 0
      // packets "data" may be omitted.
      if (!Data(s, sat, packets * orv::kPccPacketSize, "the LUT", &bytes)) {
        return false;
      }
      // AddLut has to come first, as the slot was null until now and the next line reads the LUT
      // through it.
      mode->luts->AddLut(orv::kLutTypePcc, static_cast<int>(packets));
      orv::PccLut* lut = mode->luts->luts[orv::kLutTypePcc]->lut;
      if (!bytes.empty()) std::memcpy(lut->packets, bytes.data(), bytes.size());
    }
    return true;
  }

  // Not owned; written only by Fail.
  std::string* error_;
};

}  // namespace

// Takes either a bare mode description or a document whose "modes" array holds exactly one.
// Returns null on a fault, with the reason in *error, which must not be null.
std::unique_ptr<orv::DispMode> ModeFromJson(const Json& doc,
                                            std::string* error) {
  const Json* v = &doc;
  std::string at;
  // Anything but an object falls through to Read, which reports it at "/".
  if (doc.is_object()) {
    auto modes = doc.find("modes");
    if (modes != doc.end()) {
      if (!modes->is_array() || modes->size() != 1) {
        *error = "/modes: \"modes\" must hold exactly one mode";
        return nullptr;
      }
      // v points into doc, so nothing is copied, and `at` makes the messages give paths from the
      // top of the document. Members beside "modes" are not looked at.
      v = &(*modes)[0];
      at = "/modes/0";
    }
  }
  ModeReader reader(error);
  return reader.Read(*v, at);
}

}  // namespace velkcal
