// Decoding of gamma-table payloads and names of feature types.
#include "tools/velkcal/formats/gamma_table.h"

#include <cstring>

namespace velkcal {

namespace {

// Reads and writes the three channels of a gamma-table payload and puts tables and feature types
// into words. DecodeGammaTable and WriteGammaChannels share one layout of 32-bit words, given by
// the two constants here, so a change to either constant moves both. Decoding takes what a short
// payload holds, while writing refuses unless the whole table fits. The summaries and the JSON
// work on the plain channel vectors and need no payload.
constexpr size_t kChannelWords = 1024;
// Words 0 and 1 are the flags and the count; word 2 is not read. Each channel has a fixed place of
// 1024 words whatever the count, so they start at words 3, 1027 and 2051.
constexpr size_t kFirstChannelWord = 3;

uint32_t Word(const orv::DispFeature& f, size_t index) {
  uint32_t w = 0;
  // Copied bytewise, so the payload needs no 4-byte alignment. The index is not checked here:
  // callers keep it below data_size / 4.
  std::memcpy(&w, f.raw_data + index * 4, 4);
  return w;
}

std::string Join(const std::vector<uint32_t>* channels, bool last) {
  std::string out;
  for (int c = 0; c < 3; ++c) {
    if (c > 0) out += "/";
    const std::vector<uint32_t>& v = channels[c];
    out += v.empty() ? "-" : std::to_string(last ? v.back() : v.front());
  }
  return out;
}

}  // namespace

bool TableKindFromName(const std::string& word, TableKind* kind) {
  if (word != "igc" && word != "gc") return false;
  *kind = TableKindOf(word == "igc" ? kFeatureIgc : kFeatureGc);
  return true;
}

TableKind TableKindOf(uint32_t type) {
  if (type == kFeatureIgc) return {kFeatureIgc, kIgcCodeRange, "inverse gamma"};
  // Every type other than kFeatureIgc is taken as gamma, so the caller has to know that it holds
  // one of the two.
  return {kFeatureGc, kGcCodeRange, "gamma"};
}

bool DecodeGammaTable(const orv::DispFeature& feature, GammaTable* table) {
  *table = GammaTable();
  size_t words = feature.raw_data != nullptr ? feature.data_size / 4 : 0;
  if (words < 2) return false;
  table->flags = Word(feature, 0);
  table->count = Word(feature, 1);
  // Only the reading is capped at 1024; table->count keeps the number the payload states.
  size_t n = table->count < kChannelWords ? table->count : kChannelWords;
  for (size_t c = 0; c < 3; ++c) {
    size_t start = kFirstChannelWord + c * kChannelWords;
    // A short payload gives shorter channels, not a failure: with 1030 words and a count of 1024,
    // channel 0 gets 1024 entries, channel 1 gets 3 and channel 2 none.
    for (size_t i = 0; i < n && start + i < words; ++i) {
      table->channels[c].push_back(Word(feature, start + i));
    }
  }
  return true;
}

bool WriteGammaChannels(const std::vector<uint32_t>* channels,
                        orv::DispFeature* feature) {
  const size_t n = channels[0].size();
  if (channels[1].size() != n || channels[2].size() != n) return false;
  if (n > kChannelWords || feature->raw_data == nullptr) return false;
  const size_t words = feature->data_size / 4;
  // Channel 2 ends last, so its end decides for all three: 1024 entries need 3 + 2048 + 1024 =
  // 3075 words. All checks come before the first copy, so a refusal leaves the payload as it was.
  if (n > 0 && kFirstChannelWord + 2 * kChannelWords + n > words) return false;
  for (size_t c = 0; c < 3; ++c) {
    size_t start = kFirstChannelWord + c * kChannelWords;
    for (size_t i = 0; i < n; ++i) {
      // Only entries are written; the flags, the count and the words past entry n keep their
      // values.
      std::memcpy(feature->raw_data + (start + i) * 4, &channels[c][i], 4);
    }
  }
  return true;
}

std::string ChannelSummary(const std::vector<uint32_t>* channels) {
  const std::vector<uint32_t>& a = channels[0];
  bool alike = true;
  for (int c = 1; c < 3; ++c) {
    const std::vector<uint32_t>& b = channels[c];
    // Alike means the same length, first and last code; codes in between are not compared.
    alike = alike && b.size() == a.size() &&
            (a.empty() || (b.front() == a.front() && b.back() == a.back()));
  }
  if (alike) {
    std::string out = "3 x " + std::to_string(a.size()) + " entries";
    if (a.empty()) return out;
    return out + ", first " + std::to_string(a.front()) + ", last " +
           std::to_string(a.back());
  }
  std::string out;
  for (int c = 0; c < 3; ++c) {
    if (c > 0) out += "/";
    out += std::to_string(channels[c].size());
  }
  return out + " entries, first " + Join(channels, false) + ", last " +
         Join(channels, true);
}

Json TableJson(const std::vector<uint32_t>* channels,
               std::optional<uint32_t> count, bool dither,
               uint32_t dither_strength) {
  Json j = Json::object();
  j["count"] = OrNull(count);
  Json entries = Json::array();
  Json first = Json::array();
  Json last = Json::array();
  for (int c = 0; c < 3; ++c) {
    const std::vector<uint32_t>& t = channels[c];
    entries.push_back(t.size());
    // An empty channel gives null, so the arrays keep three places and index c stays the channel.
    first.push_back(t.empty() ? Json(nullptr) : Json(t.front()));
    last.push_back(t.empty() ? Json(nullptr) : Json(t.back()));
  }
  j["entries"] = entries;
  j["first"] = first;
  j["last"] = last;
  j["dither"] = dither;
  j["dither_strength"] = dither_strength;
  return j;
}

const char* ChannelName(int c) {
  static const char* const kNames[] = {"R", "G", "B"};
  return kNames[c];
}

const char* ChannelLabel(int c) {
  static const char* const kLabels[] = {"R (c0)", "G (c1)", "B (c2)"};
  return kLabels[c];
}

const char* FeatureName(uint32_t type) {
  switch (type) {
    case 2:
      return "PCC";
    case 3:
      return "gamut 3D LUT";
    case 4:
      return "merge data";
    case 7:
      return "inverse gamma";
    case 8:
      return "gamma";
    case 14:
      return "picture adjustment";
    case 20:
      return "dither";
    case 22:
      return "picture-adjustment dither";
    case 23:
      return "detail enhancement";
    case 28:
      return "HDR blob";
    case 29:
      return "game blob";
    default:
      // Empty, not null, for a type without a name, so the result can be used as a string
      // directly.
      return "";
  }
}

}  // namespace velkcal
