// Display modes as text and JSON, and back from JSON.
#include "tools/velkcal/mode_report.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tools/velkcal/bytes.h"
#include "tools/velkcal/gamma_table.h"

namespace velkcal {

namespace {

// Turns one display mode into text or JSON and builds a mode again from such JSON. The two writers
// walk the same feature slots and LUT set, and both take checksums over the stored bytes and
// decode gamma payloads for display. Reading starts at ModeFromJson, which picks the mode object
// and hands it to a ModeReader: scalars first, then features, then LUTs, then the feature count.
// The reader's helpers return false at the first fault, with its line and reason in the shared
// error string, and leave defaults alone where a member is absent.
constexpr size_t kMaxText = orv::kModeStringLength - 1;
// The inclusive bound on a "num_features" that a description states: 29 passes, 30 is refused.
constexpr uint32_t kMaxReadableFeatures = 29;

std::string Quoted(const char* text) { return std::string("\"") + text + "\""; }

std::string Spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }

// The extra words of a gamma-table feature's line.
std::string TableText(const orv::DispFeature& f) {
  // The stated count differs from the entries held when it exceeds 1024 or the payload ends early.
  // A payload stating 1025 entries holds at most 1024 per channel, so the note is added. Channel 0
  // stands for all three in this test. The dither words appear for inverse gamma only, though the
  // decoder fills those flags for both types.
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

// The set, its PCC slot and the slot's LUT can each be null; all three cases come back as null, so
// callers test one pointer.
const orv::PccLut* PccOf(const orv::DispLuts* luts) {
  if (luts == nullptr) return nullptr;
  const orv::DispLut<orv::PccLut>* slot = luts->luts[orv::kLutTypePcc];
  return slot != nullptr ? slot->lut : nullptr;
}

// The byte count that checksums and hex dumps of the packets use. Null packets or a count of zero
// or less give 0; without the sign test, a count of -1 would convert to a huge size_t.
size_t PacketBytes(const orv::PccLut& lut) {
  return lut.packets != nullptr && lut.num_packets > 0
             ? static_cast<size_t>(lut.num_packets) * orv::kPccPacketSize
             : 0;
}

}  // namespace

// Tells a missing set ("none") from a set without a PCC LUT, which still reports its slot count.
std::string LutSetText(const orv::DispLuts* luts) {
  if (luts == nullptr) return "none";
  const orv::PccLut* pcc = PccOf(luts);
  std::string slots = " (" + std::to_string(luts->num_luts) + " slots)";
  if (pcc == nullptr) return "no PCC LUT" + slots;
  return "PCC LUT of " + std::to_string(pcc->num_packets) + " packets, crc32 " +
         Crc32Text(pcc->packets, PacketBytes(*pcc)) + slots;
}

// The heading line gets no indent, so a caller can put its own text before it; the lines after it
// start with the pad. The number of features declared is the mode's own field, not a count of the
// filled slots listed below it.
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
  text += pad + "dynamic range " + Quoted(info.dynamic_range) +
          ", colour gamut " + Quoted(info.color_gamut) + ", picture quality " +
          Quoted(info.picture_quality) + ", render intent " +
          std::to_string(info.render_intent) + "\n";
  text += pad + "white point " + std::to_string(user.white_point) + ", e " +
          std::to_string(user.e_value) + ", b " + std::to_string(user.b_value) +
          ", r " + std::to_string(user.r_value) + "\n";
  for (int t = 0; t < orv::kNumFeatureSlots; ++t) {
    const orv::DispFeature* f = mode.features[t];
    if (f == nullptr) continue;
    std::string name = FeatureName(f->feature_type);
    if (f->disable) name += " (disabled)";
    char line[160];
    // snprintf cuts the line at 159 characters instead of overrunning the buffer. The checksum
    // covers zero bytes when raw_data is null, while the size column still shows data_size as
    // stored. The temporary checksum string lives until the call ends, so its c_str() stays valid.
    std::snprintf(
        line, sizeof(line), "feature %2u %-26s %6u bytes, crc32 %s",
        f->feature_type, name.c_str(), f->data_size,
        Crc32Text(f->raw_data, f->raw_data ? f->data_size : 0).c_str());
    text += pad + line + "\n";
    if (f->feature_type == kFeatureIgc || f->feature_type == kFeatureGc) {
      // The 11 blanks match the width of "feature %2u " (8 + 2 + 1), which puts the table text
      // under the feature's name.
      text += pad + "           " + TableText(*f) + "\n";
    }
  }
  text += pad + "LUTs: " + LutSetText(mode.luts) + "\n";
  return text;
}

