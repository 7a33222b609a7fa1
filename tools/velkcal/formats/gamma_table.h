// The gamma-table payload of the inverse-gamma (feature type 7) and gamma
// (type 8) features, in 32-bit words of the platform's byte order: word 0
// flags (bit 0 the dither switch, bits 16 to 19 its strength), word 1 the
// entry count n, then three channels of 1024 words at words 3, 1027 and
// 2051, of which the first n entries count.
#ifndef VELK_TOOLS_VELKCAL_FORMATS_GAMMA_TABLE_H_
#define VELK_TOOLS_VELKCAL_FORMATS_GAMMA_TABLE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/disp_feature.h"
#include "tools/velkcal/support/json_out.h"

namespace velkcal {

constexpr uint32_t kFeatureIgc = 7;
constexpr uint32_t kFeatureGc = 8;

// The largest hardware code of each table: inverse gamma is 12-bit, gamma
// 10-bit.
constexpr uint32_t kIgcCodeRange = 4095;
constexpr uint32_t kGcCodeRange = 1023;

// A table as the command line names it ("igc", "gc").
struct TableKind {
  uint32_t type;        // kFeatureIgc or kFeatureGc
  uint32_t code_range;  // the default largest code
  const char* name;     // "inverse gamma", "gamma"
};
// False for a word other than "igc" and "gc".
bool TableKindFromName(const std::string& word, TableKind* kind);
TableKind TableKindOf(uint32_t type);

struct GammaTable {
  uint32_t flags = 0;
  uint32_t count = 0;                 // n as the payload states it
  std::vector<uint32_t> channels[3];  // the entries the payload holds
  bool dither() const { return (flags & 1u) != 0; }
  uint32_t dither_strength() const { return (flags >> 16) & 0xFu; }
};

// Decodes the payload without reading past its end: a channel holds at most
// 1024 entries and only those inside the payload. False when the payload is
// too short to hold the entry count.
bool DecodeGammaTable(const orv::DispFeature& feature, GammaTable* table);

// Writes `channels` (three of the same length, at most 1024 entries each)
// over the channel words of the payload, keeping its flags and entry count.
// False, with the payload unchanged, when the channels do not fit the
// payload or differ in length.
bool WriteGammaChannels(const std::vector<uint32_t>* channels,
                        orv::DispFeature* feature);

// The summary of three channel tables that every command prints:
// "3 x 257 entries, first 0, last 4095" when the channels agree in length
// and in their first and last entries, else per channel
// "257/256/257 entries, first 0/0/0, last 4095/4093/4095".
std::string ChannelSummary(const std::vector<uint32_t>* channels);

// The one JSON shape of a gamma table, in a feature and in an asset:
// "count" (the entry count the payload states, null where no payload
// states one), "entries", "first" and "last" per channel (null for an
// empty channel), "dither" and "dither_strength".
Json TableJson(const std::vector<uint32_t>* channels,
               std::optional<uint32_t> count, bool dither,
               uint32_t dither_strength);

// "R", "G" or "B" for channel 0, 1 or 2.
const char* ChannelName(int c);
// "R (c0)", "G (c1)" or "B (c2)": the name with the channel's index, as the
// table texts and charts label a channel.
const char* ChannelLabel(int c);

// A short name of a feature type ("PCC", "inverse gamma"), "" for a type
// without a meaning here.
const char* FeatureName(uint32_t type);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_FORMATS_GAMMA_TABLE_H_