// Writes exactly one value, so a caller inside an object must have written the key first. A null
// set becomes JSON null, which ModeReader::Luts reads back as no set; an existing set without a
// PCC LUT becomes an object with empty "slots", which reads back as an allocated set.
void WriteLutSetJson(const orv::DispLuts* luts, bool payloads, JsonWriter* w) {
  if (luts == nullptr) {
    w->Null();
    return;
  }
  w->BeginObject();
  w->Key("num_luts").Int(luts->num_luts);
  w->Key("slots").BeginArray();
  const orv::PccLut* pcc = PccOf(luts);
  if (pcc != nullptr) {
    size_t bytes = PacketBytes(*pcc);
    w->BeginObject();
    w->Key("type").Int(orv::kLutTypePcc);
    w->Key("num_packets").Int(pcc->num_packets);
    w->Key("crc32").String(Crc32Text(pcc->packets, bytes));
    if (payloads) {
      w->Key("data").String(
          HexEncode(reinterpret_cast<const uint8_t*>(pcc->packets), bytes));
    }
    w->EndObject();
  }
  w->EndArray();
  w->EndObject();
}

// The "name", "crc32" and "table" of a feature are for people and other tools: ModeReader rebuilds
// a feature from "type", "disable", "data_size" and "data" alone. A key renamed here must be
// renamed in the reader too, since an absent optional member is no error there.
void WriteModeJson(const orv::DispMode& mode, bool payloads, JsonWriter* w) {
  const orv::ModeInfo& info = mode.mode_info;
  const orv::UserFeature& user = mode.user_feature;
  w->BeginObject();
  w->Key("mode_id").Int(info.mode_id);
  w->Key("name").String(info.name);
  w->Key("display_id").Int(info.display_id);
  w->Key("is_default_mode").Bool(info.is_default_mode);
  w->Key("is_app_mode").Bool(info.is_app_mode);
  w->Key("is_merge").Bool(info.is_merge);
  w->Key("dynamic_range").String(info.dynamic_range);
  w->Key("color_gamut").String(info.color_gamut);
  w->Key("picture_quality").String(info.picture_quality);
  w->Key("render_intent").Int(info.render_intent);
  w->Key("num_features").Uint(mode.num_features);
  w->Key("white_point").Int(user.white_point);
  w->Key("e_value").Uint(user.e_value);
  w->Key("b_value").Uint(user.b_value);
  w->Key("r_value").Uint(user.r_value);
  w->Key("features").BeginArray();
  for (int t = 0; t < orv::kNumFeatureSlots; ++t) {
    const orv::DispFeature* f = mode.features[t];
    if (f == nullptr) continue;
    size_t bytes = f->raw_data != nullptr ? f->data_size : 0;
    w->BeginObject();
    w->Key("type").Uint(f->feature_type);
    w->Key("name").String(FeatureName(f->feature_type));
    w->Key("disable").Bool(f->disable);
    w->Key("data_size").Uint(f->data_size);
    w->Key("crc32").String(Crc32Text(f->raw_data, bytes));
    GammaTable table;
    // The type test comes first, so other payloads are never decoded as tables. A gamma payload
    // too short to decode simply has no "table" member.
    if ((f->feature_type == kFeatureIgc || f->feature_type == kFeatureGc) &&
        DecodeGammaTable(*f, &table)) {
      w->Key("table").BeginObject();
      w->Key("count").Uint(table.count);
      // "entries" gives what each channel holds, while "count" above repeats what the payload
      // states; the two can differ.
      w->Key("entries").BeginArray(true);
      for (const auto& c : table.channels) w->Uint(c.size());
      w->EndArray();
      for (const char* end : {"first", "last"}) {
        w->Key(end).BeginArray(true);
        for (const auto& c : table.channels) {
          if (c.empty()) {
            w->Null();
          } else {
            // The key doubles as the selector: "first" starts with f and takes the front entry,
            // "last" takes the back one. Empty channels were handled above, as front() and back()
            // need an entry.
            w->Uint(end[0] == 'f' ? c.front() : c.back());
          }
        }
        w->EndArray();
      }
      w->Key("dither").Bool(table.dither());
      w->Key("dither_strength").Uint(table.dither_strength());
      w->EndObject();
    }
    if (payloads) w->Key("data").String(HexEncode(f->raw_data, bytes));
    w->EndObject();
  }
  w->EndArray();
  w->Key("luts");
  WriteLutSetJson(mode.luts, payloads, w);
  w->EndObject();
}

namespace {

// Reads the members of one mode description, stopping at the first fault.
class ModeReader {
 public:
  explicit ModeReader(std::string* error) : error_(error) {}

  std::unique_ptr<orv::DispMode> Read(const JsonValue& v) {
    if (v.type != JsonValue::Type::kObject) {
      Fail(v, "a mode description is an object");
      return nullptr;
    }
    orv::ModeInfo info;
    orv::UserFeature user;
    // The && chain stops at the first failing member, so a later fault can't overwrite the
    // message. Members that are absent keep the values info and user were constructed with.
    bool ok = Int32(v, "mode_id", &info.mode_id) &&
              Text(v, "name", info.name) &&
              Int32(v, "display_id", &info.display_id) &&
              Bool(v, "is_default_mode", &info.is_default_mode) &&
              Bool(v, "is_app_mode", &info.is_app_mode) &&
              Bool(v, "is_merge", &info.is_merge) &&
              Text(v, "dynamic_range", info.dynamic_range) &&
              Text(v, "color_gamut", info.color_gamut) &&
              Text(v, "picture_quality", info.picture_quality) &&
              Int32(v, "render_intent", &info.render_intent) &&
              Int32(v, "white_point", &user.white_point) &&
              Uint32(v, "e_value", &user.e_value) &&
              Uint32(v, "b_value", &user.b_value) &&
              Uint32(v, "r_value", &user.r_value);
    if (!ok) return nullptr;
    // From here the unique_ptr owns the mode, so a failure in the features, LUTs or count below
    // discards the partly filled one.
    std::unique_ptr<orv::DispMode> mode(new orv::DispMode(user, info));
    if (!Features(v, mode.get()) || !Luts(v, mode.get())) return nullptr;
    // -1 lies outside the accepted range, so it still being there after the call means the member
    // was absent. The count is then taken from the filled slots: features of types 7 and 8 alone
    // give 2. This has to follow Features, which fills them.
    int64_t n = -1;
    if (!Int(v, "num_features", 0, kMaxReadableFeatures, &n)) return nullptr;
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
  // Returns false so that callers can record the fault and leave in one statement.
  bool Fail(const JsonValue& at, const std::string& why) {
    *error_ = "line " + std::to_string(at.line) + ": " + why;
    return false;
  }

  // An optional integer member; `*out` keeps its value when absent.
  bool Int(const JsonValue& obj, const char* key, int64_t min, int64_t max,
           int64_t* out) {
    const JsonValue* m = obj.Find(key);
    if (m == nullptr) return true;
    int64_t v = 0;
    // Both bounds are inclusive. AsInt refuses fractions and exponents, so 1e3 fails even though
    // its value is integral.
    if (!m->AsInt(&v) || v < min || v > max) {
      return Fail(*m, std::string("\"") + key + "\" must be an integer from " +
                          std::to_string(min) + " to " + std::to_string(max));
    }
    *out = v;
    return true;
  }

  // Goes through int64 so that the range is checked before narrowing. The current value of `*out`
  // seeds the temporary and is written back when the member is absent, so `*out` must be
  // initialised.
  bool Int32(const JsonValue& obj, const char* key, int32_t* out) {
    int64_t v = *out;
    if (!Int(obj, key, INT32_MIN, INT32_MAX, &v)) return false;
    *out = static_cast<int32_t>(v);
    return true;
  }

  bool Uint32(const JsonValue& obj, const char* key, uint32_t* out) {
    int64_t v = *out;
    if (!Int(obj, key, 0, UINT32_MAX, &v)) return false;
    *out = static_cast<uint32_t>(v);
    return true;
  }

  bool Bool(const JsonValue& obj, const char* key, bool* out) {
    const JsonValue* m = obj.Find(key);
    if (m == nullptr) return true;
    if (m->type != JsonValue::Type::kBool) {
      return Fail(*m, std::string("\"") + key + "\" must be true or false");
    }
    *out = m->boolean;
    return true;
  }

  bool Text(const JsonValue& obj, const char* key, char* out) {
    const JsonValue* m = obj.Find(key);
    if (m == nullptr) return true;
    if (m->type != JsonValue::Type::kString) {
      return Fail(*m, std::string("\"") + key + "\" must be a string");
    }
    // A NUL inside the text would end it early once it is read as a C string, so it is refused
    // rather than cut.
    if (m->text.size() > kMaxText || m->text.find('\0') != std::string::npos) {
      return Fail(*m, std::string("\"") + key +
                          "\" must be at most 255 bytes without NUL");
    }
    // The extra byte copies the terminator: "sRGB" moves 5 bytes. `out` must therefore have room
    // for kMaxText + 1.
    std::memcpy(out, m->text.c_str(), m->text.size() + 1);
    return true;
  }

  // The bytes of a "data" member; `expected` (when not negative) is the
  // number of bytes the record declares.
  bool Data(const JsonValue& obj, int64_t expected, const char* what,
            std::vector<uint8_t>* bytes) {
    // With a declared size of 4, missing data is a fault, reported at the enclosing object because
    // there is no member to point to. With size 0 or no declared size (-1), missing data means an
    // empty payload. Without a declared size, data of any length is accepted.
    const JsonValue* m = obj.Find("data");
    if (m == nullptr) {
      if (expected <= 0) return true;
      return Fail(obj, std::string(what) +
                           " has no \"data\" (dump the mode with --payloads)");
    }
    if (m->type != JsonValue::Type::kString || !HexDecode(m->text, bytes)) {
      return Fail(*m, "\"data\" must be a string of hex digit pairs");
    }
    if (expected >= 0 && static_cast<int64_t>(bytes->size()) != expected) {
      return Fail(*m, std::string(what) + " declares " +
                          std::to_string(expected) + " bytes, \"data\" holds " +
                          std::to_string(bytes->size()));
    }
    return true;
  }

  bool Features(const JsonValue& v, orv::DispMode* mode) {
    const JsonValue* list = v.Find("features");
    if (list == nullptr) return true;
    if (list->type != JsonValue::Type::kArray) {
      return Fail(*list, "\"features\" must be an array");
    }
    for (const JsonValue& f : list->items) {
      if (f.type != JsonValue::Type::kObject) {
        return Fail(f, "a feature is an object");
      }
      int64_t type = -1;
      // The range check also makes `type` a valid index into the mode's slots, once the -1 of an
      // absent member is ruled out.
      if (!Int(f, "type", 0, orv::kNumFeatureSlots - 1, &type)) return false;
      if (type < 0) return Fail(f, "a feature needs a \"type\" from 0 to 29");
      if (mode->features[type] != nullptr) {
        return Fail(f, "a second feature of type " + std::to_string(type));
      }
      bool disable = false;
      int64_t size = -1;
      std::vector<uint8_t> bytes;
      // The order matters: "data_size" must be read before Data compares the decoded bytes with
      // it. The temporary label string lasts until the whole condition is evaluated, so the
      // pointer passed to Data stays valid.
      if (!Bool(f, "disable", &disable) ||
          !Int(f, "data_size", 0, UINT32_MAX, &size) ||
          !Data(f, size, ("feature " + std::to_string(type)).c_str(), &bytes)) {
        return false;
      }
      // Sized by the decoded bytes rather than "data_size", which may be absent; where it is
      // stated, Data has already made the two agree.
      orv::DispFeature* nf = orv::DispFeature::Init(
          static_cast<uint32_t>(type), static_cast<int>(bytes.size()), disable);
      if (!bytes.empty()) std::memcpy(nf->raw_data, bytes.data(), bytes.size());
      mode->features[type] = nf;
    }
    return true;
  }

  bool Luts(const JsonValue& v, orv::DispMode* mode) {
    const JsonValue* luts = v.Find("luts");
    if (luts == nullptr || luts->type == JsonValue::Type::kNull) return true;
    if (luts->type != JsonValue::Type::kObject) {
      return Fail(*luts, "\"luts\" must be an object or null");
    }
    // Allocated before "num_luts" is read, because the count the new set starts with is the
    // default for an absent member.
    mode->AllocateLuts();
    int64_t num = mode->luts->num_luts;
    if (!Int(*luts, "num_luts", 1, 999, &num)) return false;
    mode->luts->num_luts = static_cast<int32_t>(num);
    const JsonValue* slots = luts->Find("slots");
    if (slots == nullptr) return true;
    if (slots->type != JsonValue::Type::kArray) {
      return Fail(*slots, "\"slots\" must be an array");
    }
    for (const JsonValue& s : slots->items) {
      if (s.type != JsonValue::Type::kObject) {
        return Fail(s, "a LUT is an object");
      }
      int64_t type = 0;
      int64_t packets = -1;
      // Only type 0 is accepted, and an absent type counts as 0; the LUT goes into the PCC slot
      // either way. "num_packets" has no default, so its -1 is refused below.
      if (!Int(s, "type", 0, 0, &type) ||
          !Int(s, "num_packets", 0, 122023, &packets)) {
        return false;
      }
      if (packets < 0) return Fail(s, "a LUT needs \"num_packets\"");
      // The set has one PCC slot, so a second entry in "slots" is refused instead of replacing the
      // first.
      if (mode->luts->luts[orv::kLutTypePcc] != nullptr) {
        return Fail(s, "a second PCC LUT");
      }
      std::vector<uint8_t> bytes;
      // The expected size is never negative here, so the data must match it exactly. That is what
      // keeps the copy below within the packets AddLut was asked for. Zero packets may come
      // without "data".
      if (!Data(s, packets * orv::kPccPacketSize, "the LUT", &bytes)) {
        return false;
      }
      // AddLut fills the slot that the next line reads, so the two can't be swapped.
      mode->luts->AddLut(orv::kLutTypePcc, static_cast<int>(packets));
      orv::PccLut* lut = mode->luts->luts[orv::kLutTypePcc]->lut;
      if (!bytes.empty()) std::memcpy(lut->packets, bytes.data(), bytes.size());
    }
    return true;
  }

  std::string* error_;
};

}  // namespace

// A "modes" member decides the form: with it, the array must hold one mode and the document's
// other members are ignored; without it, the document itself is read as the mode. `error` is
// written on failure and must not be null.
std::unique_ptr<orv::DispMode> ModeFromJson(const JsonValue& doc,
                                            std::string* error) {
  const JsonValue* v = &doc;
  const JsonValue* modes = doc.Find("modes");
  if (modes != nullptr) {
    if (modes->type != JsonValue::Type::kArray || modes->items.size() != 1) {
      *error = "line " + std::to_string(modes->line) +
               ": \"modes\" must hold exactly one mode";
      return nullptr;
    }
    v = &modes->items[0];
  }
  ModeReader reader(error);
  return reader.Read(*v);
}

}  // namespace velkcal
